// Saving a rectangle of the active page into a far buffer and putting it
// back: the cells row by row, each as character then attribute.
#include "program/screen/screen.h"
#include "program/screen/video_cells.h"

namespace screen {

// Off-screen corners are clipped (the buffer then holds the clipped
// rectangle); reversed corners copy nothing.
void Screen::SaveRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, uint16_t bufferSegment,
                      uint16_t bufferOffset) {
  CopyRect({row1, col1, row2, col2}, {bufferSegment, bufferOffset}, RectCopy::ScreenToBuffer);
}

void Screen::RestoreRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, uint16_t bufferSegment,
                         uint16_t bufferOffset) {
  CopyRect({row1, col1, row2, col2}, {bufferSegment, bufferOffset}, RectCopy::BufferToScreen);
}

// The walk both share: row by row, each row's cells in one run between the
// active page and the next bytes of the buffer, the mouse cursor hidden.
void Screen::CopyRect(CellRect corners, VideoPlace buffer, RectCopy direction) {
  EnsureVideo();
  MouseHideCursor();
  const VideoPage page = ActivePage();
  const CellRect rect = clipToPage(corners, page);
  for (int row = rect.row1; row <= rect.row2; ++row) {
    const VideoPlace screen = page.cell(row, rect.col1);
    const bool save = direction == RectCopy::ScreenToBuffer;
    VideoCopyCells(machine_, save ? screen : buffer, save ? buffer : screen, rect.width(), CopyDirection::Ascending,
                   snowPort_);
    buffer = buffer.advancedBy(2 * rect.width());
  }
  MouseShowCursor();
}

}  // namespace screen
