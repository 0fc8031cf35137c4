#pragma once
// Where a VGM log's header keeps what the reader, the writer and the song
// bound read of it: offsets of its 32-bit little-endian fields.
#include <cstddef>
#include <cstdint>
#include <span>

namespace song::vgm_header {

inline constexpr size_t kLeastHeaderBytes = 0x40;      // a version 1.00 header
inline constexpr uint32_t kDataOffsetVersion = 0x150;  // from here the header gives the data offset
inline constexpr size_t kEndField = 0x04, kVersionField = 0x08, kGd3Field = 0x14, kSamplesField = 0x18,
                        kLoopField = 0x1C, kLoopSamplesField = 0x20, kDataField = 0x34, kClockField = 0xC8;

// The field at `at` (four bytes there).
inline uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace song::vgm_header
