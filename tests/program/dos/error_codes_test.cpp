/*
 * Pins the mappings from DOS codes and critical error codes to error numbers, and from those
 * numbers to their texts, by plain table comparison.
 */
#include "program/dos/error_codes.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(DosErrorNumber, EveryCodeOfTheTableAndBeyond) {
  struct Case {
    uint16_t code;
    uint16_t number;
  };
  // Codes 0 to 34 are listed without a gap; the rest sample the range beyond. 0x7FFF and 0x8000
  // lie on both sides of the sign bit, so a signed comparison would show up here.
  const Case cases[] = {
      {0, 0},
      {1, 127},
      {2, 53},
      {3, 76},
      {4, 78},
      {5, 75},
      {6, 52},
      {7, 127},
      {8, 127},
      {9, 127},
      {10, 127},
      {11, 127},
      {12, 127},
      {13, 127},
      {14, 127},
      {15, 77},
      {16, 75},
      {17, 74},
      {18, 53},
      {19, 64},
      {20, 58},
      {21, 61},
      {22, 67},
      {23, 62},
      {24, 80},
      {25, 81},
      {26, 82},
      {27, 83},
      {28, 84},
      {29, 73},
      {30, 85},
      {31, 86},
      {32, 87},
      {33, 127},
      {34, 127},
      {83, 127},
      {0x7FFF, 127},
      {0x8000, 127},
      {static_cast<uint16_t>(-1), 127},
      {static_cast<uint16_t>(-6), 127},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorNumber(c.code), c.number) << "code " << c.code;
}

TEST(CriticalErrorNumber, EveryCodeOfTheTableAndBeyond) {
  // The index is the code: expected[2] is 71.
  const uint16_t expected[] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57, 127};
  for (uint16_t code = 0; code < 14; ++code) EXPECT_EQ(CriticalErrorNumber(code), expected[code]) << code;
  for (const uint16_t code : {uint16_t{14}, uint16_t{0x53}, uint16_t{0xFF}})
    EXPECT_EQ(CriticalErrorNumber(code), 127) << code;
}

TEST(ErrorText, NumbersWithAndWithoutText) {
  EXPECT_STREQ(ErrorText(71), "Disk not ready");
  EXPECT_STREQ(ErrorText(75), "Path/File access error");
  EXPECT_STREQ(ErrorText(25), "Device fault");
  // Apart from 0, these are numbers the mappings do produce, so a caller must be ready for a null
  // text.
  for (const int number : {0, 77, 78, 81, 87, 127})
    EXPECT_EQ(ErrorText(static_cast<uint16_t>(number)), nullptr) << number;
}

}  // namespace
}  // namespace dos
