#pragma once
// The mouse driver (INT 33h 00h to 03h) with its visibility counter and a
// software text cursor drawn into video memory while visible.
//
// Positions are pixels of the text screen: 8 per row, and 8 per column (16
// at 40 columns), so a position always lies at the top-left pixel of a cell
// and on the screen: 0..632 x 0..192 in 80x25. The cursor is drawn into the
// active page as a driver of the time does it: the cell's word is saved and
// (word AND 77FFh) XOR 7700h written; hiding or moving writes the saved word
// back, over whatever the program put there meanwhile.
#include <cstdint>
#include <memory>

#include "platform/machine_config.h"
#include "platform/regs.h"
#include "platform/service_table.h"

namespace platform {

class Machine;

class MouseDriver {
 public:
  explicit MouseDriver(Machine& machine);

  // The state the host (or a test) reports: pixel position and buttons
  // (bit 0 left, 1 right, 2 middle). The position is clamped to the screen
  // and taken down to its cell. Moves a visible cursor. Call it at an event
  // point (the idle hook, a pump hook, or an event given to Machine::post).
  void setState(int16_t x, int16_t y, uint16_t buttons);
  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  int visibility() const { return counter_; }  // 0: drawn
  bool cursorDrawn() const { return drawn_; }
  // Pixels per text column and row in the current mode.
  int16_t cellWidth() const;
  int16_t cellHeight() const;

 private:
  void service(Regs& r);
  void reset(Regs& r);
  void showCursor(Regs& r);
  void hideCursor(Regs& r);
  void readState(Regs& r);
  void moveTo(int16_t x, int16_t y);
  void draw();
  void undraw();

  static const ServiceTable<MouseDriver> kFunctions;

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
