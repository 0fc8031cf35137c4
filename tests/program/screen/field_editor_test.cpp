#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/screen/screen_fixture.h"

namespace {

using namespace harness::keys;
using platform::Adapter;
using screen_test::Toolkit;
using screen_test::withAdapter;

constexpr uint16_t kAltC = 0x2E00, kAltR = 0x1300, kF1 = 0x3B00, kShiftTab = 0x0F00;
constexpr uint16_t kOvertypeShape = 0x0607, kInsertShape = 0x0307;  // the shapes a colour adapter starts with
constexpr uint8_t kDone = 0x17, kEdit = 0x70;
constexpr int kRow = 24, kColumn = 17;

uint16_t ctrl(char letter) { return static_cast<uint16_t>(letter - 'a' + 1); }

// One call of the editor on a field at row 24, column 17, the screen
// around it patterned so that stray writes show.
struct Field {
  explicit Field(platform::MachineConfig config = {}) : t(config) { t.fillPattern(); }

  void shape(uint16_t lines) {
    platform::Regs r;
    r.ax = 0x0100;
    r.cx = lines;
    t.m().interrupt(0x10, r);
  }
  int16_t edit(const std::vector<uint16_t>& keys, int16_t mode = 0, int16_t column = kColumn) {
    for (uint16_t k : keys) t.h.key(k);
    code = mode;
    t.h.run([&](platform::Machine&) {
      t.s.FieldEditor(text, length, code, numericOnly, upperCase, kDone, kEdit, kRow, column);
    });
    return code;
  }
  // The cursor's cell in the field, 1 for its first cell.
  int cursor() { return t.m().video().cursorColumn() + 2 - kColumn; }
  std::string cells(int count) { return t.h.rowText(kRow).substr(kColumn - 1, static_cast<size_t>(count)); }

  Toolkit t;
  std::string text;
  int16_t length = -1, code = 0;
  int16_t numericOnly = 0, upperCase = 0;
};

struct EditCase {
  const char* name;
  std::string start;
  bool insert;
  int16_t numericOnly, upperCase;
  std::vector<uint16_t> keys;
  std::string text;
  int16_t length;
  int cursor;
  int16_t code;
};

class Edits : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edits, GiveTextLengthCursorAndCode) {
  const EditCase& c = GetParam();
  Field f;
  f.shape(c.insert ? kInsertShape : kOvertypeShape);
  f.text = c.start;
  f.numericOnly = c.numericOnly;
  f.upperCase = c.upperCase;
  EXPECT_EQ(f.edit(c.keys), c.code);
  EXPECT_EQ(f.text, c.text);
  EXPECT_EQ(f.length, c.length);
  EXPECT_EQ(f.cursor(), c.cursor);
  EXPECT_EQ(f.cells(static_cast<int>(c.text.size())), c.text);  // the screen holds what came back
}

const std::string kPath = "C:\\MUSIC" + std::string(40, ' ');

