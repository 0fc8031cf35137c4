#pragma once
// Shared pieces of the screen toolkit's tests: a machine with the toolkit
// built around it, and snapshots of video memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"
#include "program/screen/screen.h"
#include "support/harness.h"

namespace screen_test {

inline platform::MachineConfig withAdapter(platform::Adapter adapter,
                                           platform::MouseSetup mouse = platform::MouseSetup::Working) {
  platform::MachineConfig c;
  c.adapter = adapter;
  c.mouse = mouse;
  return c;
}

struct Toolkit {
  explicit Toolkit(platform::MachineConfig config = {}) : h(config), s(h.machine()) {}
  harness::Harness h;
  screen::Screen s;

  platform::Machine& m() { return h.machine(); }
  int16_t resetMouse() {
    int16_t r = 0;
    s.MouseReset(r);
    return r;
  }
  // Every cell of the active page with a pattern of its own, so that any
  // write shows.
  void fillPattern() {
    auto& v = m().video();
    for (int row = 1; row <= v.rows(); ++row)
      for (int col = 1; col <= v.columns(); ++col)
        h.pokeCell(row, col, static_cast<uint8_t>('a' + (row + col) % 26), static_cast<uint8_t>(row * 3 + col));
  }
  // Bytes of video memory from the video segment on.
  std::vector<uint8_t> videoBytes(uint32_t from = 0, uint32_t count = 0x8000) {
    std::vector<uint8_t> b(count);
    const uint32_t base = platform::linearAddress(m().video().videoSegment(), 0);
    for (uint32_t i = 0; i < count; ++i) b[i] = m().memory().peek(base + from + i);
    return b;
  }
};

}  // namespace screen_test
