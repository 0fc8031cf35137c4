#include "platform/bios/keyboard.h"

#include "platform/machine.h"

namespace platform {

const ServiceTable<KeyboardBios> KeyboardBios::kFunctions{
    {0x00, &KeyboardBios::readKey},
    {0x01, &KeyboardBios::peekKey},
};

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {
  machine_.setVector(0x16, machine_.addService([this](Regs& r) { service(r); }));
}

bool KeyboardBios::push(uint16_t keyWord) {
  if (full()) return false;
  queue_.push_back(keyWord);
  return true;
}

void KeyboardBios::ctrlBreak() {
  queue_.clear();
  Regs r;
  machine_.interrupt(0x1B, r);
  queue_.push_back(0x0000);
}

void KeyboardBios::service(Regs& r) { kFunctions.dispatch(*this, r.ah(), r); }

// 00h: waits for a key and takes it: AX = key word.
void KeyboardBios::readKey(Regs& r) {
  while (queue_.empty()) machine_.idle();
  r.ax = queue_.front();
  queue_.pop_front();
}

// 01h: ZF = 1 when no key waits, else ZF = 0 and AX = the next key word,
// which stays in the queue. A poll that finds nothing lets the host idle.
void KeyboardBios::peekKey(Regs& r) {
  if (queue_.empty()) machine_.idle();
  if (queue_.empty()) {
    r.setZero(true);
  } else {
    r.setZero(false);
    r.ax = queue_.front();
  }
}

}  // namespace platform
