// Memory blocks for the program's far buffers, from the free memory above
// the program's segment. Each block has a paragraph in front of it, where
// DOS keeps its arena header, so blocks never touch.
#include "platform/dos/services.h"
#include "platform/memory_map.h"

namespace platform {

void DosServices::allocateMemory(Regs& r) {
  const uint32_t wanted = r.bx;
  uint32_t cursor = kFreeMemoryStart, largest = 0;
  const auto tryGap = [&](uint32_t end) -> bool {
    if (end <= cursor) return false;  // not even room for the arena header
    const uint32_t room = end - cursor - 1;
    if (room >= wanted) {
      const uint16_t segment = static_cast<uint16_t>(cursor + 1);
      blocks_[segment] = static_cast<uint16_t>(wanted);
      r.ax = segment;
      return true;
    }
    largest = std::max(largest, room);
    return false;
  };
  for (const auto& [segment, paragraphs] : blocks_) {
    if (tryGap(segment - 1u)) return;
    cursor = static_cast<uint32_t>(segment) + paragraphs;
  }
  if (tryGap(kFreeMemoryEnd)) return;
  r.bx = static_cast<uint16_t>(largest);
  throw DosFailure{doserr::kNotEnoughMemory};
}

void DosServices::freeMemory(Regs& r) {
  if (blocks_.erase(r.es) == 0) throw DosFailure{doserr::kInvalidBlock};
}

}  // namespace platform
