/*
 * Holds the emulated megabyte as a flat byte array and turns segment:offset into an index that
 * wraps at 1 MiB. Single reads and writes tell the video watcher first, while block copies skip
 * it.
 */
#include "platform/memory.h"

namespace platform {

Memory::Memory() : bytes_(kMemorySize, 0) {}

void Memory::noteVideo(uint32_t address, bool write, bool word) const {
  // Covers both the mono and colour buffers; with no watcher set this does nothing.
  if (videoWatcher_ && address >= 0xB0000 && address < 0xC0000) videoWatcher_({address, write, word});
}

uint8_t Memory::read8(uint16_t segment, uint16_t offset) const {
  const uint32_t a = linearAddress(segment, offset);
  noteVideo(a, false, false);
  return bytes_[a];
}

uint16_t Memory::read16(uint16_t segment, uint16_t offset) const {
  const uint32_t a = linearAddress(segment, offset);
  // A word access is reported once, at the address of its low byte.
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
  // At offset FFFFh the high byte goes to offset 0000h of the same segment.
  bytes_[linearAddress(segment, static_cast<uint16_t>(offset + 1))] = static_cast<uint8_t>(value >> 8);
}

void Memory::readBlock(uint16_t segment, uint16_t offset, void* to, uint32_t count) const {
  auto* out = static_cast<uint8_t*>(to);
  uint32_t a = linearAddress(segment, offset);
  // Unlike the word calls, a block runs past the segment's end into the next linear byte; only
  // FFFFFh wraps, to 00000h.
  for (uint32_t i = 0; i < count; ++i) out[i] = bytes_[(a + i) & (kMemorySize - 1)];
}

void Memory::writeBlock(uint16_t segment, uint16_t offset, const void* from, uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(from);
  uint32_t a = linearAddress(segment, offset);
  for (uint32_t i = 0; i < count; ++i) bytes_[(a + i) & (kMemorySize - 1)] = in[i];
}

}  // namespace platform
