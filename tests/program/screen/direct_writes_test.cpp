/*
 * Checks the routines that write to video memory directly, by tracing their accesses and by
 * comparing the memory before and after. The trace tests cover the waits a CGA needs, where an
 * access during drawing shows as snow, and the width of each access. The other tests fill the
 * screen with a pattern, draw once and compare every byte, so a stray write outside the expected
 * cells is found as well.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "program/screen/screen_fixture.h"

namespace {

using platform::Adapter;
using platform::TraceEvent;
using screen_test::Toolkit;
using screen_test::withAdapter;

// Checks that every video access is preceded by the two-stage wait on the
// port: reads until bit 0 is 0, CLI, reads until bit 0 is 1, the one
// access (or the read and write of one cell copy), STI. Returns the first
// fault found, or "".
std::string checkRetraceWaits(const std::vector<TraceEvent>& events, uint16_t port) {
  using Kind = TraceEvent::Kind;
  // Both lambdas move the same i forward, so the checks below consume the trace strictly in order.
  size_t i = 0, accesses = 0;
  // Reads of the port until bit 0 has the wanted value, with interrupts as given.
  auto waitFor = [&](bool bit0, bool enabled) -> std::string {
    // Tells a wait that is missing altogether from one that stopped before the bit had the wanted
    // value.
    size_t reads = 0;
    for (; i < events.size() && events[i].kind == Kind::PortRead; ++i, ++reads) {
      const TraceEvent& e = events[i];
      if (e.where != port) return "read of another port";
      if (e.interruptsEnabled != enabled) return "interrupt flag wrong while waiting";
      // The read that shows the wanted value belongs to the wait and is stepped over, so i stands
      // on the event after it.
      if (((e.value & 1) != 0) == bit0) {
        ++i;
        return "";
      }
    }
    return reads == 0 ? "no wait" : "wait ended early";
  };
  // Steps past the event even when it is of the wrong kind; the callers return at once in that
  // case. At the end of the trace it gives false without reading further.
  auto expect = [&](Kind kind) { return i < events.size() && events[i++].kind == kind; };
  while (i < events.size()) {
    // Made before anything is consumed, so a fault is reported with the event at which this
    // access's wait began.
    const std::string where = "access " + std::to_string(accesses) + " (event " + std::to_string(i) + "): ";
    // Waiting for drawing first means that the following change to 1 is the start of a retrace. A
    // single wait for 1 could end near the close of one, too late for the access.
    if (auto fault = waitFor(false, true); !fault.empty()) return where + fault + " (display drawing)";
    if (!expect(Kind::Cli)) return where + "no CLI after the display was seen drawing";
    // Interrupts must be off from here: a handler running between the last read and the access
    // could use up the retrace.
    if (auto fault = waitFor(true, false); !fault.empty()) return where + fault + " (retrace)";
    if (i == events.size() || (events[i].kind != Kind::VideoRead && events[i].kind != Kind::VideoWrite))
      return where + "no video access after the wait";
    if (events[i++].interruptsEnabled) return where + "access with interrupts on";
    // A cell copy reads and writes under the one wait.
    if (events[i - 1].kind == Kind::VideoRead && i < events.size() && events[i].kind == Kind::VideoWrite &&
        !events[i].interruptsEnabled)
      ++i;
    if (!expect(Kind::Sti)) return where + "no STI right after the access";
    ++accesses;
  }
  // A trace without any access is a fault too, or a routine that drew nothing would pass.
  return accesses == 0 ? "no access" : "";
}

// The drawing routines, each once, under a trace.
std::vector<TraceEvent> traceDrawing(Toolkit& t) {
  t.resetMouse();
  t.s.VideoInit();
  // The picker is told of 20 entries and starts at 1, so 21 elements cover the indexes 1 to 20.
  std::vector<std::string> list(21, "ENTRY.CMS    ");
  // Queued before the picker runs, so it ends with code 27 as soon as it asks for a key.
  t.h.key(harness::keys::kEsc);
  t.m().startTrace();
  t.s.PaintRect(2, 3, 4, 9, 0x1E);
  t.s.ClearRect(2, 3, 4, 9, 0x4E);
  t.s.ClearRect(5, 3, 5, 9, 255);
  t.s.PrintAtCursor("Hello", 0x07);
  t.s.PrintAtCursor("Hello", 255);
  // The cells go to 5000:0000 and come back from there, which traces reads of video memory as well
  // as writes.
  t.s.SaveRect(1, 1, 3, 4, 0x5000, 0);
  t.s.RestoreRect(1, 1, 3, 4, 0x5000, 0);
  int16_t sel = 1, top = 1, code = 0, row = 6, col = 4;
  t.h.run([&](platform::Machine&) { t.s.ListPicker(list, sel, top, 20, code, 0x4E, 0x64, 17, 5, 2, row, col); });
  EXPECT_EQ(code, 27);
  // The field editor's every kind of access: write, shift both ways, fill, read.
  std::string text = "abcd";
  int16_t length = 0, editCode = 0;
  // The keys wait in the queue before the editor starts, and Enter stands last so that it returns,
  // with code 13.
  t.h.key(0x5200)
      .text("x")
      .key(harness::keys::kDel)
      .key(0x2E00)
      .key(0x1300)
      .key(harness::keys::kEnd)
      .key(harness::keys::kEnter);
  t.h.run([&](platform::Machine&) { t.s.FieldEditor(text, length, editCode, 0, 0, 0x17, 0x70, 24, 17); });
  EXPECT_EQ(editCode, 13);
  auto events = t.m().stopTrace();
  // An STI left out after the last access would show here.
  EXPECT_TRUE(t.m().interruptsEnabled());
  return events;
}

class DrawingTrace : public ::testing::TestWithParam<Adapter> {};

TEST_P(DrawingTrace, WaitsForRetraceOnlyOnACga) {
  Toolkit t(withAdapter(GetParam()));
  const auto events = traceDrawing(t);
  if (GetParam() == Adapter::Cga) {
    // 3DAh is the status port of the CGA; bit 0 is 1 while memory can be accessed without
    // disturbing the picture.
    EXPECT_EQ(checkRetraceWaits(events, 0x3DA), "");
  } else {
    // On the other adapters the trace may hold nothing but video accesses: a port read, CLI or STI
    // would be an event of another kind and fail.
    for (const TraceEvent& e : events) {
      ASSERT_TRUE(e.kind == TraceEvent::Kind::VideoRead || e.kind == TraceEvent::Kind::VideoWrite)
          << static_cast<int>(e.kind) << " at " << e.where;
      ASSERT_TRUE(e.interruptsEnabled);
    }
    // The loop above would pass over an empty trace without a word.
    EXPECT_FALSE(events.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DrawingTrace,
                         ::testing::Values(Adapter::Cga, Adapter::Mda, Adapter::Hercules, Adapter::EgaColour,
                                           Adapter::VgaColour, Adapter::McgaColour),
                         [](const auto& p) { return harness::adapterTestName(p.param); });

// Whole cells are changed in one 16-bit access, attributes alone in one byte.
TEST(DirectWrites, AccessWidths) {
  Toolkit t;
  t.s.VideoInit();
  t.m().startTrace();
  t.s.PaintRect(1, 1, 1, 2, 0x1E);
  t.s.ClearRect(1, 1, 1, 2, 0x1E);
  t.s.ClearRect(1, 1, 1, 2, 255);
  const auto events = t.m().stopTrace();
  ASSERT_EQ(events.size(), 6u);
  const uint32_t base = 0xB8000;
  // Painting two cells writes their attribute bytes, at the odd addresses 1 and 3. Clearing with
  // an attribute writes whole words at 0 and 2, and clearing with 255 writes the character bytes
  // alone at the same places.
  const std::vector<std::pair<uint32_t, bool>> expected{{base + 1, false}, {base + 3, false}, {base, true},
                                                        {base + 2, true},  {base, false},     {base + 2, false}};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, TraceEvent::Kind::VideoWrite);
    EXPECT_EQ(events[i].where, expected[i].first) << i;
    EXPECT_EQ(events[i].word, expected[i].second) << i;
  }
}

enum class Op { Paint, Clear };
struct RectCase {
  const char* name;
  Op op;
  int16_t row1, col1, row2, col2, attribute;
  int top, left, bottom, right;  // cells expected to change, inclusive; bottom < top: none
};

class Rectangles : public ::testing::TestWithParam<RectCase> {};

TEST_P(Rectangles, ChangeExactlyTheCellsOnTheScreen) {
  const RectCase c = GetParam();
  Toolkit t;
  // A known pattern in every cell makes a changed one stand out; on a blank screen, clearing would
  // not show.
  t.fillPattern();
  const auto before = t.videoBytes();
  if (c.op == Op::Paint)
    t.s.PaintRect(c.row1, c.col1, c.row2, c.col2, c.attribute);
  else
    t.s.ClearRect(c.row1, c.col1, c.row2, c.col2, c.attribute);
  const auto after = t.videoBytes();
  // The low byte alone counts: 1234h paints 34h, and -1 becomes FFh, which for ClearRect means
  // keeping the attributes.
  const auto attr = static_cast<uint8_t>(c.attribute & 0xFF);
  for (uint32_t i = 0; i < before.size(); i += 2) {
    // A row takes 160 bytes, two to a cell: i = 322 gives row 322 / 160 + 1 = 3 and column 2 / 2 +
    // 1 = 2.
    const int row = static_cast<int>(i / 160) + 1, col = static_cast<int>(i % 160) / 2 + 1;
    // 4000 bytes are the 25 rows of page 0; whatever lies behind them must stay unchanged.
    const bool inside = i < 4000 && row >= c.top && row <= c.bottom && col >= c.left && col <= c.right;
    uint8_t ch = before[i], at = before[i + 1];
    if (inside && c.op == Op::Paint) at = attr;
    if (inside && c.op == Op::Clear) {
      ch = ' ';
      // For ClearRect, FFh blanks the character and leaves the attribute as it was.
      if (attr != 0xFF) at = attr;
    }
    ASSERT_EQ(after[i], ch) << "character at " << row << "," << col;
    ASSERT_EQ(after[i + 1], at) << "attribute at " << row << "," << col;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rectangles,
    ::testing::Values(RectCase{"PaintKeepsCharacters", Op::Paint, 6, 2, 22, 77, 0x4E, 6, 2, 22, 77},
                      RectCase{"PaintLowByteOnly", Op::Paint, 3, 3, 3, 3, 0x1234, 3, 3, 3, 3},
                      RectCase{"ClearWithAttribute", Op::Clear, 11, 23, 16, 50, 0x1F, 11, 23, 16, 50},
                      RectCase{"ClearZeroAttribute", Op::Clear, 1, 1, 1, 80, 0, 1, 1, 1, 80},
                      RectCase{"ClearKeepsAttributes", Op::Clear, 11, 23, 16, 50, 255, 11, 23, 16, 50},
                      RectCase{"ClearMinusOneKeepsAttributes", Op::Clear, 2, 2, 3, 3, -1, 2, 2, 3, 3},
                      RectCase{"WholeScreen", Op::Clear, 1, 1, 25, 80, 0x07, 1, 1, 25, 80},
                      RectCase{"ReversedRowsDrawNothing", Op::Clear, 9, 2, 8, 5, 0x07, 1, 1, 0, 0},
                      RectCase{"ReversedColumnsDrawNothing", Op::Paint, 8, 5, 9, 2, 0x07, 1, 1, 0, 0},
                      RectCase{"OffTheBottomRightIsClipped", Op::Clear, 24, 75, 30, 200, 0x07, 24, 75, 25, 80},
                      RectCase{"OffTheTopLeftIsClipped", Op::Paint, -3, -10, 2, 2, 0x70, 1, 1, 2, 2},
                      RectCase{"WhollyOffTheScreen", Op::Paint, 26, 1, 40, 80, 0x70, 1, 1, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// PaintRect and ClearRect address page 0; PrintAtCursor the active page.
TEST(DirectWrites, PagesAddressed) {
  Toolkit t;
  t.m().memory().write8(0x40, 0x62, 1);  // page 1 active
  t.s.PaintRect(1, 1, 1, 1, 0x1E);
  t.s.ClearRect(1, 2, 1, 2, 0x2F);
  EXPECT_EQ(t.m().memory().peek(0xB8001), 0x1E);
  // The character is the low byte and the attribute the high one: a blank, 20h, under 2Fh.
  EXPECT_EQ(t.m().memory().peek16(0xB8002), 0x2F20);
  // BIOS function 02h of interrupt 10h sets the cursor, with the page in BH and the row and column
  // in DH and DL counted from 0.
  platform::Regs r;
  r.ax = 0x0200;
  r.bx = 0x0100;
  r.dx = 0x0102;  // page 1, row 2, column 3
  t.m().interrupt(0x10, r);
  t.s.PrintAtCursor("Q", 0x4E);
  // Page 1 begins 4096 bytes on; one row of 160 bytes and two cells of 2 lead to row 2, column 3.
  // 51h is the letter Q.
  EXPECT_EQ(t.m().memory().peek16(0xB8000 + 4096 + 160 + 4), 0x4E51);
}

struct PrintCase {
  const char* name;
  uint8_t cursorRow, cursorCol;  // 0-based
  std::string text;
  int16_t attribute;
  std::vector<std::pair<int, int>> cells;  // 1-based cells that get the text, in order
};

class PrintAtCursor : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintAtCursor, WritesFromTheCursorAndLeavesItThere) {
  const PrintCase c = GetParam();
  Toolkit t;
  t.resetMouse();
  t.fillPattern();
  platform::Regs r;
  r.ax = 0x0200;
  r.dx = static_cast<uint16_t>(c.cursorRow << 8 | c.cursorCol);
  t.m().interrupt(0x10, r);
  // Taken after the cursor is set and just before printing, so the differences come from
  // PrintAtCursor alone.
  const auto before = t.videoBytes();
  const int visibility = t.m().mouse()->visibility();
  t.s.PrintAtCursor(c.text, c.attribute);
  auto expected = before;
  // Goes by the cells, not by the text, which may be longer: in the last case six characters are
  // printed and two fit before the screen ends.
  for (size_t i = 0; i < c.cells.size(); ++i) {
    // Cell 2,1 lies at 1 * 160 + 0 = 160, directly behind cell 1,80 at 158, which is how text runs
    // on into the next row.
    const size_t at = static_cast<size_t>((c.cells[i].first - 1) * 160 + (c.cells[i].second - 1) * 2);
    expected[at] = static_cast<uint8_t>(c.text[i]);
    if ((c.attribute & 0xFF) != 0xFF) expected[at + 1] = static_cast<uint8_t>(c.attribute);
  }
  // Compares the whole of the video memory, so a write anywhere beyond the listed cells fails.
  EXPECT_EQ(t.videoBytes(), expected);
  EXPECT_EQ(t.m().video().cursorRow(), c.cursorRow);
  EXPECT_EQ(t.m().video().cursorColumn(), c.cursorCol);
  EXPECT_EQ(t.m().mouse()->visibility(), visibility);  // hide and show paired
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintAtCursor,
    ::testing::Values(PrintCase{"Text", 4, 9, "Ab\x01", 0x1F, {{5, 10}, {5, 11}, {5, 12}}},
                      PrintCase{"Empty", 4, 9, "", 0x1F, {}},
                      PrintCase{"KeepsAttributes", 0, 0, "xy", 255, {{1, 1}, {1, 2}}},
                      PrintCase{"RunsIntoTheNextRow", 0, 78, "ABC", 0x07, {{1, 79}, {1, 80}, {2, 1}}},
                      PrintCase{"StopsAtTheEndOfTheScreen", 24, 78, "ABCDEF", 0x07, {{25, 79}, {25, 80}}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
