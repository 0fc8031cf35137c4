/*
 * Checks the player's number formatting and its console output on an emulated machine. The
 * formatting tests call plain functions, while the ConsoleScreen tests write through a console and
 * then read cells, attributes and the BIOS cursor back from the machine. Rows and columns given to
 * the console and the harness count from 1, but the machine's cursor counts from 0, so expected
 * cursor values are one lower. The last test builds a machine for each case, since adapter and
 * page vary.
 */
#include "program/player/console.h"

#include <gtest/gtest.h>

#include "platform/bios/keyboard.h"
#include "platform/memory_map.h"
#include "platform/bios/video.h"
#include "program/player/player_fixture.h"

namespace {

using player::Console;
using player::FormatMasked;
using player::FormatNumber;

TEST(ConsoleFormat, NumbersCarryASignPlaceAndATrailingBlank) {
  EXPECT_EQ(FormatNumber(12), " 12 ");
  EXPECT_EQ(FormatNumber(-3), "-3 ");
  EXPECT_EQ(FormatNumber(0), " 0 ");
  EXPECT_EQ(FormatNumber(-32768), "-32768 ");
}

TEST(ConsoleFormat, MasksAlignRightGroupAndOverflowWithPercent) {
  struct Case {
    const char* mask;
    int64_t value;
    const char* text;
  };
  // "##,###" is six cells wide: 1234 becomes five characters with its comma and gets one blank in
  // front, while 100000 needs seven, so a percent sign precedes the whole number and no digit is
  // lost. A minus takes a place too, which is why -100 overflows "###".
  const Case cases[] = {
      {"##,###", 4294967295, "%4,294,967,295"},
      {"###", 1, "  1"},
      {"###", -5, " -5"},
      {"###", 999, "999"},
      {"###", 1000, "%1000"},
      {"###", -100, "%-100"},
      {"##,###", 2, "     2"},
      {"##,###", 999, "   999"},
      {"##,###", 1234, " 1,234"},
      {"##,###", 65534, "65,534"},
      {"##,###", 100000, "%100,000"},
      {"##,###", 1234567, "%1,234,567"},
      {"##,###", -1, "    -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMasked(c.mask, c.value), c.text) << c.mask << " " << c.value;
}

TEST(ConsoleFormat, AttributeAddsBlinkForForegroundsFrom16) {
  EXPECT_EQ(player::AttributeOf(7, 1), 0x17);
  EXPECT_EQ(player::AttributeOf(1, 7), 0x71);
  // 30 is 16 + 14: the 16 sets the blink bit 80h, background 1 gives 10h and foreground 14 gives
  // 0Eh, together 9Eh.
  EXPECT_EQ(player::AttributeOf(30, 1), 0x9E);
  EXPECT_EQ(player::AttributeOf(15, 9), 0x1F);  // only the low three bits of the background
}

class ConsoleScreen : public ::testing::Test {
 protected:
  harness::Harness h;
  // Must stay declared after h, because members are initialised in order and this one takes h's
  // machine.
  Console console{h.machine(), platform::kProgramSegment};
};

TEST_F(ConsoleScreen, PrintWritesAtTheBiosCursorAndMovesIt) {
  console.SetColours(14, 4);
  console.MoveCursor(3, 10);
  console.Print("abc");
  EXPECT_EQ(h.rowText(3).substr(9, 3), "abc");
  EXPECT_EQ(h.attributeAt(3, 10), 0x4E);
  // The cell after the text keeps its old attribute, so only printed cells are coloured.
  EXPECT_EQ(h.attributeAt(3, 13), 0x07);
  EXPECT_EQ(h.machine().video().cursorRow(), 2);
  EXPECT_EQ(h.machine().video().cursorColumn(), 12);
  // With true the line is ended after the text: the cursor goes to the first column of the next
  // row.
  console.Print("de", true);
  EXPECT_EQ(h.rowText(3).substr(9, 5), "abcde");
  EXPECT_EQ(h.machine().video().cursorRow(), 3);
  EXPECT_EQ(h.machine().video().cursorColumn(), 0);
}

TEST_F(ConsoleScreen, PrintWritesRawBytesAndStopsAtTheEndOfThePage) {
  console.MoveCursor(25, 78);
  // The explicit length 5 keeps the zero byte and the two letters after it. Columns 78 to 80 take
  // the first three bytes, and both letters fall beyond the page.
  console.Print(std::string("\x01\x1F\x00zz", 5));
  EXPECT_EQ(h.charAt(25, 78), 0x01);
  EXPECT_EQ(h.charAt(25, 79), 0x1F);
  EXPECT_EQ(h.charAt(25, 80), 0x00);
  EXPECT_EQ(h.charAt(1, 1), ' ');  // nothing wraps to the top
}

TEST_F(ConsoleScreen, ClearBlanksRowsOneTo24AndLeavesRow25) {
  h.pokeCell(25, 5, 'B', 0x71);
  h.pokeCell(24, 80, 'x', 0x4E);
  console.SetColours(7, 1);
  console.MoveCursor(10, 10);
  console.Clear();
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(h.rowText(row), std::string(80, ' '));
    EXPECT_EQ(h.rowAttributes(row), std::vector<uint8_t>(80, 0x17));
  }
  EXPECT_EQ(h.charAt(25, 5), 'B');
  EXPECT_EQ(h.attributeAt(25, 5), 0x71);
  EXPECT_EQ(h.machine().video().cursorRow(), 0);
  EXPECT_EQ(h.machine().video().cursorColumn(), 0);
}

TEST_F(ConsoleScreen, ReadAttributeSeesTheCellAsItIs) {
  h.pokeCell(1, 1, 'x', 0x9E);
  EXPECT_EQ(console.ReadAttribute(1, 1), 0x9E);
}

TEST_F(ConsoleScreen, BeepRingsTheBellThroughDos) {
  int bells = 0;
  h.machine().setBellHook([&] { ++bells; });
  console.Beep();
  EXPECT_EQ(bells, 1);
}

TEST_F(ConsoleScreen, ReadKeyDoesNotWaitAndGivesExtendedKeysWithAZero) {
  h.ticks(1);
  EXPECT_EQ(console.ReadKey(), "");
  h.machine().keyboard().push(0x1E61);
  h.machine().keyboard().push(0x4800);
  // A key word holds the scan code in its high byte and the character in its low byte: 1E61h gives
  // 61h, "a", while 4800h has no character and gives a zero followed by 48h.
  EXPECT_EQ(console.ReadKey(), "a");
  EXPECT_EQ(console.ReadKey(), std::string("\0\x48", 2));
}

}  // namespace

// The console and the screen toolkit write to the same active page, found
// from the BIOS data: its number, the page size word and the row count
// byte, which BIOSes before the EGA leave at 0 (25 rows).
TEST(ActivePage, TheConsoleAndTheToolkitWriteToTheSamePage) {
  struct Case {
    platform::Adapter adapter;
    uint8_t page;
    uint8_t rowsMinusOne;
    int16_t row;
  };
  const Case cases[] = {
      {platform::Adapter::VgaColour, 0, 24, 5}, {platform::Adapter::VgaColour, 0, 0, 5},
      {platform::Adapter::VgaColour, 0, 0, 25}, {platform::Adapter::VgaColour, 2, 0, 12},
      {platform::Adapter::Mda, 0, 0, 5},        {platform::Adapter::VgaColour, 0, 49, 40},
  };
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.adapter = c.adapter;
    harness::Harness h(config);
    Console console{h.machine(), platform::kProgramSegment};
    screen::Screen toolkit{h.machine()};
    platform::Memory& memory = h.machine().memory();
    ASSERT_TRUE(h.machine().video().setActivePage(c.page));
    // A value of 49 means 50 rows, which makes row 40 a valid target; 0 must still allow row 25.
    memory.write8(0x40, 0x84, c.rowsMinusOne);
    console.MoveCursor(c.row, 3);
    console.Print("C");
    toolkit.PrintAtCursor("T", 0x1E);  // at the cursor, now column 4
    const uint32_t start = (platform::traitsOf(c.adapter).monoController ? 0xB0000u : 0xB8000u) +
                           c.page * static_cast<uint32_t>(memory.read16(0x40, 0x4C));
    // A row is 80 cells of two bytes, 160 in all, and column 3 lies two cells in: row 5 gives 4 *
    // 160 + 4 = 644 bytes from the page start.
    const uint32_t cell = start + static_cast<uint32_t>((c.row - 1) * 160 + 2 * 2);
    const std::string what = "page " + std::to_string(c.page) + ", rows byte " + std::to_string(c.rowsMinusOne) +
                             ", row " + std::to_string(c.row);
    EXPECT_EQ(memory.peek(cell), 'C') << what;
    EXPECT_EQ(memory.peek(cell + 2), 'T') << what;
  }
}
