/*
 * Turns text of unknown encoding into code page 437 bytes. The whole input is first tried as
 * UTF-8, and a single malformed sequence makes all of it be read as Windows-1252 instead. Each
 * code point then becomes a blank, its own ASCII byte, a code page byte or a substitute spelling,
 * in that order of preference. Trimming and the length limit apply to the finished bytes.
 */
#include "song/cp437_text.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bios/cp437.h"

namespace song {

namespace {

// Windows-1252 80h..9Fh (0: unassigned).
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The base letters of U+00C0..U+017F; '*' marks the few that take two.
constexpr std::string_view kBaseLetters =
    "AAAAAA*CEEEEIIIIDNOOOOOxOUUUUY**aaaaaa*ceeeeiiiidnooooo/ouuuuy*y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlL"
    "lLlNnNnNn*NnOoOoOo**RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// Reached when the code page has no byte for the code point. Letters marked '*' in the table are
// answered by the cases above its lookup. For U+0151 the index is 0x91, which gives "o".
std::string_view transliterated(char32_t cp) {
  switch (cp) {
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    case 0x20AC: return "EUR";
    case 0x00C6: return "AE";
    case 0x00E6: return "ae";
    case 0x00DE: return "Th";
    case 0x00FE: return "th";
    case 0x00DF: return "ss";
    case 0x0132: return "IJ";
    case 0x0133: return "ij";
    case 0x0149: return "'n";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x02BC: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x2039: return "<";
    case 0x203A: return ">";
    default: break;
  }
  if (cp >= 0xC0 && cp < 0xC0 + kBaseLetters.size() && kBaseLetters[cp - 0xC0] != '*')
    return kBaseLetters.substr(cp - 0xC0, 1);
  return "?";
}

// The code points of `raw` as UTF-8, or nullopt when it is not well-formed
// UTF-8 (overlong forms and surrogates included).
std::optional<std::vector<char32_t>> utf8CodePoints(std::string_view raw) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < raw.size();) {
    const auto lead = static_cast<uint8_t>(raw[i]);
    // Leads C0 and C1 could start only overlong forms, and F5 upward would pass U+10FFFF, so they
    // get length 0 like stray continuation bytes.
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > raw.size()) return std::nullopt;
    // The mask keeps the lead's payload bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29h gives
    // U+00E9.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<uint8_t>(raw[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (c & 0x3F);
    }
    // Smallest value each length may encode; E0 80 80 decodes to 0, below 0x800, and is refused.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace

std::string cp437Text(std::string_view raw, size_t limit) {
  auto codePoints = utf8CodePoints(raw);
  if (!codePoints) {
    codePoints.emplace();
    for (char c : raw) {
      const auto b = static_cast<uint8_t>(c);
      // Bytes from A0h up equal their code points. Unassigned ones map to 0, which becomes a blank
      // below.
      codePoints->push_back(b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b);
    }
  }
  std::string out;
  for (char32_t cp : *codePoints) {
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      out += ' ';
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (const auto byte = platform::cp437FromCodePoint(cp)) {
      out += static_cast<char>(*byte);
    } else {
      out += transliterated(cp);
    }
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Leading blanks don't use up the limit, which counts output bytes, so a substitute such as
  // "..." can be cut midway. Blanks left at the cut are dropped next.
  out = out.substr(first, limit);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace song
