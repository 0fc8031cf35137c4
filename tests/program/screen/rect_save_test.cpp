/*
 * Drives the routines that copy a rectangle of text cells into a buffer and back, and compares the
 * raw bytes on both sides. A pattern put into the cells first gives neighbours different contents,
 * so a shifted copy shows. Rows and columns count from 1 and a cell takes two bytes, so a cell
 * starts at (row - 1) * 160 + (column - 1) * 2 in its page.
 */
#include <gtest/gtest.h>

#include "program/screen/screen_fixture.h"

namespace {

using screen_test::Toolkit;

constexpr uint16_t kBufferSegment = 0x5000;

std::vector<uint8_t> bufferBytes(Toolkit& t, uint16_t offset, uint32_t count) {
  std::vector<uint8_t> b(count);
  t.m().memory().readBlock(kBufferSegment, offset, b.data(), count);
  return b;
}

TEST(RectSave, RoundTripPutsBackExactlyTheRectangle) {
  Toolkit t;
  t.resetMouse();
  t.fillPattern();
  const auto before = t.videoBytes();
  t.s.SaveRect(11, 23, 16, 50, kBufferSegment, 0x0010);
  // Row by row, character then attribute, as in video memory.
  const auto saved = bufferBytes(t, 0x0010, 6 * 28 * 2);
  // Row 11 starts at byte 10 * 160 and column 23 at 22 * 2 = 44; a saved row is 28 cells, so 56
  // bytes.
  for (int row = 0; row < 6; ++row)
    for (int i = 0; i < 56; ++i) ASSERT_EQ(saved[row * 56 + i], before[(10 + row) * 160 + 44 + i]);
  t.s.ClearRect(10, 20, 17, 55, 0x1F);
  t.s.ClearRect(1, 1, 25, 80, 0x07);
  t.fillPattern();  // put back what lies outside
  // Only the saved rectangle can differ from the first snapshot now, so the comparison fails if
  // the restore misses a cell inside it or changes one outside.
  t.s.ClearRect(11, 23, 16, 50, 0x4E);
  t.s.RestoreRect(11, 23, 16, 50, kBufferSegment, 0x0010);
  EXPECT_EQ(t.videoBytes(), before);
}

TEST(RectSave, WholeScreenIsTheFirst4000BytesOfTheActivePage) {
  Toolkit t;
  t.m().memory().write8(0x40, 0x62, 1);  // page 1 active
  t.fillPattern();
  t.s.SaveRect(1, 1, 25, 80, kBufferSegment, 0);
  // Page 1 starts 4096 bytes into video memory, though 25 rows of 80 cells fill just 4000.
  EXPECT_EQ(bufferBytes(t, 0, 4000), t.videoBytes(4096, 4000));
}

TEST(RectSave, OneCellMovesTwoBytes) {
  Toolkit t;
  t.fillPattern();
  t.m().memory().writeBlock(kBufferSegment, 0, std::vector<uint8_t>(8, 0xEE).data(), 8);
  t.s.SaveRect(3, 4, 3, 4, kBufferSegment, 2);
  EXPECT_EQ(bufferBytes(t, 0, 8),
            (std::vector<uint8_t>{0xEE, 0xEE, t.h.charAt(3, 4), t.h.attributeAt(3, 4), 0xEE, 0xEE, 0xEE, 0xEE}));
  const auto before = t.videoBytes();
  // The low byte comes first in memory, so 1F41h is character 41h followed by attribute 1Fh.
  t.m().memory().write16(kBufferSegment, 2, 0x1F41);
  t.s.RestoreRect(3, 4, 3, 4, kBufferSegment, 2);
  auto expected = before;
  expected[2 * 160 + 6] = 0x41;
  expected[2 * 160 + 7] = 0x1F;
  EXPECT_EQ(t.videoBytes(), expected);
}

// The mouse cursor drawn over a cell is neither saved nor left behind.
TEST(RectSave, HidesTheMouseCursorWhileCopying) {
  Toolkit t;
  t.resetMouse();
  t.fillPattern();
  const uint16_t cell = t.m().memory().peek16(0xB8000 + 160 + 4);  // row 2, column 3
  t.s.MouseShowCursor();
  // With cells of 8 by 8 pixels, 16,8 falls on column 3 of row 2, the cell saved below.
  t.m().mouse()->setState(16, 8, 0);
  ASSERT_TRUE(t.m().mouse()->cursorDrawn());
  t.s.SaveRect(2, 3, 2, 3, kBufferSegment, 0);
  EXPECT_EQ(t.m().memory().read16(kBufferSegment, 0), cell);
  EXPECT_TRUE(t.m().mouse()->cursorDrawn());
  t.m().memory().write16(kBufferSegment, 0, 0x2E58);
  t.s.RestoreRect(2, 3, 2, 3, kBufferSegment, 0);
  t.s.MouseHideCursor();
  EXPECT_EQ(t.m().memory().peek16(0xB8000 + 160 + 4), 0x2E58);
}

// Corners off the screen are clipped the same way by both routines;
// reversed corners copy nothing.
TEST(RectSave, OffScreenAndReversedCorners) {
  Toolkit t;
  t.fillPattern();
  std::vector<uint8_t> guard(64, 0xEE);
  t.m().memory().writeBlock(kBufferSegment, 0, guard.data(), 64);
  t.s.SaveRect(9, 5, 8, 9, kBufferSegment, 0);
  EXPECT_EQ(bufferBytes(t, 0, 64), guard);

  t.s.SaveRect(25, 79, 30, 90, kBufferSegment, 0);  // clipped to row 25, columns 79-80
  const auto saved = bufferBytes(t, 0, 64);
  EXPECT_EQ(saved[0], t.h.charAt(25, 79));
  EXPECT_EQ(saved[2], t.h.charAt(25, 80));
  // Two cells remain after clipping, 4 bytes; the other 60 must still hold the guard value.
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 4, saved.end()), std::vector<uint8_t>(60, 0xEE));
  const auto before = t.videoBytes();
  t.s.RestoreRect(25, 79, 30, 90, kBufferSegment, 0);
  EXPECT_EQ(t.videoBytes(), before);
}

}  // namespace
