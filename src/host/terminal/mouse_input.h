#pragma once
// Terminal mouse reports to the state the INT 33h driver keeps: a pixel
// position and the buttons held.
#include <cstdint>
#include <optional>

#include "host/terminal/key_decoder.h"

namespace host {

struct MouseState {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t buttons = 0;  // bit 0 left, 1 right, 2 middle
  bool operator==(const MouseState&) const = default;
};

class MouseTracker {
 public:
  // The state after a report on a screen of the given size, its cells
  // counted from 1 at the screen's top left; nothing for reports that
  // change nothing the driver keeps (the wheel), and for presses off the
  // screen. Motion off the screen takes the pointer to the nearest edge
  // cell; a release there lets go of its button where the pointer was.
  std::optional<MouseState> apply(const MouseReport& report, int columns, int rows);
  const MouseState& state() const { return state_; }

 private:
  MouseState state_;
};

}  // namespace host
