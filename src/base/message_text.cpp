#include "base/message_text.h"

#include <cstdint>

namespace base {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` (2 to
// 4 bytes, no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
size_t utf8Length(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(0);
  size_t length;
  uint32_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  // C1 controls written as UTF-8 (U+0080 to U+009F) are controls still.
  if (lead == 0xC2 && byte(1) <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view raw, size_t limit, NonAscii nonAscii) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t shown = 0;
  size_t i = 0;
  while (i < raw.size() && shown < limit) {
    const auto c = static_cast<uint8_t>(raw[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = c >= 0x80 && nonAscii == NonAscii::KeepUtf8 ? utf8Length(raw.substr(i)) : 0; n) {
      out.append(raw.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    }
    ++shown;
  }
  if (i < raw.size()) out += "...";
  return out;
}

}  // namespace base
