#include "host/terminal/mouse_input.h"

#include <algorithm>

namespace host {

std::optional<MouseState> MouseTracker::apply(const MouseReport& report, int columns, int rows) {
  if (report.button < 0 || report.button >= 64) return std::nullopt;  // wheel and extra buttons
  MouseState next = state_;
  const bool onScreen = report.column >= 1 && report.column <= columns && report.row >= 1 && report.row <= rows;
  const bool release = report.release && !report.motion;
  // Motion into the margin takes the pointer to the nearest cell of the
  // screen's edge; a press there is no press on the screen.
  if (!onScreen && !release && !report.motion) return std::nullopt;
  if (onScreen || report.motion) {
    // 8 pixels a cell; a 40-column mode keeps the 640-pixel width.
    const int cellWidth = columns <= 40 ? 16 : 8;
    next.x = static_cast<int16_t>(cellWidth * (std::clamp(report.column, 1, columns) - 1));
    next.y = static_cast<int16_t>(8 * (std::clamp(report.row, 1, rows) - 1));
  }
  static constexpr uint16_t kBit[] = {0x1, 0x4, 0x2};  // left, middle, right
  if (!report.motion) {
    if (report.button == 3) {
      next.buttons = 0;  // the X10 form does not say which button went up
    } else if (report.release) {
      next.buttons = static_cast<uint16_t>(next.buttons & ~kBit[report.button]);
    } else {
      next.buttons = static_cast<uint16_t>(next.buttons | kBit[report.button]);
    }
  }
  state_ = next;
  return next;
}

}  // namespace host