INSTANTIATE_TEST_SUITE_P(
    Keys, Edits,
    ::testing::Values(
        // Typing on the last cell stores the character and ends with its code.
        EditCase{"OvertypeToTheEnd", "   ", false, 0, 0, {'a', 'b', 'c'}, "abc", 3, 3, 'c'},
        EditCase{"OvertypeStopsBeforeTheLastCell", "   ", false, 0, 0, {'a', 'b', kEnter}, "ab ", 2, 3, 13},
        EditCase{"InsertLosesTheLastCell", "abc", true, 0, 0, {'x', kEnter}, "xab", 3, 2, 13},
        EditCase{"InsOvertypesAfterInsert", "abc", true, 0, 0, {kIns, 'x', kEnter}, "xbc", 3, 2, 13},
        EditCase{"InsertOnTheLastCell", "abc", true, 0, 0, {kEnd, 'x'}, "abx", 3, 3, 'x'},
        EditCase{"DelOnTheFirstCell", "abc", false, 0, 0, {kDel, kEnter}, "bc ", 2, 1, 13},
        EditCase{"DelOnTheLastCell", "abc", false, 0, 0, {kRight, kRight, kDel, kEnter}, "ab ", 2, 3, 13},
        EditCase{"BackspaceDeletesLeft", "abc", false, 0, 0, {kRight, kBackspace, kEnter}, "bc ", 2, 1, 13},
        EditCase{"BackspaceOnTheFirstCell", "abc", false, 0, 0, {kBackspace}, "abc", 3, 1, 8},
        EditCase{"EndAfterTheLastCharacter", "ab ", false, 0, 0, {kEnd, kEnter}, "ab ", 2, 3, 13},
        EditCase{"EndOnAFullField", "abc", false, 0, 0, {kEnd, kEnter}, "abc", 3, 3, 13},
        EditCase{"EndOnABlankField", "   ", false, 0, 0, {kRight, kEnd, kEnter}, "   ", 0, 1, 13},
        EditCase{"EndOverInnerBlanks", "a b   ", false, 0, 0, {kEnd, kEnter}, "a b   ", 3, 4, 13},
        EditCase{"HomeAfterEnd", "abc", false, 0, 0, {kEnd, kHome, kEnter}, "abc", 3, 1, 13},
        EditCase{"AltCClears", "abc", false, 0, 0, {kRight, kAltC, kEnter}, "   ", 0, 1, 13},
        EditCase{
            "AltRRestoresAndKeepsTheCursor", "abc", false, 0, 0, {kAltC, 'x', 'y', kAltR, kEnter}, "abc", 3, 3, 13},
        EditCase{"LeftOnTheFirstCell", "abc", false, 0, 0, {kLeft}, "abc", 3, 1, -75},
        EditCase{"RightOnTheLastCell", "abc", false, 0, 0, {kRight, kRight, kRight}, "abc", 3, 3, -77},
        EditCase{"LeftAndRightInside", "abc", false, 0, 0, {kRight, kRight, kLeft, 'x', kEnter}, "axc", 3, 3, 13},
        EditCase{"ExtendedKeysEndIt", "abc", false, 0, 0, {kRight, kF1}, "abc", 3, 2, -59},
        EditCase{"UpEndsIt", "abc", false, 0, 0, {kUp}, "abc", 3, 1, -72},
        EditCase{"ShiftTabEndsIt", "abc", false, 0, 0, {kShiftTab}, "abc", 3, 1, -15},
        EditCase{"CtrlBreak", "abc", false, 0, 0, {kCtrlBreak}, "abc", 3, 1, 0},
        EditCase{"ControlKeys", "abc", false, 0, 0, {kTab}, "abc", 3, 1, 9},
        EditCase{"Esc", "abc", false, 0, 0, {'z', kEsc}, "zbc", 3, 2, 27},
        EditCase{"NumericOnlyFilters",
                 "        ",
                 false,
                 1,
                 0,
                 {'x', '-', '+', '.', 'E', 'e', '7', 'a', kEnter},
                 "-+.Ee7  ",
                 6,
                 7,
                 13},
        EditCase{"CapitalsShownAndTyped", "abc", false, 0, 1, {kRight, kRight, 'q'}, "ABQ", 3, 3, 'Q'},
        EditCase{"CapitalsRestored", "ab1", false, 0, 1, {kAltC, kAltR, kEnter}, "AB1", 3, 1, 13},
        EditCase{"PathWithTrailingBlanks", kPath, false, 0, 0, {kEnter}, kPath, 8, 1, 13}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FieldEditor, ColoursWhileEditingAndAfter) {
  Field f;
  f.text = "abc";
  const auto before = f.t.videoBytes(0, 4000);
  const uint8_t next = f.t.h.attributeAt(kRow, kColumn + 3);
  f.t.h.then([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.t.h.attributeAt(kRow, kColumn + i), kEdit);
    EXPECT_EQ(f.t.h.attributeAt(kRow, kColumn + 3), next);
  });
  f.edit({kEnter});
  auto after = f.t.videoBytes(0, 4000);
  for (int i = 0; i < 3; ++i) {
    const auto at = static_cast<size_t>((kRow - 1) * 160 + (kColumn - 1 + i) * 2);
    EXPECT_EQ(after[at], static_cast<uint8_t>("abc"[i]));
    EXPECT_EQ(after[at + 1], kDone);
    after[at] = before[at];
    after[at + 1] = before[at + 1];
  }
  EXPECT_EQ(after, before);  // nothing outside the field
}

// The cursor shows the mode while editing; the shape found at the start
// comes back on return.
TEST(FieldEditor, CursorShapesPerAdapter) {
  struct Case {
    Adapter adapter;
    uint16_t start, insert, overtype;
  };
  for (const Case& c : {Case{Adapter::Mda, 0x0B0C, 0x060D, 0x0C0D}, Case{Adapter::Hercules, 0x0B0C, 0x060D, 0x0C0D},
                        Case{Adapter::VgaColour, 0x0607, 0x0307, 0x0607}, Case{Adapter::Cga, 0x0607, 0x0307, 0x0607}}) {
    Field f(withAdapter(c.adapter));
    f.shape(c.start);  // 1 line apart: overtype
    f.text = "abc";
    std::vector<uint16_t> seen;
    const auto look = [&] {
      seen.push_back(static_cast<uint16_t>(f.t.m().video().cursorStartLine() << 8 | f.t.m().video().cursorEndLine()));
    };
    f.t.h.then(look).key(kIns).then(look).key(kEnter);
    f.edit({});
    EXPECT_EQ(seen, (std::vector<uint16_t>{c.overtype, c.insert})) << static_cast<int>(c.adapter);
    EXPECT_EQ(f.t.m().video().cursorStartLine() << 8 | f.t.m().video().cursorEndLine(), c.start);
    EXPECT_EQ(f.t.m().video().cursorRow(), kRow - 1);
  }
}

