// The list picker: a page of equal-width entries laid out column by
// column, a highlight moved by the cursor keys and the mouse, and an exit
// code for anything else. Also the mouse geometry of the text screen.
#include <algorithm>

#include "platform/bios/data_area.h"
#include "platform/memory_map.h"
#include "program/screen/key_codes.h"
#include "program/screen/screen.h"
#include "program/screen/video_cells.h"

namespace screen {

namespace {

constexpr uint16_t kDoubleClickTicks = 8;  // presses at most 7 ticks apart
constexpr uint8_t kManyRows = 42;          // rows - 1 above this: a 43- or 50-line mode
constexpr uint8_t kDosSquareRows = 10;     // DOS major version from which rows are 7 pixels there

}  // namespace

struct Screen::PickerCall {
  explicit PickerCall(const std::vector<std::string>& list) : entries(list) {}
  const std::vector<std::string>& entries;
  int last = 0;  // last entry shown: lastIndex, never past the end of the array
  int selected = 1, top = 1;
  uint8_t normalAttr = 0, highlightAttr = 0;
  int rows = 1, columns = 1, width = 0, pitch = 0;
  int windowRow = 1, windowCol = 1;
  VideoPage page;
  uint16_t previousClick = 0, lastClick = 0;
  // A poll saw the left button not held alone at a later tick than the
  // last click: the next left press is a new click.
  bool leftUpSinceClick = false;
  bool doubleClick = false;

