/*
 * Serves INT 16h from a queue of key words: push adds at the back, the program takes from the
 * front, and an empty queue gives the machine an idle step in which input can arrive.
 */
#include "platform/keyboard_bios.h"

#include "platform/machine.h"

namespace platform {

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {
  machine_.setVector(0x16, machine_.addService([this](Regs& r) { service(r); }));
}

void KeyboardBios::push(uint16_t keyWord) { queue_.push_back(keyWord); }

void KeyboardBios::ctrlBreak() {
  queue_.clear();
  Regs r;
  machine_.interrupt(0x1B, r);
  // Queued after the interrupt, so it follows any key pushed while that ran.
  queue_.push_back(0x0000);
}

void KeyboardBios::service(Regs& r) {
  switch (r.ah()) {
    case 0x00:  // wait for a key and take it
      while (queue_.empty()) machine_.idle();
      r.ax = queue_.front();
      queue_.pop_front();
      break;
    case 0x01:  // is a key waiting? ZF = 1 when not
      // One idle step, then a second look, so a key arriving meanwhile is reported at once.
      if (queue_.empty()) machine_.idle();
      if (queue_.empty()) {
        r.setZero(true);
      } else {
        r.setZero(false);
        r.ax = queue_.front();
      }
      break;
    default:
      break;
  }
}

}  // namespace platform