// After F1 a resume goes on at the cursor, in the mode the user left, with
// the characters as the screen holds them; the help window in between
// saved and restored the screen.
TEST(FieldEditor, ResumeGoesOnWhereTheEditStopped) {
  Field f;
  f.shape(kOvertypeShape);
  f.text = "abcdef";
  ASSERT_EQ(f.edit({kRight, kRight, kIns, kF1}), -59);
  EXPECT_EQ(f.t.h.attributeAt(kRow, kColumn), kDone);
  const auto saved = f.t.videoBytes(0, 4000);
  f.t.h.pokeCell(kRow, kColumn + 2, '#', 0x1E);  // the help window over the field
  f.t.m().memory().writeBlock(f.t.m().video().videoSegment(), 0, saved.data(), 4000);
  f.t.h.then([&] { EXPECT_EQ(f.t.h.attributeAt(kRow, kColumn + 5), kEdit); });
  EXPECT_EQ(f.edit({'x', kEnter}, 1), 13);
  EXPECT_EQ(f.text, "abxcde");
  EXPECT_EQ(f.cursor(), 4);
}

// A resume takes the characters from the screen, not from the text; a
// fresh start shows the text anew.
TEST(FieldEditor, ResumeCodes) {
  struct Case {
    int16_t mode, column;
    int cursor;
    std::string text;
  };
  for (const Case& c : {Case{1, kColumn, 3, "abcd"}, Case{2, 200, 4, "abcd"}, Case{2, 1, 1, "abcd"},
                        Case{2, kColumn + 1, 2, "abcd"}, Case{0x0101, kColumn, 3, "abcd"} /* the low byte counts */,
                        Case{13, kColumn, 1, "wxyz"}, Case{0, kColumn, 1, "wxyz"}}) {
    Field f;
    f.text = "abcd";
    ASSERT_EQ(f.edit({kRight, kRight, ctrl('b')}), 2);  // stopped on the third cell
    f.text = "wxyz";
    EXPECT_EQ(f.edit({kEsc}, c.mode, c.column), 27);
    EXPECT_EQ(f.text, c.text) << c.mode << " " << c.column;
    EXPECT_EQ(f.cursor(), c.cursor) << c.mode << " " << c.column;
  }
}

TEST(FieldEditor, ResumeBeforeAnyFieldStartsAfresh) {
  Field f;
  f.text = "abc";
  EXPECT_EQ(f.edit({'x', kEnter}, 1), 13);
  EXPECT_EQ(f.text, "xbc");
}

// An empty text ends the call at once: nothing written, the cursor shape
// as found.
TEST(FieldEditor, EmptyTextReturnsAtOnce) {
  Field f;
  f.shape(0x0307);
  const auto before = f.t.videoBytes(0, 4000);
  f.text = "";
  f.length = 77;
  EXPECT_EQ(f.edit({}, 5), 5);
  EXPECT_EQ(f.length, 77);
  EXPECT_EQ(f.t.videoBytes(0, 4000), before);
  EXPECT_EQ(f.t.m().video().cursorStartLine(), 3);
}

// A field that runs past the end of its row is cut at the row's end; a
// resume with a text of another length keeps that text's length.
TEST(FieldEditor, StaysOnItsRowAndInsideTheText) {
  Field f;
  f.shape(kOvertypeShape);
  f.text = std::string(48, 'a');
  const auto before = f.t.videoBytes(0, 4000);
  EXPECT_EQ(f.edit({kEnd, 'z'}, 0, 75), 'z');  // cells 75 to 80
  EXPECT_EQ(f.text, "aaaaaz" + std::string(42, 'a'));
  EXPECT_EQ(f.length, 6);
  const auto after = f.t.videoBytes(0, 4000);
  EXPECT_TRUE(std::equal(after.begin() + 24 * 160, after.end(), before.begin() + 24 * 160));  // row 25

  f.text = "q";
  EXPECT_EQ(f.edit({kEnter}, 1), 13);
  EXPECT_EQ(f.text, "a");
  f.text = "";
  EXPECT_EQ(f.edit({kEnter}, 1), 13);
  EXPECT_EQ(f.text, "");
}

}  // namespace