  int pageEntries() const { return rows * columns; }
  // The selection stays on an entry of the array: 1 to last (1 for an empty list).
  void select(int index) { selected = std::clamp(index, 1, std::max(last, 1)); }
  void scrollForward() {
    if (selected - top >= pageEntries()) top += rows;
  }
  void scrollBack() {
    if (selected < top) top -= rows;
  }
};

void Screen::MouseCellInit() {
  if (adapterCode_ == 0) VideoInit();
  platform::Regs r;
  r.ax = 0x0F00;
  Int(0x10, r);
  mouseCellWidth_ = r.ah() == 80 ? 8 : 16;
  mouseCellHeight_ = 8;
  const uint8_t rowsMinusOne = machine_.memory().read8(platform::kBiosDataSegment, platform::bda::kRowsMinusOne);
  if (videoSegment_ != platform::kMonoVideoSegment && adapterCode_ >= 4 && rowsMinusOne > kManyRows) {
    platform::Regs dos;
    dos.ax = 0x3000;
    Int(0x21, dos);
    if (dos.al() >= kDosSquareRows) mouseCellHeight_ = 7;
  }
}

// The low word of the BIOS tick count.
uint16_t Screen::TickCount() { return machine_.memory().read16(platform::kBiosDataSegment, platform::bda::kTickCount); }

// Arguments that break the picker's preconditions are brought into range
// here: top at least 1, rows and columns at least 1, the selection on an
// entry of the array, and nothing read past the array's end. Cells of the
// page that fall off the screen are not drawn.
void Screen::ListPicker(const std::vector<std::string>& entries, int16_t& selected, int16_t& top, int16_t lastIndex,
                        int16_t& exitCode, int16_t normalAttr, int16_t highlightAttr, int16_t rows, int16_t columns,
                        int16_t gap, int16_t& windowRow, int16_t& windowCol) {
  MouseCellInit();
  PickerCall call(entries);
  call.previousClick = call.lastClick = TickCount();  // the start counts as a click
  call.page = ActivePage();
  call.width = entries.size() > 1 ? static_cast<int>(std::min<size_t>(entries[1].size(), INT16_MAX)) : 0;
  call.pitch = call.width + gap;
  call.rows = std::max<int>(rows, 1);
  call.columns = std::max<int>(columns, 1);
  call.last = std::clamp<int>(lastIndex, 0, static_cast<int>(entries.size()) - 1);
  call.normalAttr = static_cast<uint8_t>(normalAttr & 0xFF);
  call.highlightAttr = static_cast<uint8_t>(highlightAttr & 0xFF);
  call.windowRow = windowRow;
  call.windowCol = windowCol;
  call.select(selected);
  call.top = (std::max<int>(top, 1) - 1) / call.rows * call.rows + 1;  // a column start

  std::optional<int16_t> code;
  if (DrawPickerPage(call)) code = kCodeDoubleClick;
  while (!code) {
    platform::Regs key;
    key.ax = 0x0100;
    Int(0x16, key);
    if (!key.zero()) {
      key.ax = 0x0000;
      Int(0x16, key);
      code = PickerKey(call, key.ax);
      continue;
    }
    if (mousePresent_ == 0) continue;
    int16_t x = 0, y = 0, buttons = 0;
    MouseReadState(x, y, buttons);
    const int row = y / mouseCellHeight_ + 1, column = x / mouseCellWidth_ + 1;
    if (buttons == 1) {
      code = PickerLeftPress(call, row, column);
    } else {
      if (TickCount() != call.lastClick) call.leftUpSinceClick = true;
      if (buttons == 2) code = kCodeRightButton;
      if (buttons == 4) code = kCodeMiddleButton;
    }
    if (code == kCodeClickOutside || code == kCodeRightButton || code == kCodeMiddleButton) {
      windowRow = static_cast<int16_t>(row);  // the pointer's cell
      windowCol = static_cast<int16_t>(column);
    }
  }
  exitCode = *code;
  selected = static_cast<int16_t>(call.selected);
  top = static_cast<int16_t>(call.top);
}

bool Screen::DrawPickerPage(PickerCall& c) {
  MouseHideCursor();
  const uint16_t blank = makeCell(' ', c.normalAttr);
  // Only the rows of the page that lie on the screen are walked.
  const int firstRow = std::max(0, 1 - c.windowRow), lastRow = std::min(c.rows - 1, c.page.rows - c.windowRow);
  for (int k = 0; k < c.columns; ++k) {
    const int start = c.windowCol + k * c.pitch;
    if (c.pitch > 0 && start > c.page.columns) break;
    const int first = std::max(start, 1), end = std::min(start + c.width - 1, c.page.columns);
    if (first > end) continue;  // off the screen
    for (int r = firstRow; r <= lastRow; ++r) {
      const int row = c.windowRow + r;
      const VideoPlace at = c.page.cell(row, first);
      const int count = end - first + 1;
      const int index = c.top + k * c.rows + r;
      if (index <= c.last) {
        std::string_view text = c.entries[index];
        const auto skip = static_cast<size_t>(first - start);
        text = skip < text.size() ? text.substr(skip) : std::string_view{};
        VideoWriteText(machine_, at, text, count, index == c.selected ? c.highlightAttr : c.normalAttr, snowPort_);
      } else {
        VideoFillCells(machine_, at, blank, count, snowPort_);
      }
    }
  }
  MouseShowCursor();
  return c.doubleClick;
}

std::optional<int16_t> Screen::PickerKey(PickerCall& c, uint16_t keyWord) {
  const auto character = static_cast<uint8_t>(keyWord & 0xFF);
  const auto scan = static_cast<uint8_t>(keyWord >> 8);
  if (character != 0) return static_cast<int16_t>(character);
  switch (scan) {
    case kScanDown:
      if (c.selected >= c.last) return std::nullopt;  // no move, no redraw
      c.select(c.selected + 1);
      c.scrollForward();
      break;
    case kScanUp:
      if (c.selected <= 1) return std::nullopt;
      c.select(c.selected - 1);
      c.scrollBack();
      break;
    case kScanLeft:
      if (c.selected > c.rows) {
        c.select(c.selected - c.rows);
        c.scrollBack();
      } else {
        c.select(1);
        c.top = 1;
      }
      break;
    case kScanRight:
      c.select(std::min(c.selected + c.rows, c.last));
      c.scrollForward();
      break;
    default: return CodeOfScan(scan);  // also 0 for Ctrl+Break's zero key word
  }
  if (DrawPickerPage(c)) return kCodeDoubleClick;
  return std::nullopt;
}

std::optional<int16_t> Screen::PickerLeftPress(PickerCall& c, int row, int column) {
  int hit = -1;  // entry column under the pointer; the gap cells belong to none
  if (row >= c.windowRow && row <= c.windowRow + c.rows - 1) {
    for (int k = 0; k < c.columns && hit < 0; ++k) {
      const int start = c.windowCol + k * c.pitch;
      if (c.pitch > 0 && start > column) break;
      if (column >= start && column <= start + c.width - 1) hit = k;
    }
  }
  if (hit < 0) return kCodeClickOutside;
  // A press is a new click only when the button was seen up at a later
  // tick than the last click (or the start); held since then, it is none.
  // The tick word wraps every hour, so times are never ordered by their
  // values: a release is later when its tick differs from the click's, and
  // two clicks are a double one when they lie at most 7 ticks apart.
  if (c.leftUpSinceClick) {
    c.leftUpSinceClick = false;
    c.previousClick = c.lastClick;
    c.lastClick = TickCount();
    if (static_cast<uint16_t>(c.lastClick - c.previousClick) < kDoubleClickTicks) c.doubleClick = true;
  }
  c.select(std::min(c.top + hit * c.rows + (row - c.windowRow), c.last));
  c.scrollForward();
  if (DrawPickerPage(c)) return kCodeDoubleClick;
  return std::nullopt;
}

}  // namespace screen
