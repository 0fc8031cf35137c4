#pragma once
// One megabyte of real-mode memory, addressed by segment:offset with the
// 20-bit wrap of the 8086.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

inline constexpr uint32_t kMemorySize = 0x100000;

inline constexpr uint32_t linearAddress(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & (kMemorySize - 1);
}

// What a watcher of video-memory accesses is told (tests see the interrupt
// flag around each access this way).
struct MemoryAccess {
  uint32_t address;
  bool write;
  bool word;
};

class Memory {
 public:
  Memory();

  uint8_t read8(uint16_t segment, uint16_t offset) const;
  uint16_t read16(uint16_t segment, uint16_t offset) const;
  void write8(uint16_t segment, uint16_t offset, uint8_t value);
  void write16(uint16_t segment, uint16_t offset, uint16_t value);

  // Bulk copies between host buffers and emulated memory; each byte wraps
  // at 1 MiB like any other access.
  void readBlock(uint16_t segment, uint16_t offset, void* to, uint32_t count) const;
  void writeBlock(uint16_t segment, uint16_t offset, const void* from, uint32_t count);

  // Untraced access by linear address for the machine's own devices and the
  // host (the mouse driver's cursor, the screen renderer).
  uint8_t peek(uint32_t address) const { return bytes_[address & (kMemorySize - 1)]; }
  void poke(uint32_t address, uint8_t value) { bytes_[address & (kMemorySize - 1)] = value; }
  uint16_t peek16(uint32_t address) const { return static_cast<uint16_t>(peek(address) | (peek(address + 1) << 8)); }
  void poke16(uint32_t address, uint16_t value) {
    poke(address, static_cast<uint8_t>(value));
    poke(address + 1, static_cast<uint8_t>(value >> 8));
  }

  // Called for every traced access to B0000h..BFFFFh while set.
  void setVideoWatcher(std::function<void(const MemoryAccess&)> watcher) { videoWatcher_ = std::move(watcher); }

 private:
  void noteVideo(uint32_t address, bool write, bool word) const;

  std::vector<uint8_t> bytes_;
  std::function<void(const MemoryAccess&)> videoWatcher_;
};

}  // namespace platform
