/*
 * Translates between the raw bytes of a GD3 tag and an array of UTF-32 strings indexed by
 * Gd3Field. Reading checks the header and the stated length first, then walks the strings inside
 * those bounds; writing encodes the strings first, because the header needs their total size. The
 * remaining functions pick one string of a pair and turn text into UTF-8. No state is kept between
 * calls.
 */
#include "song/vgm/gd3_tag.h"

#include "platform/bios/cp437.h"
#include "song/format/song_file.h"

namespace song {

namespace {

constexpr uint32_t kGd3Version = 0x100;
constexpr size_t kGd3HeaderBytes = 12;

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  // The top byte is widened to unsigned before its shift, since 80h or more shifted by 24 would
  // reach an int's sign bit.
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::variant<Gd3Texts, Gd3Error> readGd3(std::span<const uint8_t> file, size_t at) {
  // Testing `at` first keeps the subtraction from wrapping.
  if (at > file.size() || file.size() - at < kGd3HeaderBytes)
    return Gd3Error{at, "the GD3 tag is cut off by the end of the file"};
  if (file[at] != 'G' || file[at + 1] != 'd' || file[at + 2] != '3' || file[at + 3] != ' ')
    return Gd3Error{at, "the GD3 offset points at no \"Gd3 \" tag"};
  const uint32_t length = le32(file, at + 8);
  if (length > file.size() - at - kGd3HeaderBytes)
    return Gd3Error{at + 8, "the GD3 tag's length (" + grouped(length) + " bytes) runs past the end of the file"};
  const size_t end = at + kGd3HeaderBytes + length;
  Gd3Texts texts;
  size_t p = at + kGd3HeaderBytes;
  for (size_t field = 0; field < kGd3Fields; ++field) {
    for (;;) {
      // An end that falls between two units is accepted even inside a string, which keeps what it
      // has so far; one odd byte left over is an error.
      if (end - p < 2) {
        // Some tags leave out the last strings: those are empty.
        if (p == end) return texts;
        return Gd3Error{p, "GD3 string " + std::to_string(field + 1) + " of 11 runs past the end of the tag"};
      }
      char32_t unit = static_cast<char32_t>(file[p] | file[p + 1] << 8);
      p += 2;
      if (unit == 0) break;
      if (unit >= 0xD800 && unit < 0xDC00 && end - p >= 2) {
        const auto low = static_cast<char32_t>(file[p] | file[p + 1] << 8);
        if (low >= 0xDC00 && low < 0xE000) {
          // D83Dh, DE00h gives 10000h + (3Dh << 10) + 200h = 1F600h.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          p += 2;
        }
      }
      if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;  // a lone half of a pair
      texts[field] += unit;
    }
  }
  return texts;
}

std::vector<uint8_t> gd3Bytes(const Gd3Texts& texts) {
  std::vector<uint8_t> strings;
  for (const std::u32string& text : texts) {
    for (char32_t cp : text) {
      if (cp >= 0x10000) {
        put16(strings, 0xD800 + ((cp - 0x10000) >> 10));
        put16(strings, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        put16(strings, cp);
      }
    }
    put16(strings, 0);
  }
  std::vector<uint8_t> out = {'G', 'd', '3', ' '};
  // The length counts the strings with their terminators, not the 12 header bytes: eleven empty
  // strings give 22.
  for (uint32_t v : {kGd3Version, static_cast<uint32_t>(strings.size())})
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

const std::u32string& gd3Preferred(const Gd3Texts& texts, Gd3Field english) {
  // Relies on each original-script field directly following its English one in the enum. The
  // result refers into `texts`, which must outlive it.
  return texts[english].empty() ? texts[english + 1] : texts[english];
}

std::string utf8Of(std::u32string_view text) {
  std::string out;
  std::array<char, 4> buffer;
  for (char32_t cp : text) out += platform::encodeUtf8(cp, buffer);
  return out;
}

}  // namespace song
