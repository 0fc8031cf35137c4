/*
 * Derives both directions of the code page from one 256-entry table of code points. On the first
 * lookup each entry is encoded to UTF-8 and also put into a list sorted by code point. After that
 * a byte is answered by indexing and a character by binary search. Views of glyphs point into that
 * static table and last as long as the program, while encodeUtf8 hands back a view into the buffer
 * its caller gave it.
 */
#include "platform/bios/cp437.h"

#include <algorithm>
#include <utility>

namespace platform {

const std::array<char32_t, 256> kCp437CodePoints = [] {
  std::array<char32_t, 256> t{};
  // 00h..1Fh: the VGA's pictures for the control bytes.
  const char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
                            0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
                            0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
                            0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  const char32_t high[128] = {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
                              0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
                              0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
                              0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
                              0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
                              0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
                              0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
                              0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
                              0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
                              0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
                              0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
                              0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
                              0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
                              0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
                              0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
                              0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  // Four ranges together fill every slot: 00h-1Fh from low, 20h-7Eh as themselves, 7Fh by hand and
  // 80h-FFh from high.
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[0x7F] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}();

// The view covers only the bytes written, with no terminating zero, and is good only while out
// lives. U+2592 takes the three-byte branch: E2h from the top four bits, then 96h and 92h from six
// bits each.
std::string_view encodeUtf8(char32_t cp, std::array<char, 4>& out) {
  auto b = [](char32_t v) { return static_cast<char>(v); };
  if (cp < 0x80) {
    out[0] = b(cp);
    return {out.data(), 1};
  }
  if (cp < 0x800) {
    out[0] = b(0xC0 | (cp >> 6));
    out[1] = b(0x80 | (cp & 0x3F));
    return {out.data(), 2};
  }
  if (cp < 0x10000) {
    out[0] = b(0xE0 | (cp >> 12));
    out[1] = b(0x80 | ((cp >> 6) & 0x3F));
    out[2] = b(0x80 | (cp & 0x3F));
    return {out.data(), 3};
  }
  out[0] = b(0xF0 | (cp >> 18));
  out[1] = b(0x80 | ((cp >> 12) & 0x3F));
  out[2] = b(0x80 | ((cp >> 6) & 0x3F));
  out[3] = b(0x80 | (cp & 0x3F));
  return {out.data(), 4};
}

namespace {

// The glyph bytes are not zero-terminated, so length is needed to read them.
struct GlyphTable {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};
  // (code point, byte) sorted by code point, for the way back.
  std::array<std::pair<char32_t, uint8_t>, 256> reverse{};
};

const GlyphTable& glyphTable() {
  // Built once, on the first call; a function-local static is initialised safely even when threads
  // race for it.
  static const GlyphTable table = [] {
    GlyphTable g;
    for (int i = 0; i < 256; ++i) {
      g.length[i] = static_cast<uint8_t>(encodeUtf8(kCp437CodePoints[i], g.bytes[i]).size());
      g.reverse[i] = {kCp437CodePoints[i], static_cast<uint8_t>(i)};
    }
    // 00h shares the blank with 20h: the blank maps back to 20h.
    g.reverse[0].first = 0;
    // Pairs compare by code point first, the order lower_bound relies on. The altered entry for
    // 00h moves to the front.
    std::sort(g.reverse.begin(), g.reverse.end());
    return g;
  }();
  return table;
}

}  // namespace

std::string_view cp437Glyph(uint8_t b) {
  const GlyphTable& g = glyphTable();
  return {g.bytes[b].data(), g.length[b]};
}

std::optional<uint8_t> cp437FromCodePoint(char32_t cp) {
  // Entry 00h is filed under code point 0, so without this test U+0000 would be found and answered
  // with 00h.
  if (cp == 0) return std::nullopt;
  const auto& r = glyphTable().reverse;
  // Byte 0 is the lowest partner a code point can have, so the search stops at the character's own
  // entry if there is one: U+00E9 finds the pair with 82h. Otherwise it stops at the next higher
  // code point or the end, which the next test rejects.
  const auto it = std::lower_bound(r.begin(), r.end(), std::pair<char32_t, uint8_t>{cp, 0});
  if (it == r.end() || it->first != cp) return std::nullopt;
  return it->second;
}

}  // namespace platform
