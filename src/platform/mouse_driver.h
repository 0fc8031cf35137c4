#pragma once
// The mouse driver (INT 33h 00h to 03h) with its visibility counter and a
// software text cursor drawn into video memory while visible.
#include <cstdint>
#include <memory>

#include "platform/machine_config.h"
#include "platform/regs.h"

namespace platform {

class Machine;

class MouseDriver {
 public:
  explicit MouseDriver(Machine& machine);

  // The state the host (or a test) reports: pixel position and buttons
  // (bit 0 left, 1 right, 2 middle). Moves a visible cursor.
  void setState(int16_t x, int16_t y, uint16_t buttons);
  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  int visibility() const { return counter_; }  // 0: drawn
  bool cursorDrawn() const { return drawn_; }

 private:
  void service(Regs& r);
  void draw();
  void undraw();

  Machine& machine_;
  int16_t x_ = 0, y_ = 0;
  uint16_t buttons_ = 0;
  int counter_ = -1;
  bool drawn_ = false;
  uint32_t drawnAt_ = 0;
  uint16_t savedCell_ = 0;
};

// Builds the INT 33h set-up: a working driver (returned), no driver (vector
// segment 0) or a handler that does not answer (both return null).
std::unique_ptr<MouseDriver> installMouseDriver(Machine& machine, MouseSetup setup);

}  // namespace platform
