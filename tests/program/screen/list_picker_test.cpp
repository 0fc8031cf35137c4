/*
 * Runs the list picker on an emulated machine against scripted keys, mouse states and clock ticks,
 * then compares the returned code, the arguments it changed and the 4000 bytes of the text page
 * with what they must be. The fixture holds the picker's arguments as members: a test alters them,
 * queues its input on the harness, and only then calls pick(), which plays the script. A script
 * therefore needs something that ends the picker, mostly a closing Esc. Expected pages are built
 * over a snapshot of the patterned screen, so stray writes show up as differences. The geometry
 * tests cover the mouse cell size that turns pointer pixels into rows and columns.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "program/screen/screen_fixture.h"

namespace {

using harness::keys::kDown;
using harness::keys::kEsc;
using harness::keys::kLeft;
using harness::keys::kRight;
using harness::keys::kUp;
using screen_test::Toolkit;

constexpr uint8_t kNormal = 0x4E, kHighlight = 0x64;

// The width holds for numbers up to 999: entryName(7) is "S007.CMS", 8 characters, and 5 blanks. A
// fourth digit would make the entry 14 wide and break the comparisons that count on 13.
std::string entryName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "S%03d.CMS     ", i);  // 13 wide, as the catalogue pads them
  return buf;
}

// Entries count from 1, as the picker's arguments do, so slot 0 stays an empty string and the
// array has count + 1 slots.
std::vector<std::string> makeList(int count) {
  std::vector<std::string> list(static_cast<size_t>(count) + 1);
  for (int i = 1; i <= count; ++i) list[static_cast<size_t>(i)] = entryName(i);
  return list;
}

// The program's arguments: 13-wide entries, 17 rows, 5 columns, gap 2,
// window at row 6, column 4.
class PickerTest : public ::testing::Test {
 protected:
  PickerTest() : PickerTest(platform::MachineConfig{}) {}
  explicit PickerTest(platform::MachineConfig config) : t(config) {
    t.resetMouse();
    // PickerClicks subtracts this same 100 from its start tick, so the two numbers have to change
    // together.
    t.m().virtualClock()->advanceTicks(100);  // start away from tick 0
    t.fillPattern();
    // Taken after the pattern is laid down, because expectedPage() starts from this copy. 4000
    // bytes are 25 rows of 80 cells, each a character and an attribute.
    background = t.videoBytes(0, 4000);
  }

  // The script must be queued before this call. Besides the code, the picker may change selected,
  // top, windowRow and windowCol, and these members keep their new values for a second pick() in
  // the same test.
  int16_t pick() {
    t.h.run([&](platform::Machine&) {
      t.s.ListPicker(list, selected, top, last, code, kNormal, kHighlight, rows, columns, gap, windowRow, windowCol);
    });
    return code;
  }

  // The page as it must look: entry columns start at 4, 19, 34, 49 and 64.
  std::vector<uint8_t> expectedPage(int pageTop, int highlighted, int lastEntry) const {
    // Starting from the background keeps the pattern in the gaps and around the window, so the
    // comparison also proves that those cells were left alone. The layout below is fixed to the
    // fixture's default geometry and doesn't follow rows, columns, gap or the window members.
    auto s = background;
    const int starts[] = {4, 19, 34, 49, 64};
    for (int k = 0; k < 5; ++k)
      for (int r = 0; r < 17; ++r) {
        // Entries run down a column before going on to the next: with pageTop 1, the third row (r
        // = 2) of the second column (k = 1) holds entry 1 + 17 + 2 = 20.
        const int index = pageTop + 17 * k + r;
        // The test against lastEntry comes first, so the list is not indexed for cells past the
        // last entry. Those cells are expected as blanks in the normal colour, which with
        // lastEntry 0 means that no entry is highlighted.
        const std::string text = index <= lastEntry ? list[static_cast<size_t>(index)] : std::string(13, ' ');
        const uint8_t attr = index <= lastEntry && index == highlighted ? kHighlight : kNormal;
        for (int i = 0; i < 13; ++i) {
          // Window row 6 is row 5 counted from 0, and a row takes 160 bytes. The first cell of the
          // second column is at 5 * 160 + (19 - 1) * 2 = 836.
          const size_t at = static_cast<size_t>((5 + r) * 160 + (starts[k] - 1 + i) * 2);
          s[at] = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
          s[at + 1] = attr;
        }
      }
    return s;
  }
  std::vector<uint8_t> page() { return t.videoBytes(0, 4000); }

  Toolkit t;
  std::vector<uint8_t> background;
  std::vector<std::string> list = makeList(100);
  // The odd starting value of code matches none of the expected results, so a picker that returned
  // without setting it would fail the test.
  int16_t selected = 1, top = 1, last = 100, code = 0x5555;
  int16_t rows = 17, columns = 5, gap = 2, windowRow = 6, windowCol = 4;
};

TEST_F(PickerTest, DrawsThePageColumnByColumn) {
  t.h.key(kEsc);
  EXPECT_EQ(pick(), 27);
  EXPECT_EQ(page(), expectedPage(1, 1, 100));
  EXPECT_EQ(t.h.rowText(6).substr(3, 13), entryName(1));
  // Entry 85 = 5 * 17 is the last on the page: row 6 + 16 = 22, column 64, which is offset 63 in
  // the row's text.
  EXPECT_EQ(t.h.rowText(22).substr(63, 13), entryName(85));
  EXPECT_EQ(t.h.attributeAt(6, 4), kHighlight);
  EXPECT_EQ(t.h.attributeAt(6, 19), kNormal);
}

// With 17 rows, columns start at entries 1, 18, 35 and so on. Entry 40 belongs to the column
// starting at 1 + 2 * 17 = 35, so top moves back to 35 while the selection stays on 40.
TEST_F(PickerTest, AlignsTopToAColumnStart) {
  top = 40;
  selected = 40;
  t.h.key(kEsc);
  pick();
  EXPECT_EQ(top, 35);
  EXPECT_EQ(page(), expectedPage(35, 40, 100));
}

TEST_F(PickerTest, EntriesPastTheLastAreBlanksNeverStaleText) {
  // Both Escs are queued at once and each pick() uses one. The first run fills the page up to
  // entry 85; the second, with last at 20, has to blank what entries 21 to 85 left there.
  t.h.key(kEsc).key(kEsc);
  pick();
  last = 20;
  pick();
  EXPECT_EQ(page(), expectedPage(1, 1, 20));
}

struct KeyCase {
  const char* name;
  int16_t last, selected, top;
  std::vector<uint16_t> keys;
  int16_t wantSelected, wantTop;
  // Whether the keys, taken together, cause anything to be traced between the first drawing and
  // the closing Esc.
  bool redraws;
};

class PickerKeys : public PickerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PickerKeys, MoveTheSelectionAndScroll) {
  const KeyCase c = GetParam();
  last = c.last;
  selected = c.selected;
  top = c.top;
  t.h.then([&] { t.m().startTrace(); });  // after the first drawing
  for (uint16_t k : c.keys) t.h.key(k);
  // Stopping the trace is queued between the last key and Esc, so it covers the handling of the
  // case's keys and not the exit.
  t.h.then([&] { EXPECT_EQ(!t.m().stopTrace().empty(), c.redraws); });
  t.h.key(kEsc);
  EXPECT_EQ(pick(), 27);
  EXPECT_EQ(selected, c.wantSelected);
  EXPECT_EQ(top, c.wantTop);
  EXPECT_EQ(page(), expectedPage(c.wantTop, c.wantSelected, c.last));
}

// A page holds 85 entries, and Left and Right move by one column of 17. From 80, Right goes to 97,
// past the page's end at 85, so top becomes 18. From 95 it would reach 112 and stops at 100. From
// 30, two Lefts give 13 and then 1, not a number below 1. An empty list keeps the selection on 1
// although there is no such entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickerKeys,
    ::testing::Values(KeyCase{"DownScrollsForward", 100, 85, 1, {kDown}, 86, 18, true},
                      KeyCase{"UpScrollsBack", 100, 18, 18, {kUp}, 17, 1, true},
                      KeyCase{"DownWithinThePage", 100, 5, 1, {kDown, kDown}, 7, 1, true},
                      KeyCase{"RightStopsAtTheLast", 100, 95, 18, {kRight}, 100, 18, true},
                      KeyCase{"RightScrolls", 100, 80, 1, {kRight}, 97, 18, true},
                      KeyCase{"LeftToTheFirst", 100, 10, 1, {kLeft}, 1, 1, true},
                      KeyCase{"LeftScrollsBack", 100, 40, 35, {kLeft}, 23, 18, true},
                      KeyCase{"LeftNearTheStartResetsTop", 100, 30, 18, {kLeft, kLeft}, 1, 1, true},
                      KeyCase{"DownOnTheLastDoesNothing", 100, 100, 18, {kDown}, 100, 18, false},
                      KeyCase{"UpOnTheFirstDoesNothing", 100, 1, 1, {kUp}, 1, 1, false},
                      KeyCase{"EmptyListStaysOnEntryOne", 0, 1, 1, {kDown, kRight, kUp, kLeft}, 1, 1, true}),
    [](const auto& p) { return std::string(p.param.name); });

struct ExitKey {
  uint16_t keyWord;
  int16_t code;
};

class PickerExitKeys : public PickerTest, public ::testing::WithParamInterface<ExitKey> {};

// The start values differ from the defaults, so an exit that reset them would show. Top 18 is
// already a column start and needs no aligning. The window position must stay as it was, since a
// key has no pointer cell to report.
TEST_P(PickerExitKeys, EndThePickerWithTheirCode) {
  selected = 20;
  top = 18;
  t.h.key(GetParam().keyWord);
  EXPECT_EQ(pick(), GetParam().code);
  EXPECT_EQ(selected, 20);
  EXPECT_EQ(top, 18);
  EXPECT_EQ(windowRow, 6);
  EXPECT_EQ(windowCol, 4);
}

// A key word with a character in its low byte gives that character's code; with a low byte of 0 it
// gives the negated high byte, so 0x0F00 ends with -15. In 0x48E0 the low byte is 0xE0, hence 224
// and not a move upwards.
INSTANTIATE_TEST_SUITE_P(Keys, PickerExitKeys,
                         ::testing::Values(ExitKey{harness::keys::kEnter, 13}, ExitKey{harness::keys::ofChar('p'), 112},
                                           ExitKey{harness::keys::ofChar('P'), 80}, ExitKey{kEsc, 27},
                                           ExitKey{harness::keys::kF1, -59}, ExitKey{harness::keys::kPgDn, -81},
                                           ExitKey{harness::keys::kHome, -71}, ExitKey{0x0F00, -15},
                                           ExitKey{0x2D00, -45}, ExitKey{0x48E0, 224},
                                           ExitKey{harness::keys::kCtrlBreak, 0}),
                         [](const auto& p) {
                           // Test names may hold only letters, digits and underscores, so the hex
                           // key word serves as the name, for instance key_0F00.
                           char name[16];
                           std::snprintf(name, sizeof name, "key_%04X", p.param.keyWord);
                           return std::string(name);
                         });

struct MouseCase {
  const char* name;
  uint16_t buttons;
  int row, column;
  // For codes 1000 to 1002 these are the pointer's cell, which the picker hands back in the window
  // arguments. For 27 they are the untouched window position.
  int16_t code, wantRow, wantCol;
};

class PickerMouse : public PickerTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(PickerMouse, ButtonsEndThePickerOrDoNothing) {
  const MouseCase c = GetParam();
  // The closing Esc catches the presses that do nothing: a result of 27 means that the picker
  // ignored the buttons and went on waiting.
  t.h.mouseAt(c.row, c.column, c.buttons).mouseAt(c.row, c.column, 0).key(kEsc);
  EXPECT_EQ(pick(), c.code);
  EXPECT_EQ(windowRow, c.wantRow);
  EXPECT_EQ(windowCol, c.wantCol);
  EXPECT_EQ(selected, 1);
}

// Entries cover rows 6 to 22, and the columns 4-16, 19-31, 34-46, 49-61 and 64-76. Columns 17 and
// 63 thus lie in gaps, and 77 is one past the grid. The button bits are 1 for left, 2 for right
// and 4 for middle; combinations don't count as any of them.
INSTANTIATE_TEST_SUITE_P(Cases, PickerMouse,
                         ::testing::Values(MouseCase{"RightOnAnEntry", 2, 10, 40, 1001, 10, 40},
                                           MouseCase{"MiddleAnywhere", 4, 25, 1, 1002, 25, 1},
                                           MouseCase{"LeftOnAGap", 1, 6, 17, 1000, 6, 17},
                                           MouseCase{"LeftOnTheLastGap", 1, 22, 63, 1000, 22, 63},
                                           MouseCase{"LeftAboveTheWindow", 1, 5, 10, 1000, 5, 10},
                                           MouseCase{"LeftBelowTheWindow", 1, 23, 10, 1000, 23, 10},
                                           MouseCase{"LeftPastTheLastColumn", 1, 6, 77, 1000, 6, 77},
                                           MouseCase{"LeftAndRightDoNothing", 3, 10, 40, 27, 6, 4},
                                           MouseCase{"AllThreeDoNothing", 7, 10, 40, 27, 6, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PickerTest, LeftPressSelectsTheEntryUnderThePointer) {
  struct Case {
    int16_t last, top;
    int row, column;
    int16_t want;
  };
  // Row 8, column 20 is the third row of the second column: 1 + 17 + 2 = 20. With top 18, column
  // 76 is the last cell of the fifth column: 18 + 4 * 17 = 86. With last at 20, the cell at row
  // 10, column 34 would be entry 39, a blank, and the selection goes to 20 instead.
  for (const Case c : {Case{100, 1, 8, 20, 20}, Case{100, 18, 6, 76, 86}, Case{20, 1, 10, 34, 20}}) {
    last = c.last;
    top = c.top;
    selected = top;
    // The 20 ticks keep the press clear of the picker's start; one within seven ticks of it would
    // count as a double click and end with 1003.
    t.h.ticks(20).mouseAt(c.row, c.column, 1).mouseAt(c.row, c.column, 0).key(kEsc);
    EXPECT_EQ(pick(), 27);
    EXPECT_EQ(selected, c.want) << c.row << "," << c.column;
    EXPECT_EQ(page(), expectedPage(c.top, c.want, c.last));
  }
}

// Steps of a mouse script on the entry at row 9, column 36 (entry 38).
struct Step {
  enum Kind { Tick, Up, Down, Esc } kind;
  // Used by Tick alone, as the number of ticks to let pass.
  uint32_t n = 0;
};

struct ClickCase {
  const char* name;
  bool heldAtStart;
  std::vector<Step> steps;
  int16_t code;
  uint32_t startTick = 100;  // low word of the tick count when the picker starts
};

class PickerClicks : public PickerTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(PickerClicks, DoubleClickTiming) {
  const ClickCase c = GetParam();
  // The fixture already stands at tick 100, so only the rest is added. A startTick below 100 would
  // wrap in this unsigned subtraction.
  t.m().virtualClock()->advanceTicks(c.startTick - 100);
  // Sets the mouse directly instead of through the script, so the button is down before the picker
  // first looks. Column 36 and row 9 are pixels 280 and 64 in cells of 8 by 8.
  if (c.heldAtStart) t.m().mouse()->setState(8 * 35, 8 * 8, 1);
  for (const Step& s : c.steps) {
    if (s.kind == Step::Tick) t.h.ticks(s.n);
    if (s.kind == Step::Up) t.h.mouseAt(9, 36, 0);
    if (s.kind == Step::Down) t.h.mouseAt(9, 36, 1);
    if (s.kind == Step::Esc) t.h.key(kEsc);
  }
  EXPECT_EQ(pick(), c.code);
  // Holds for each case, also for a button held since before the start: it selects the entry under
  // the pointer without counting as a click.
  EXPECT_EQ(selected, 38);
  EXPECT_EQ(page(), expectedPage(1, 38, 100));
}

constexpr Step tick(uint32_t n) { return {Step::Tick, n}; }
constexpr Step kUpS{Step::Up}, kDownS{Step::Down}, kEscS{Step::Esc};

// Seven ticks between presses still make a double click, eight don't, and the picker's start
// counts like an earlier press. The leading tick(10) moves the first press out of that range.
// Across the wrap, a start at FFF0h plus 14 ticks puts the first press at FFFEh and the second, 5
// ticks later, at 0003h: the distance is 5, although the second value is smaller.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickerClicks,
    ::testing::Values(
        ClickCase{"SecondPressFiveTicksLater", false, {tick(10), kUpS, kDownS, kUpS, tick(5), kDownS, kEscS}, 1003},
        ClickCase{"SecondPressSevenTicksLater", false, {tick(10), kUpS, kDownS, kUpS, tick(7), kDownS, kEscS}, 1003},
        ClickCase{"SecondPressEightTicksLater", false, {tick(10), kUpS, kDownS, kUpS, tick(8), kDownS, kEscS}, 27},
        ClickCase{"HoldingDoesNotClick", false, {tick(10), kUpS, kDownS, tick(3), tick(3), kEscS}, 27},
        ClickCase{"HeldSinceBeforeTheStart", true, {tick(3), tick(3), kEscS}, 27},
        ClickCase{"ReleasedAndPressedSoonAfterTheStart", true, {tick(1), kUpS, kDownS, kEscS}, 1003},
        ClickCase{"FirstPressWithinSevenTicksOfTheStart", false, {tick(7), kDownS, kEscS}, 1003},
        ClickCase{"FirstPressEightTicksAfterTheStart", false, {tick(8), kDownS, kUpS, kEscS}, 27},
        // The tick word wraps every hour and passes 8000h half-way: times
        // are ordered by their distance, not by their values.
        ClickCase{"HeldSinceTheProgramStartedLateInTheHour", true, {tick(3), tick(3), kEscS}, 27, 0x9000},
        ClickCase{"DoubleClickAfterWaitingPast8000h",
                  false,
                  {tick(0x200), kUpS, kDownS, kUpS, tick(3), kDownS, kEscS},
                  1003,
                  0x7F00},
        ClickCase{
            "DoubleClickJustAfter8000h", false, {tick(0x10), kUpS, kDownS, kUpS, tick(2), kDownS, kEscS}, 1003, 0x7FF0},
        ClickCase{"DoubleClickAfterWaitingFortyMinutes",
                  false,
                  {tick(0xA000), kUpS, kDownS, kUpS, tick(3), kDownS, kEscS},
                  1003,
                  0x1000},
        ClickCase{
            "DoubleClickAcrossTheWrap", false, {tick(14), kUpS, kDownS, kUpS, tick(5), kDownS, kEscS}, 1003, 0xFFF0},
        ClickCase{"DoubleClickJustAfterTheWrap",
                  false,
                  {tick(0x11), kUpS, kDownS, kUpS, tick(2), kDownS, kEscS},
                  1003,
                  0xFFF0},
        ClickCase{
            "EightTicksApartAcrossTheWrap", false, {tick(12), kUpS, kDownS, kUpS, tick(8), kDownS, kEscS}, 27, 0xFFF0}),
    [](const auto& p) { return std::string(p.param.name); });

// The mouse cursor is hidden while the page is drawn, so it never leaves
// a corrupted cell behind, however the pointer is dragged over the list.
TEST_F(PickerTest, DraggingNeverCorruptsTheScreen) {
  t.s.MouseShowCursor();  // visible while the picker waits
  // The drag with the left button held passes over entries 1, 1, 2, 24 and 24: row 12, column 25
  // is 1 + 17 + 6 = 24. Moving on with no button down leaves the selection there, and the right
  // press ends the picker.
  t.h.mouseAt(6, 4, 1).mouseAt(6, 10, 1).mouseAt(7, 10, 1).ticks(2).mouseAt(12, 25, 1).mouseAt(12, 26, 1);
  t.h.mouseAt(12, 26, 0).mouseAt(20, 50, 0).mouseAt(21, 51, 2);
  EXPECT_EQ(pick(), 1001);
  EXPECT_EQ(selected, 24);
  // 0 is the visible state that MouseShowCursor() set up, so the picker's own hiding and showing
  // must balance.
  EXPECT_EQ(t.m().mouse()->visibility(), 0);
  // The pointer has to be off the screen before the page is read, or the cell beneath it would
  // differ.
  t.s.MouseHideCursor();
  EXPECT_EQ(page(), expectedPage(1, 24, 100));
}

TEST_F(PickerTest, WithoutAMouseOnlyKeysCount) {
  // A second machine without a mouse takes the place of the fixture's own; only the picker's
  // arguments come from the fixture.
  Toolkit quiet(screen_test::withAdapter(platform::Adapter::VgaColour, platform::MouseSetup::None));
  quiet.resetMouse();
  quiet.h.ticks(1).key(kDown).key(kEsc);
  quiet.h.run([&](platform::Machine&) {
    quiet.s.ListPicker(list, selected, top, last, code, kNormal, kHighlight, rows, columns, gap, windowRow, windowCol);
  });
  EXPECT_EQ(code, 27);
  EXPECT_EQ(selected, 2);
}

struct GeometryCase {
  platform::Adapter adapter;
  uint8_t columns, rows, dosMajor;
  uint8_t cellWidth, cellHeight;
};

class MouseGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MouseGeometry, FollowsTheTextMode) {
  const GeometryCase c = GetParam();
  platform::MachineConfig config = screen_test::withAdapter(c.adapter);
  config.dos.versionMajor = c.dosMajor;
  Toolkit t(config);
  t.m().video().setTextMode(c.columns, c.rows);
  // The text mode must be set by now, because the cell size is worked out from it.
  t.s.MouseCellInit();
  EXPECT_EQ(t.s.mouseCellWidth(), c.cellWidth);
  EXPECT_EQ(t.s.mouseCellHeight(), c.cellHeight);
}

using platform::Adapter;
// In these cases a cell is 7 high only with the colour VGA in 50 rows under DOS 10 or 20; DOS 5,
// 43 rows, the mono VGA and the EGA keep 8. The width doubles to 16 with 40 columns.
INSTANTIATE_TEST_SUITE_P(Modes, MouseGeometry,
                         ::testing::Values(GeometryCase{Adapter::VgaColour, 80, 25, 5, 8, 8},
                                           GeometryCase{Adapter::VgaColour, 40, 25, 5, 16, 8},
                                           GeometryCase{Adapter::VgaColour, 80, 50, 20, 8, 7},
                                           GeometryCase{Adapter::VgaColour, 80, 50, 10, 8, 7},
                                           GeometryCase{Adapter::VgaColour, 80, 50, 5, 8, 8},
                                           GeometryCase{Adapter::VgaColour, 80, 43, 20, 8, 8},
                                           GeometryCase{Adapter::EgaColour, 80, 43, 20, 8, 8},
                                           GeometryCase{Adapter::VgaMono, 80, 50, 20, 8, 8},
                                           GeometryCase{Adapter::VgaColour, 80, 25, 20, 8, 8}),
                         [](const auto& p) {
                           const GeometryCase& c = p.param;
                           return harness::adapterTestName(c.adapter) + "_" + std::to_string(c.columns) + "x" +
                                  std::to_string(c.rows) + "_dos" + std::to_string(c.dosMajor);
                         });

// The picker turns pointer pixels into cells with that geometry.
TEST(PickerPointer, UsesTheMouseGeometry) {
  struct Case {
    uint8_t columns, rows, dosMajor;
    int16_t x, y, row, column;
  };
  // Cells count from 1. In 40 columns, x 288 / 16 + 1 = 19. In 50 rows, y 72 gives row 72 / 7 + 1
  // = 11 with cells 7 high, but 72 / 8 + 1 = 10 with cells 8 high.
  for (const Case c :
       {Case{40, 25, 5, 288, 40, 6, 19}, Case{80, 50, 20, 96, 72, 11, 13}, Case{80, 50, 5, 96, 72, 10, 13}}) {
    platform::MachineConfig config;
    config.dos.versionMajor = c.dosMajor;
    Toolkit t(config);
    t.m().video().setTextMode(c.columns, c.rows);
    t.resetMouse();
    const auto list = makeList(10);
    int16_t selected = 1, top = 1, code = 0, row = 6, col = 4;
    // A right press reports its cell wherever it falls, so the test needs no entry under the
    // pointer.
    t.h.mouse(c.x, c.y, 2);
    t.h.run([&](platform::Machine&) { t.s.ListPicker(list, selected, top, 10, code, 0x4E, 0x64, 17, 5, 2, row, col); });
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.column);
  }
}

TEST_F(PickerTest, EmptyEntryOneDrawsNothing) {
  list = {"", ""};
  last = 0;
  // Row 8, column 8 would be on an entry if entries were 13 wide. With nothing to show, the press
  // counts as outside the entries and ends with 1000.
  t.h.key(kDown).mouseAt(8, 8, 1);
  EXPECT_EQ(pick(), 1000);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(page(), background);
}

TEST_F(PickerTest, EntriesOfOtherWidthsKeepTheGrid) {
  // The first entry keeps its 13 characters, and the others must fit that width: 20 characters are
  // cut to 13, and "AB" is filled up with blanks so that no pattern shows through.
  list[2] = "LONGER-THAN-THIRTEEN";
  list[3] = "AB";
  t.h.key(kEsc);
  pick();
  EXPECT_EQ(t.h.rowText(7).substr(3, 13), "LONGER-THAN-T");
  EXPECT_EQ(t.h.charAt(7, 17), background[6 * 160 + 32]);  // the gap stays untouched
  EXPECT_EQ(t.h.rowText(8).substr(3, 13), "AB           ");
}

// Arguments outside the preconditions: nothing is read past the array
// (the sanitizer build watches), nothing is written past the screen, and
// the selection stays on an entry of the array.
struct BadCase {
  const char* name;
  int listSize;
  int16_t selected, top, last, rows, columns, gap, windowRow, windowCol;
};

class PickerBadArguments : public PickerTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(PickerBadArguments, StayInsideTheArrayAndThePage) {
  const BadCase c = GetParam();
  list = makeList(c.listSize);
  selected = c.selected;
  top = c.top;
  last = c.last;
  rows = c.rows;
  columns = c.columns;
  gap = c.gap;
  windowRow = c.windowRow;
  windowCol = c.windowCol;
  // The video memory behind the visible page, up to 32 KB, copied before the run to show writes
  // past the screen's end.
  const auto beyond = t.videoBytes(4000, 0x8000 - 4000);
  t.h.key(kRight).key(kRight).key(kDown).key(kLeft).key(kUp).key(kRight);
  t.h.mouseAt(10, 40, 1).mouseAt(25, 80, 1).mouseAt(25, 80, 0).key(kEsc);
  const int16_t result = pick();
  // Which of the two comes back depends on the geometry: a press outside the case's entries ends
  // with 1000, otherwise the queued Esc is reached.
  EXPECT_TRUE(result == 27 || result == 1000) << result;
  EXPECT_GE(selected, 1);
  EXPECT_LE(selected, std::max(c.listSize, 1));
  EXPECT_GE(top, 1);
  EXPECT_EQ(t.videoBytes(4000, 0x8000 - 4000), beyond);
}

// Window row 20 with 17 rows would reach row 36 of 25, and a start at column 70 would run to
// column 82. The huge values overflow 16 bits as soon as two are added: 30000 + 30000 = 60000. A
// gap of -20 makes the step between columns 13 - 20 = -7, which puts the second column at -3.
INSTANTIATE_TEST_SUITE_P(Cases, PickerBadArguments,
                         ::testing::Values(BadCase{"TopBelowOne", 100, 1, 0, 100, 17, 5, 2, 6, 4},
                                           BadCase{"TopNegative", 100, 5, -40, 100, 17, 5, 2, 6, 4},
                                           BadCase{"SelectedPastTheLast", 100, 300, 1, 100, 17, 5, 2, 6, 4},
                                           BadCase{"SelectedBelowOne", 100, -7, 1, 100, 17, 5, 2, 6, 4},
                                           BadCase{"LastPastTheArray", 20, 1, 1, 500, 17, 5, 2, 6, 4},
                                           BadCase{"NegativeLast", 20, 1, 1, -3, 17, 5, 2, 6, 4},
                                           BadCase{"PageOffTheBottom", 100, 1, 1, 100, 17, 5, 2, 20, 4},
                                           BadCase{"PageOffTheRight", 100, 1, 1, 100, 17, 5, 2, 6, 70},
                                           BadCase{"PageOffTheTopLeft", 100, 1, 1, 100, 17, 5, 2, -10, -30},
                                           BadCase{"HugeGeometry", 100, 1, 1, 100, 30000, 30000, 30000, 30000, 30000},
                                           BadCase{"NoRowsNoColumns", 100, 1, 1, 100, 0, 0, 2, 6, 4},
                                           BadCase{"NegativeGap", 100, 1, 1, 100, 17, 5, -20, 6, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
