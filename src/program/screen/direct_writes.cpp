// Recolouring and blanking rectangles of page 0, and printing at the BIOS
// cursor of the active page.
#include "program/screen/screen.h"
#include "program/screen/video_cells.h"

namespace screen {

namespace {
constexpr uint8_t kKeepAttribute = 0xFF;
constexpr uint8_t kBlank = 0x20;
uint8_t lowByte(int16_t value) { return static_cast<uint8_t>(value & 0xFF); }
}  // namespace

// Rectangles are clipped to the screen; reversed corners draw nothing.
// Neither routine hides the mouse cursor: that is the caller's part.
void Screen::PaintRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute) {
  EnsureVideo();
  const VideoPage page = PageZero();
  const CellRect rect = clipToPage({row1, col1, row2, col2}, page);
  const uint8_t attr = lowByte(attribute);
  for (int row = rect.row1; row <= rect.row2; ++row)
    for (int col = rect.col1; col <= rect.col2; ++col)
      VideoWriteByte(machine_, page.cell(row, col).advancedBy(1), attr, snowPort_);
}

void Screen::ClearRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute) {
  EnsureVideo();
  const VideoPage page = PageZero();
  const CellRect rect = clipToPage({row1, col1, row2, col2}, page);
  const uint8_t attr = lowByte(attribute);
  for (int row = rect.row1; row <= rect.row2; ++row)
    for (int col = rect.col1; col <= rect.col2; ++col) {
      if (attr == kKeepAttribute)
        VideoWriteByte(machine_, page.cell(row, col), kBlank, snowPort_);
      else
        VideoWriteCell(machine_, page.cell(row, col), kBlank, attr, snowPort_);
    }
}

// The text runs on into the next row at the end of a row; it stops at the
// last cell of the screen. The cursor stays where it was.
void Screen::PrintAtCursor(const std::string& text, int16_t attribute) {
  EnsureVideo();
  MouseHideCursor();
  const VideoPage page = ActivePage();
  const platform::Regs r = ReadCursor(page);
  const int first = r.dh() * page.columns + r.dl();
  const int room = std::max(page.cellCount() - first, 0);
  const int count = std::min(static_cast<int>(text.size()), room);
  const uint8_t attr = lowByte(attribute);
  const VideoPlace start = page.cell(1, 1).advancedBy(r.dh() * page.stride() + 2 * r.dl());
  for (int i = 0; i < count; ++i) {
    const VideoPlace at = start.advancedBy(2 * i);
    const auto character = static_cast<uint8_t>(text[i]);
    if (attr == kKeepAttribute)
      VideoWriteByte(machine_, at, character, snowPort_);
    else
      VideoWriteCell(machine_, at, character, attr, snowPort_);
  }
  MouseShowCursor();
}

}  // namespace screen
