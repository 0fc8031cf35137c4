/*
 * Checks the code page 437 tables in both directions: byte to UTF-8 glyph, and code point back to
 * byte. iconv serves as the independent reference for the printable and high bytes, while the
 * control bytes are compared with a written list of the VGA's symbols.
 */
#include "platform/bios/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// What glibc's converter makes of one code page 437 byte.
std::string iconvGlyph(uint8_t b) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(b)};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "?";
  return std::string(out, static_cast<size_t>(op - out));
}

TEST(Cp437, PrintableAndHighBytesMatchTheSystemsCodePage) {
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not end.
  for (int b = 0x20; b <= 0xFF; ++b) {
    // The VGA draws a house for 0x7F where a converter gives the DEL control, so the next test
    // covers it.
    if (b == 0x7F) continue;
    EXPECT_EQ(std::string(platform::cp437Glyph(static_cast<uint8_t>(b))), iconvGlyph(static_cast<uint8_t>(b)))
        << "byte " << std::hex << b;
  }
}

TEST(Cp437, ControlBytesShowAsTheVgaDrawsThem) {
  EXPECT_EQ(platform::cp437Glyph(0x00), " ");
  const char32_t expected[] = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
                               0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC,
                               0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int b = 1; b < 0x20; ++b) {
    std::array<char, 4> buf;
    EXPECT_EQ(platform::cp437Glyph(static_cast<uint8_t>(b)), platform::encodeUtf8(expected[b - 1], buf)) << b;
  }
  EXPECT_EQ(platform::cp437Glyph(0x7F), "\xe2\x8c\x82");  // U+2302
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  // Starts at 1 because byte 0 shows as a blank, and a blank leads back to 0x20.
  for (int b = 1; b < 256; ++b) EXPECT_EQ(platform::cp437FromCodePoint(platform::kCp437CodePoints[b]), b) << b;
  EXPECT_EQ(platform::cp437FromCodePoint(U' '), 0x20);  // the blank is 20h, not 00h
  EXPECT_FALSE(platform::cp437FromCodePoint(0x20AC));   // the euro sign is not in the code page
  EXPECT_FALSE(platform::cp437FromCodePoint(0));
}

}  // namespace
