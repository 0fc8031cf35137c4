/*
 * Turns untrusted bytes into text that a terminal can show without acting on it. Both routes walk
 * the input with utf8Step and share the two escape helpers: printable quotes a short piece with a
 * length cap, while terminalText filters whole messages and keeps their tabs and line ends.
 * Escapes are plain ASCII, so what printable has escaped passes through terminalText unchanged.
 */
#include "base/message_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstring>

#include "base/transliteration.h"
#include "base/utf8.h"

namespace base {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void escapeByte(std::string& out, uint8_t c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

void escapeCharacter(std::string& out, char32_t cp) {
  out += "\\u";
  for (int shift = cp > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
}

// Controls that reorder what a terminal shows after them.
bool turnsDirection(char32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F ||
         cp == 0x061C;
}

}  // namespace

std::string printable(std::string_view raw, size_t limit, NonAscii nonAscii) {
  std::string out;
  size_t shown = 0;
  size_t i = 0;
  while (i < raw.size() && shown < limit) {
    const auto c = static_cast<uint8_t>(raw[i]);
    const Utf8Step step = utf8Step(raw.substr(i));
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      // Only one byte is consumed, so the rest of a rejected sequence is escaped on later rounds
      // and each byte counts towards the limit: U+0085 becomes \xC2\x85 and counts two.
      ++i;
    } else if (c < 0x80 || nonAscii == NonAscii::Escape || step.kind != Utf8Step::Character || step.codePoint < 0xA0) {
      // C1 controls written as UTF-8 (U+0080 to U+009F) are controls still.
      escapeByte(out, c);
      ++i;
    } else if (turnsDirection(step.codePoint)) {
      escapeCharacter(out, step.codePoint);
      i += step.length;
    } else {
      out.append(raw.substr(i, step.length));
      i += step.length;
    }
    ++shown;
  }
  if (i < raw.size()) out += "...";
  return out;
}

Charset localeCharset() {
  // The empty name reads the environment into a separate locale object, leaving the process's own
  // locale untouched.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return Charset::Ascii;
  // Compared before freelocale, since the returned string may not outlive the locale.
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8 ? Charset::Utf8 : Charset::Ascii;
}

std::string terminalText(std::string_view text, Charset charset) {
  const CharacterSet ascii;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8Step(text.substr(i));
    const char32_t cp = step.codePoint;
    if (step.kind != Utf8Step::Character) {
      // Unlike printable, this escapes the whole malformed or truncated step at once.
      for (size_t k = 0; k < step.length; ++k) escapeByte(out, static_cast<uint8_t>(text[i + k]));
    } else if (cp < 0x80) {
      if ((cp >= 0x20 && cp != 0x7F) || cp == '\t' || cp == '\n' || cp == '\r')
        out += static_cast<char>(cp);
      else
        escapeByte(out, static_cast<uint8_t>(cp));
    } else if (cp < 0xA0 || turnsDirection(cp)) {
      escapeCharacter(out, cp);
    } else if (charset == Charset::Utf8) {
      out.append(text.substr(i, step.length));
    } else if (const auto spelled = transliterated(cp, ascii)) {
      // The cast keeps one byte, so the spelling must be ASCII.
      for (char32_t c : *spelled) out += static_cast<char>(c);
    } else {
      escapeCharacter(out, cp);
    }
    i += step.length;
  }
  return out;
}

}  // namespace base
