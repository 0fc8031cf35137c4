/*
 * Answers INT 33h and keeps a text cursor in video memory. setState feeds in position and buttons,
 * which function 03h reports to the program. The counter decides visibility: the cursor is drawn
 * at 0 and hidden below. draw saves the covered cell and undraw puts it back, so they must
 * alternate, which drawn_ enforces.
 */
#include "platform/mouse_driver.h"

#include "platform/machine.h"
#include "platform/video_bios.h"

namespace platform {

std::unique_ptr<MouseDriver> installMouseDriver(Machine& machine, MouseSetup setup) {
  switch (setup) {
    case MouseSetup::Working:
      return std::make_unique<MouseDriver>(machine);
    case MouseSetup::None:
      machine.setVector(0x33, {0, 0});
      return nullptr;
    case MouseSetup::Silent:
      machine.setVector(0x33, machine.addService([](Regs&) {}));
      return nullptr;
  }
  return nullptr;
}

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  machine_.setVector(0x33, machine_.addService([this](Regs& r) { service(r); }));
}

void MouseDriver::setState(int16_t x, int16_t y, uint16_t buttons) {
  buttons_ = buttons;
  // The buttons are already stored, so a click without movement still counts.
  if (x == x_ && y == y_) return;
  // Must come before draw, which returns early while drawn_ is set and has room for one saved
  // cell.
  undraw();
  x_ = x;
  y_ = y;
  if (counter_ == 0) draw();
}

void MouseDriver::service(Regs& r) {
  // TODO(core): centring on reset, 40-column geometry, range clamping.
  switch (r.ax) {
    case 0x0000:
      undraw();
      counter_ = -1;
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x0001:
      if (counter_ < 0 && ++counter_ == 0) draw();
      break;
    case 0x0002:
      // Hides nest: two of them from 0 give -2, and two shows are needed before the cursor
      // returns.
      if (counter_-- == 0) undraw();
      break;
    case 0x0003:
      r.bx = buttons_;
      r.cx = static_cast<uint16_t>(x_);
      r.dx = static_cast<uint16_t>(y_);
      break;
    default:
      break;
  }
}

void MouseDriver::draw() {
  if (drawn_) return;
  const VideoBios& v = machine_.video();
  const uint32_t cellWidth = v.columns() == 40 ? 16 : 8;
  const uint32_t col = static_cast<uint32_t>(x_) / cellWidth, row = static_cast<uint32_t>(y_) / 8;
  // At 80 columns, x 16 and y 8 give column 2, row 1: (80 + 2) * 2 = 164 bytes into the page.
  drawnAt_ = v.activePageAddress() + (row * v.columns() + col) * 2;
  Memory& m = machine_.memory();
  savedCell_ = m.peek16(drawnAt_);
  // Keeps the character and inverts the colour bits: 0720h becomes 7020h.
  m.poke16(drawnAt_, static_cast<uint16_t>((savedCell_ & 0x77FF) ^ 0x7700));
  drawn_ = true;
}

void MouseDriver::undraw() {
  if (!drawn_) return;
  machine_.memory().poke16(drawnAt_, savedCell_);
  drawn_ = false;
}

}  // namespace platform
