/*
 * Turns text into code page 437 bytes: raw bytes become code points, and these are transliterated
 * against the set of characters the code page holds. All entry points end in cp437Transliterated,
 * so they share one treatment of controls and of characters without a spelling.
 */
#include "song/text/cp437.h"

#include <cstdint>

#include "base/transliteration.h"
#include "platform/bios/cp437.h"

namespace song {

namespace {

// Windows-1252 80h..9Fh (0: unassigned).
constexpr char32_t kWindows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page's characters beyond ASCII (its glyphs of 80h..FEh; FFh,
// the no-break space, is written as a blank).
base::CharacterSet codePage437() {
  std::u32string glyphs;
  for (int b = 0x80; b < 0xFF; ++b) glyphs += platform::kCp437CodePoints[static_cast<size_t>(b)];
  return base::CharacterSet(glyphs);
}

void appendCharacter(std::string& out, char32_t cp, const base::CharacterSet& set) {
  // The zeros in kWindows1252 for unassigned bytes land here too and become blanks.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    out += ' ';
    return;
  }
  const auto spelled = base::transliterated(cp, set);
  if (!spelled) {
    out += '?';
    return;
  }
  // One character may give several bytes, as Œ gives OE, so the output can be longer than the
  // input.
  for (char32_t c : *spelled) out += static_cast<char>(platform::cp437FromCodePoint(c).value_or('?'));
}

}  // namespace

std::string cp437Transliterated(std::u32string_view text) {
  static const base::CharacterSet kCodePage = codePage437();
  std::string out;
  for (char32_t cp : base::composed(text)) appendCharacter(out, cp, kCodePage);
  return out;
}

std::string cp437FromUtf8(std::string_view utf8) { return cp437Transliterated(decodeUtf8(utf8)); }

std::string cp437Text(std::string_view raw, size_t limit) {
  bool wellFormed = true;
  std::u32string text = decodeUtf8(raw, &wellFormed);
  if (!wellFormed) {
    // One bad sequence drops the whole UTF-8 reading, so the two encodings never mix. Byte 93h
    // then becomes U+201C, an opening quote.
    text.clear();
    for (char c : raw) {
      const auto b = static_cast<uint8_t>(c);
      text += b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : char32_t{b};
    }
  }
  std::string out = cp437Transliterated(text);
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Cut after transliteration, so the limit counts finished bytes. Blanks at the end go last,
  // because the cut itself can leave one there.
  out = out.substr(first, limit);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace song
