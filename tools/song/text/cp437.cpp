#include "song/text/cp437.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/bios/cp437.h"

namespace song {

namespace {

// Base letters of U+00C0..U+024F and U+1E00..U+1EFF, one a code point:
// '=' the code page has the letter itself, '*' two letters (kTwoLetters),
// '.' no Latin letter.
constexpr std::u32string_view::size_type kLatinFrom = 0xC0;
constexpr std::string_view kLatin =
    "AAAA====E=EEIIIID=OOOO=.OUUU=Y*====a============d====o==o====y*="
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlLlLlNnNnNn*NnOoOoOo**"
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs"
    "..................=.............Oo.............Uu............................AaIiOoUuUuUuUuUu."
    "AaAa....GgKkOoOo..j...Gg..NnAa....AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh......AaEeOoOoOoOoYy"
    "............................";
constexpr char32_t kExtendedFrom = 0x1E00;
constexpr std::string_view kExtended =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMmMmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRr"
    "SsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVvWwWwWwWwWwXxXxYyZzZzZzhtwy....*.AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy......";

struct TwoLetters {
  char32_t cp;
  const char* text;
};
constexpr std::array<TwoLetters, 8> kTwoLetters = {{{0xDE, "Th"},
                                                    {0xFE, "th"},
                                                    {0x132, "IJ"},
                                                    {0x133, "ij"},
                                                    {0x149, "'n"},
                                                    {0x152, "OE"},
                                                    {0x153, "oe"},
                                                    {0x1E9E, "SS"}}};

// Windows-1252 80h..9Fh (0: unassigned).
constexpr char32_t kWindows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Signs and punctuation of typeset text that have a plain form.
std::optional<std::string_view> plainPunctuation(char32_t cp) {
  switch (cp) {
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x3000: return " ";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    case 0x20AC: return "EUR";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0x02BC: return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033: return "\"";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
    case 0x30FC: return "-";
    case 0x2026: return "...";
    case 0x2022:
    case 0x30FB: return "\xF9";  // the small bullet
    case 0x3001: return ",";
    case 0x3002: return ".";
    case 0x300C:
    case 0x300D:
    case 0x300E:
    case 0x300F: return "\"";
    default: return std::nullopt;
  }
}

// A byte the code page shows as this character, never a control byte.
std::optional<uint8_t> printableByte(char32_t cp) {
  const auto b = platform::cp437FromCodePoint(cp);
  if (!b || *b < 0x20 || *b == 0x7F) return std::nullopt;
  return b;
}

void appendCharacter(std::string& out, char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    out += ' ';
    return;
  }
  if (const auto p = plainPunctuation(cp)) {
    out += *p;
    return;
  }
  if (const auto b = printableByte(cp)) {
    out += static_cast<char>(*b);
    return;
  }
  if (cp >= 0xFF01 && cp <= 0xFF5E) {  // full-width ASCII
    out += static_cast<char>(cp - 0xFF01 + 0x21);
    return;
  }
  char base = '.';
  if (cp >= kLatinFrom && cp - kLatinFrom < kLatin.size())
    base = kLatin[cp - kLatinFrom];
  else if (cp >= kExtendedFrom && cp - kExtendedFrom < kExtended.size())
    base = kExtended[cp - kExtendedFrom];
  if (base == '*') {
    for (const TwoLetters& t : kTwoLetters)
      if (t.cp == cp) out += t.text;
    return;
  }
  out += base == '=' || base == '.' ? '?' : base;
}

}  // namespace

std::u32string decodeUtf8(std::string_view s, bool* wellFormed) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = cp << 6 | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[len] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)) ok = false;
    if (!ok && wellFormed) *wellFormed = false;
    out += ok ? cp : U'\uFFFD';
    i += ok ? len : 1;
  }
  return out;
}

std::string cp437Transliterated(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) appendCharacter(out, cp);
  return out;
}

std::string cp437FromUtf8(std::string_view utf8) { return cp437Transliterated(decodeUtf8(utf8)); }

std::string cp437Text(std::string_view raw, size_t limit) {
  bool wellFormed = true;
  std::u32string text = decodeUtf8(raw, &wellFormed);
  if (!wellFormed) {
    text.clear();
    for (char c : raw) {
      const auto b = static_cast<uint8_t>(c);
      text += b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : char32_t{b};
    }
  }
  std::string out = cp437Transliterated(text);
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out = out.substr(first, limit);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace song
