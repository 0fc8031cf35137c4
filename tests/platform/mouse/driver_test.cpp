/*
 * Checks the INT 33h mouse driver: its position and buttons, its show and hide counter, and the
 * cursor it draws into text video memory. Tests feed the host's mouse through setState and read
 * the answers back through int33, while cell and setCell look at the screen words directly.
 * Positions are in mouse units, which the driver turns into cells by the current text mode.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"
#include "support/harness.h"

namespace {

using platform::Machine;
using platform::MachineConfig;
using platform::MouseSetup;
using platform::Regs;

Regs int33(Machine& m, uint16_t ax) {
  Regs r;
  r.ax = ax;
  m.interrupt(0x33, r);
  return r;
}

// A cell is two bytes, the character low and the attribute high, so 0720h is a blank in attribute
// 07h.
uint16_t cell(Machine& m, int row, int column) {  // 0-based, active page
  return m.memory().peek16(m.video().activePageAddress() +
                           static_cast<uint32_t>((row * m.video().columns() + column) * 2));
}

void setCell(Machine& m, int row, int column, uint16_t word) {
  m.memory().poke16(m.video().activePageAddress() + static_cast<uint32_t>((row * m.video().columns() + column) * 2),
                    word);
}

TEST(Mouse, ResetAnswersCentresAndHides) {
  Machine m;
  // Eight units make a cell in 80 columns, so this is column 1, row 2, the cell checked after the
  // reset.
  m.mouse()->setState(8, 16, 0);
  int33(m, 1);
  ASSERT_TRUE(m.mouse()->cursorDrawn());
  const Regs r = int33(m, 0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  EXPECT_EQ(m.mouse()->visibility(), -1);
  EXPECT_FALSE(m.mouse()->cursorDrawn());
  EXPECT_EQ(cell(m, 2, 1), 0x0720) << "the cell under the old position is back";
  const Regs s = int33(m, 3);
  // The centre is column 40 and row 12: 40 * 8 = 320 and 12 * 8 = 96.
  EXPECT_EQ(s.cx, 320);
  EXPECT_EQ(s.dx, 96);
}

TEST(Mouse, CounterNeverRisesAboveZeroAndTheCursorShowsOnlyAtZero) {
  Machine m;
  // Reset leaves the counter at -1, so the hide that follows takes it to -2 and two shows are
  // needed.
  int33(m, 0);
  int33(m, 2);  // -2
  int33(m, 1);  // -1
  EXPECT_FALSE(m.mouse()->cursorDrawn());
  int33(m, 1);  // 0
  EXPECT_TRUE(m.mouse()->cursorDrawn());
  int33(m, 1);  // stays 0
  int33(m, 1);
  EXPECT_EQ(m.mouse()->visibility(), 0);
  int33(m, 2);  // one hide is enough after extra shows
  EXPECT_EQ(m.mouse()->visibility(), -1);
  EXPECT_FALSE(m.mouse()->cursorDrawn());
}

TEST(Mouse, CursorIsDrawnIntoVideoMemoryAndPutBackOnMoveAndHide) {
  Machine m;
  int33(m, 0);                 // centre: row 12, column 40
  setCell(m, 12, 40, 0x0741);  // 'A' in 07h
  setCell(m, 3, 5, 0x9F42);    // 'B', blinking white on blue
  int33(m, 1);
  EXPECT_EQ(cell(m, 12, 40), 0x7041) << "07h becomes 70h, the character stays";

  m.mouse()->setState(5 * 8, 3 * 8, 0);
  EXPECT_EQ(cell(m, 12, 40), 0x0741);
  EXPECT_EQ(cell(m, 3, 5), 0x6042) << "(9Fh AND 77h) XOR 77h = 60h: blink and bright bits go";

  int33(m, 2);
  EXPECT_EQ(cell(m, 3, 5), 0x9F42);

  // A program writing under the visible cursor loses that cell on the next move.
  int33(m, 1);
  setCell(m, 3, 5, 0x1E43);
  m.mouse()->setState(0, 0, 0);
  EXPECT_EQ(cell(m, 3, 5), 0x9F42);
}

TEST(Mouse, PositionsAreCellStepsClampedToTheScreen) {
  // Positions are clamped and then rounded down to the start of a cell. With 80 columns, 13
  // becomes 8; with 40 columns a cell is 16 units wide, so 31 becomes 16 and the last column
  // starts at 39 * 16 = 624. Rows are 8 units high in each mode, so 50 rows end at 49 * 8 = 392.
  struct Case {
    uint8_t columns, rows;
    int16_t x, y;
    uint16_t wantX, wantY;
  } cases[] = {
      {80, 25, 13, 21, 8, 16},      {80, 25, 5000, 5000, 632, 192}, {80, 25, -40, -1, 0, 0},
      {40, 25, 31, 0, 16, 0},       {40, 25, 639, 199, 624, 192},   {80, 50, 0, 399, 0, 392},
      {80, 43, 700, 350, 632, 336},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.columns) << "x" << int(c.rows) << " at " << c.x << "," << c.y);
    Machine m;
    m.video().setTextMode(c.columns, c.rows);
    int33(m, 0);
    m.mouse()->setState(c.x, c.y, 0);
    const Regs r = int33(m, 3);
    EXPECT_EQ(r.cx, c.wantX);
    EXPECT_EQ(r.dx, c.wantY);
  }
}

TEST(Mouse, FortyColumnCursorCoversTheRightCell) {
  Machine m;
  m.video().setTextMode(40, 25);
  int33(m, 0);
  // The centre stays at 320 in 40 columns, but 320 / 16 is column 20, where the cursor has to
  // appear.
  EXPECT_EQ(int33(m, 3).cx, 320);
  int33(m, 1);
  EXPECT_EQ(cell(m, 12, 20), 0x7020);
}

TEST(Mouse, ButtonsAreBitsZeroToTwo) {
  Machine m;
  // Only the low three bits are kept: FFFDh AND 7 = 5.
  m.mouse()->setState(0, 0, 0xFFFD);
  EXPECT_EQ(int33(m, 3).bx, 5);
}

TEST(Mouse, TheThreeSetUps) {
  MachineConfig none;
  none.mouse = MouseSetup::None;
  Machine a(none);
  // Without a driver the vector has segment 0, which a program can test before calling. The silent
  // set-up has a vector but no mouse object, and its reset leaves AX at the 0 it was called with.
  EXPECT_EQ(a.vector(0x33).segment, 0);
  EXPECT_EQ(a.mouse(), nullptr);

  MachineConfig silent;
  silent.mouse = MouseSetup::Silent;
  Machine b(silent);
  EXPECT_NE(b.vector(0x33).segment, 0);
  EXPECT_EQ(b.mouse(), nullptr);
  const Regs r = int33(b, 0);
  EXPECT_EQ(r.ax, 0) << "does not answer the reset";

  Machine c;
  EXPECT_NE(c.vector(0x33).segment, 0);
  EXPECT_EQ(int33(c, 0).ax, 0xFFFF);
}

TEST(Mouse, HarnessCellsFollowTheModeGeometry) {
  harness::Harness h;
  h.machine().video().setTextMode(40, 25);
  // Harness cells count from 1, so row 3, column 10 is read back as 2 * 8 down and 9 * 16 across.
  h.mouseAt(3, 10, 1);
  h.run([](Machine& m) {
    Regs r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);  // plays the step
    const Regs s = int33(m, 3);
    EXPECT_EQ(s.cx, 9 * 16);
    EXPECT_EQ(s.dx, 2 * 8);
    EXPECT_EQ(s.bx, 1);
  });
}

}  // namespace
