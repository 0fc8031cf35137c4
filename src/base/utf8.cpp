/*
 * Decodes UTF-8 step by step: each step judges the bytes at the front and says how many it used,
 * at least one, so the loop over a text ends on any input.
 */
#include "base/utf8.h"

#include <cstdint>

namespace base {

Utf8Step utf8Step(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {Utf8Step::Character, lead, 1};
  size_t length;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF at the earliest byte that shows them.
  uint8_t low = 0x80, high = 0xBF;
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
    return {Utf8Step::Malformed, 0, 1};
  }
  // Keeps the lead byte's payload bits: for E2 82 AC the mask is 0Fh, and 2 grows to 82h and then
  // 20ACh.
  char32_t cp = lead & (0x7Fu >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {Utf8Step::Truncated, 0, i};
    const uint8_t c = byte(i);
    // The byte that does not fit is left out of the length, so the next step reads it as a
    // possible lead.
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return {Utf8Step::Malformed, 0, i};
    cp = cp << 6 | (c & 0x3Fu);
  }
  return {Utf8Step::Character, cp, length};
}

std::u32string decodeUtf8(std::string_view s, bool* wellFormed) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Step step = utf8Step(s.substr(i));
    // The flag is only ever cleared here, so the caller sets it to true beforehand.
    if (step.kind != Utf8Step::Character && wellFormed) *wellFormed = false;
    out += step.kind == Utf8Step::Character ? step.codePoint : U'\uFFFD';
    i += step.length;
  }
  return out;
}

}  // namespace base
