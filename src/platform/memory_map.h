#pragma once
// Where things live in the emulated PC's first megabyte.
#include <cstdint>

namespace platform {

inline constexpr uint16_t kBiosDataSegment = 0x0040;
inline constexpr uint16_t kDosDataSegment = 0x0070;      // the DOS kernel's own bytes
inline constexpr uint16_t kCmsDriverSegment = 0x0200;    // resident CMS driver (4 KiB)
inline constexpr uint16_t kEnvironmentSegment = 0x0300;  // the program's environment (4 KiB)
inline constexpr uint16_t kProgramSegment = 0x0400;      // PSP; the program's data segment is its PSP (64 KiB)
inline constexpr uint16_t kFreeMemoryStart = 0x1400;     // DOS memory blocks (48h/49h) from here
inline constexpr uint16_t kFreeMemoryEnd = 0xA000;       // up to the video buffers
inline constexpr uint16_t kMonoVideoSegment = 0xB000;
inline constexpr uint16_t kColourVideoSegment = 0xB800;
inline constexpr uint16_t kServiceSegment = 0xF000;  // native services installed by the machine

}  // namespace platform
