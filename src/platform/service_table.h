#pragma once
// A service's function table: one small named handler per function number
// (AH for most services, AX for the mouse driver), so that no service is one
// long switch. A number without a handler does nothing, as a BIOS returns
// from a function it does not know.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/regs.h"

namespace platform {

template <class Owner>
class ServiceTable {
 public:
  using Handler = void (Owner::*)(Regs&);

  ServiceTable(std::initializer_list<std::pair<uint8_t, Handler>> entries) {
    for (const auto& [number, handler] : entries) handlers_[number] = handler;
  }

  // Runs the handler of `number`; false when there is none.
  bool dispatch(Owner& owner, uint8_t number, Regs& r) const {
    const Handler h = handlers_[number];
    if (!h) return false;
    (owner.*h)(r);
    return true;
  }

  bool has(uint8_t number) const { return handlers_[number] != nullptr; }

 private:
  std::array<Handler, 256> handlers_{};
};

}  // namespace platform
