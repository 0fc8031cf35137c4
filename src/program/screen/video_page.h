#pragma once
// The display pages of video memory as the BIOS reports them, and the
// cells a rectangle covers on a page. The screen toolkit and the player's
// console services both find the active page here.
#include <algorithm>
#include <cstdint>

#include "platform/machine.h"

namespace screen {

// One place in memory: a video cell or byte, or a far buffer.
struct VideoPlace {
  uint16_t segment = 0;
  uint16_t offset = 0;
  VideoPlace advancedBy(int bytes) const { return {segment, static_cast<uint16_t>(offset + bytes)}; }
};

// A display page as the BIOS reports it at the moment of the call.
struct VideoPage {
  uint8_t number = 0;
  uint16_t segment = 0;  // paragraph of the page's first cell
  int columns = 80;
  int rows = 25;

  int stride() const { return 2 * columns; }
  int cellCount() const { return rows * columns; }
  // Cell (row, column), both 1-based.
  VideoPlace cell(int row, int column) const {
    return {segment, static_cast<uint16_t>((row - 1) * stride() + 2 * (column - 1))};
  }
};

// A rectangle of cells, corners inclusive, 1-based.
struct CellRect {
  int row1 = 1, col1 = 1, row2 = 0, col2 = 0;
  bool empty() const { return row2 < row1 || col2 < col1; }
  int width() const { return empty() ? 0 : col2 - col1 + 1; }
};

// The part of a rectangle that lies on the page. Corners off the screen
// are clipped to it; reversed corners leave an empty rectangle, so the
// routines that walk it touch no cell at all.
inline CellRect clipToPage(CellRect r, const VideoPage& page) {
  r.row1 = std::max(r.row1, 1);
  r.col1 = std::max(r.col1, 1);
  r.row2 = std::min(r.row2, page.rows);
  r.col2 = std::min(r.col2, page.columns);
  return r;
}

// The text buffer's paragraph that the CRT controller's port in the BIOS
// data implies: B000h for a monochrome controller (3B4h), else B800h.
uint16_t VideoSegmentOfCrtc(const platform::Memory& memory);

// The active page now: its number and the columns from INT 10h function
// 0Fh, its start from the page size word, its rows from the row count
// byte, where 0 (as BIOSes before the EGA leave it) means 25 rows.
VideoPage ReadActivePage(platform::Machine& machine, uint16_t videoSegment);

}  // namespace screen
