#pragma once
// Offsets of the BIOS data area fields at 0040:0000.
#include <cstdint>

namespace platform::bda {

inline constexpr uint16_t kVideoMode = 0x49;        // byte
inline constexpr uint16_t kColumns = 0x4A;          // word
inline constexpr uint16_t kPageSize = 0x4C;         // word, bytes per display page
inline constexpr uint16_t kPageStart = 0x4E;        // word
inline constexpr uint16_t kCursorPositions = 0x50;  // 8 words: column low, row high
inline constexpr uint16_t kCursorEndLine = 0x60;    // byte
inline constexpr uint16_t kCursorStartLine = 0x61;  // byte
inline constexpr uint16_t kActivePage = 0x62;       // byte
inline constexpr uint16_t kCrtcPort = 0x63;         // word, 3B4h or 3D4h
inline constexpr uint16_t kTickCount = 0x6C;        // dword
inline constexpr uint16_t kRowsMinusOne = 0x84;     // byte
inline constexpr uint16_t kCharHeight = 0x85;       // word

}  // namespace platform::bda
