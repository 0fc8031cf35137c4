#include "platform/mouse/driver.h"

#include <algorithm>
#include <climits>

#include "platform/machine.h"
#include "platform/bios/video.h"

namespace platform {

namespace {
constexpr uint16_t kButtons = 3;  // left, right and middle
constexpr uint16_t kButtonMask = 0x0007;
}  // namespace

std::unique_ptr<MouseDriver> installMouseDriver(Machine& machine, MouseSetup setup) {
  switch (setup) {
    case MouseSetup::Working: return std::make_unique<MouseDriver>(machine);
    case MouseSetup::None: machine.setVector(0x33, {0, 0}); return nullptr;
    case MouseSetup::Silent: machine.setVector(0x33, machine.addService([](Regs&) {})); return nullptr;
  }
  return nullptr;
}

// Functions are numbered by AX; those above 00FFh do not exist here.
const ServiceTable<MouseDriver> MouseDriver::kFunctions{
    {0x00, &MouseDriver::reset},
    {0x01, &MouseDriver::showCursor},
    {0x02, &MouseDriver::hideCursor},
    {0x03, &MouseDriver::readState},
};

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  machine_.setVector(0x33, machine_.addService([this](Regs& r) { service(r); }));
}

int16_t MouseDriver::cellWidth() const { return machine_.video().columns() == 40 ? 16 : 8; }
int16_t MouseDriver::cellHeight() const { return 8; }

void MouseDriver::setState(int16_t x, int16_t y, uint16_t buttons) {
  buttons_ = buttons & kButtonMask;
  moveTo(x, y);
}

void MouseDriver::moveTo(int16_t x, int16_t y) {
  const VideoBios& v = machine_.video();
  const int w = cellWidth(), h = cellHeight();
  const int col = std::clamp(x / w, 0, v.columns() - 1), row = std::clamp(y / h, 0, v.rows() - 1);
  const auto nx = static_cast<int16_t>(col * w), ny = static_cast<int16_t>(row * h);
  if (nx == x_ && ny == y_) return;
  undraw();
  x_ = nx;
  y_ = ny;
  if (counter_ == 0) draw();
}

void MouseDriver::service(Regs& r) {
  if (r.ax <= 0xFF) kFunctions.dispatch(*this, static_cast<uint8_t>(r.ax), r);
}

// 00h: AX = FFFFh (installed), BX = buttons; the pointer goes to the middle
// of the screen, hidden (counter -1).
void MouseDriver::reset(Regs& r) {
  undraw();
  counter_ = -1;
  const VideoBios& v = machine_.video();
  moveTo(static_cast<int16_t>(v.columns() * cellWidth() / 2), static_cast<int16_t>(v.rows() * cellHeight() / 2));
  r.ax = 0xFFFF;
  r.bx = kButtons;
}

// 01h: raises the counter, never above 0; drawn when it reaches 0.
void MouseDriver::showCursor(Regs&) {
  if (counter_ < 0 && ++counter_ == 0) draw();
}

// 02h: lowers the counter; the pointer goes when it leaves 0.
void MouseDriver::hideCursor(Regs&) {
  if (counter_ == 0) undraw();
  if (counter_ > INT_MIN) --counter_;
}

// 03h: BX = buttons, CX = x, DX = y.
void MouseDriver::readState(Regs& r) {
  r.bx = buttons_;
  r.cx = static_cast<uint16_t>(x_);
  r.dx = static_cast<uint16_t>(y_);
}

void MouseDriver::draw() {
  if (drawn_) return;
  const VideoBios& v = machine_.video();
  // Kept on the screen should the mode have changed since the last move.
  const auto col = static_cast<uint32_t>(std::clamp(x_ / cellWidth(), 0, v.columns() - 1));
  const auto row = static_cast<uint32_t>(std::clamp(y_ / cellHeight(), 0, v.rows() - 1));
  drawnAt_ = v.activePageAddress() + (row * v.columns() + col) * 2;
  Memory& m = machine_.memory();
  savedCell_ = m.peek16(drawnAt_);
  m.poke16(drawnAt_, static_cast<uint16_t>((savedCell_ & 0x77FF) ^ 0x7700));
  drawn_ = true;
}

void MouseDriver::undraw() {
  if (!drawn_) return;
  machine_.memory().poke16(drawnAt_, savedCell_);
  drawn_ = false;
}

}  // namespace platform
