// Saving a rectangle of the active page into a far buffer and putting it
// back: the cells row by row, each as character then attribute.
#include "screen/screen.h"
#include "screen/video_cells.h"

namespace screen {

// Off-screen corners are clipped (the buffer then holds the clipped
// rectangle); reversed corners copy nothing.
void Screen::SaveRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, uint16_t bufferSegment,
                      uint16_t bufferOffset) {
  EnsureVideo();
  MouseHideCursor();
  const VideoPage page = ActivePage();
  const CellRect rect = clipToPage({row1, col1, row2, col2}, page);
  VideoPlace buffer{bufferSegment, bufferOffset};
  for (int row = rect.row1; row <= rect.row2; ++row) {
    VideoCopyCells(machine_, page.cell(row, rect.col1), buffer, rect.width(), CopyDirection::Ascending, snowPort_);
    buffer = buffer.advancedBy(2 * rect.width());
  }
  MouseShowCursor();
}

void Screen::RestoreRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, uint16_t bufferSegment,
                         uint16_t bufferOffset) {
  EnsureVideo();
  MouseHideCursor();
  const VideoPage page = ActivePage();
  const CellRect rect = clipToPage({row1, col1, row2, col2}, page);
  VideoPlace buffer{bufferSegment, bufferOffset};
  for (int row = rect.row1; row <= rect.row2; ++row) {
    VideoCopyCells(machine_, buffer, page.cell(row, rect.col1), rect.width(), CopyDirection::Ascending, snowPort_);
    buffer = buffer.advancedBy(2 * rect.width());
  }
  MouseShowCursor();
}

}  // namespace screen
