// The mouse driver behind INT 33h, or nothing when there is none: every
// request turns into nothing without a driver that answered the reset.
#include "program/screen/screen.h"

namespace screen {

namespace {
constexpr uint16_t kMouseVectorSegmentWord = 4 * 0x33 + 2;  // 0000:00CEh
}

void Screen::MouseReset(int16_t& result) {
  uint16_t value = 0;
  if (machine_.memory().read16(0, kMouseVectorSegmentWord) != 0) {
    platform::Regs r;
    r.ax = 0x0000;
    Int(0x33, r);
    value = r.ax;  // FFFFh from a driver; a handler that does not answer leaves 0
  }
  result = static_cast<int16_t>(value);
  mousePresent_ = static_cast<uint8_t>(value & 0xFF);
}

void Screen::MouseHideCursor() {
  if (mousePresent_ == 0) return;
  platform::Regs r;
  r.ax = 0x0002;
  Int(0x33, r);
}

void Screen::MouseShowCursor() {
  if (mousePresent_ == 0) return;
  platform::Regs r;
  r.ax = 0x0001;
  Int(0x33, r);
}

void Screen::MouseReadState(int16_t& x, int16_t& y, int16_t& buttons) {
  x = y = buttons = 0;
  if (mousePresent_ == 0) return;
  platform::Regs r;
  r.ax = 0x0003;
  Int(0x33, r);
  x = static_cast<int16_t>(r.cx);
  y = static_cast<int16_t>(r.dx);
  buttons = static_cast<int16_t>(r.bx & 7);
  const bool held = (buttons & 1) != 0;
  leftPressBegan_ = held && !leftHeld_;
  leftHeld_ = held;
}

}  // namespace screen
