#include "program/dos/toolkit.h"

namespace dos {

namespace {
constexpr uint8_t kBreakVector = 0x23;
}  // namespace

// Runs at start-up: from then on DOS's Ctrl-C check finds a handler that
// returns at once, so Ctrl-C and Ctrl-Break never end the program.
void DosToolkit::IgnoreCtrlBreak(int16_t argument) {
  if (savedBreakVector_.segment == 0) {
    platform::Regs found{.ax = 0x3500 | kBreakVector};
    machine_.interrupt(0x21, found);
    savedBreakVector_ = {found.es, found.bx};
  }
  const platform::FarPtr to = argument == 0 ? breakHandler_ : savedBreakVector_;
  platform::Regs set{.ax = 0x2500 | kBreakVector, .dx = to.offset, .ds = to.segment};
  machine_.interrupt(0x21, set);
}

}  // namespace dos
