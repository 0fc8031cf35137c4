#pragma once
// The BIOS keyboard (INT 16h 00h and 01h) over its type-ahead buffer of key
// words (scan code high, character low). As on the PC, the buffer's ring
// of 16 words holds 15 keys; a key typed into a full buffer is not taken.
#include <cstdint>
#include <cstddef>
#include <deque>

#include "platform/regs.h"
#include "platform/service_table.h"

namespace platform {

class Machine;

class KeyboardBios {
 public:
  static constexpr size_t kCapacity = 15;

  explicit KeyboardBios(Machine& machine);

  // Types a key; false when the buffer is full and the key is not taken.
  // Like every outside event, only at an event point (the idle hook, a
  // pump hook, or an event given to Machine::post).
  bool push(uint16_t keyWord);
  // Ctrl+Break: the type-ahead buffer is emptied, INT 1Bh is issued and the
  // key word 0000h is stored.
  void ctrlBreak();
  bool empty() const { return queue_.empty(); }
  bool full() const { return queue_.size() >= kCapacity; }
  size_t pending() const { return queue_.size(); }

 private:
  void service(Regs& r);
  void readKey(Regs& r);
  void peekKey(Regs& r);

  static const ServiceTable<KeyboardBios> kFunctions;

  Machine& machine_;
  std::deque<uint16_t> queue_;
};

}  // namespace platform
