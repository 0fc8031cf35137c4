/*
 * Turns segment:offset accesses into accesses to one flat megabyte, with the wrap-around of the
 * 8086. The byte and word calls report to the video watcher, if one is set, before they touch the
 * bytes; the block copies do not report at all.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

Memory::Memory() : bytes_(kMemorySize, 0) {}

void Memory::noteVideo(uint32_t address, bool write, bool word) const {
  if (videoWatcher_ && address >= 0xB0000 && address < 0xC0000) videoWatcher_({address, write, word});
}

uint8_t Memory::read8(uint16_t segment, uint16_t offset) const {
  const uint32_t a = linearAddress(segment, offset);
  noteVideo(a, false, false);
  return bytes_[a];
}

uint16_t Memory::read16(uint16_t segment, uint16_t offset) const {
  const uint32_t a = linearAddress(segment, offset);
  noteVideo(a, false, true);
  // The high byte comes from offset + 1 within the segment, as on the 8086.
  return static_cast<uint16_t>(bytes_[a] | (bytes_[linearAddress(segment, static_cast<uint16_t>(offset + 1))] << 8));
}

void Memory::write8(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t a = linearAddress(segment, offset);
  noteVideo(a, true, false);
  bytes_[a] = value;
}

void Memory::write16(uint16_t segment, uint16_t offset, uint16_t value) {
  const uint32_t a = linearAddress(segment, offset);
  noteVideo(a, true, true);
  bytes_[a] = static_cast<uint8_t>(value);
  // With offset FFFFh the high byte goes to offset 0 of the same segment: 1000:FFFF writes 1FFFFh
  // and then 10000h.
  bytes_[linearAddress(segment, static_cast<uint16_t>(offset + 1))] = static_cast<uint8_t>(value >> 8);
}

// In runs up to the end of memory, where the next byte wraps to 0.
void Memory::readBlock(uint16_t segment, uint16_t offset, void* to, uint32_t count) const {
  auto* out = static_cast<uint8_t*>(to);
  for (uint32_t a = linearAddress(segment, offset); count > 0; a = 0) {
    // From FFFF:0000, linear FFFF0h, a count of 32 copies 16 bytes up to the end of memory and the
    // other 16 from address 0.
    const uint32_t run = std::min(count, kMemorySize - a);
    std::memcpy(out, bytes_.data() + a, run);
    out += run;
    count -= run;
  }
}

void Memory::writeBlock(uint16_t segment, uint16_t offset, const void* from, uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(from);
  // A block that passes offset FFFFh runs on into the next 64 KiB, unlike write16.
  for (uint32_t a = linearAddress(segment, offset); count > 0; a = 0) {
    const uint32_t run = std::min(count, kMemorySize - a);
    std::memcpy(bytes_.data() + a, in, run);
    in += run;
    count -= run;
  }
}

}  // namespace platform
