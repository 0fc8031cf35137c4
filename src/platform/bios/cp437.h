#pragma once
// Code page 437 as a VGA shows it: the glyph of every byte, control bytes
// included, and the way back from a Unicode character to its byte.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Unicode code point shown for each byte; 00h shows as a blank.
extern const std::array<char32_t, 256> kCp437CodePoints;

// The UTF-8 form of the glyph of byte b.
std::string_view cp437Glyph(uint8_t b);

// The byte whose glyph is the code point cp, if there is one. Printable
// ASCII maps to itself; the control pictures map back to 01h..1Fh, 7Fh.
std::optional<uint8_t> cp437FromCodePoint(char32_t cp);

// UTF-8 encoding of one code point (at most 4 bytes).
std::string_view encodeUtf8(char32_t cp, std::array<char, 4>& out);

}  // namespace platform
