/*
 * Carries register values into an interrupt service and its results back: a service gets the block
 * by reference and changes it in place. The 8-bit accessors work on halves of the 16-bit
 * registers, so both views stay in step, and the flag helpers touch one bit of the flags word.
 */
#pragma once
// The register block of an interrupt call and far addresses.
#include <cstdint>

namespace platform {

// Flag bits of the 8086 flags word.
inline constexpr uint16_t kCarryFlag = 0x0001;
inline constexpr uint16_t kZeroFlag = 0x0040;
inline constexpr uint16_t kInterruptFlag = 0x0200;

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  // Only the upper half changes: with ax = 1234h, setAh(0xAB) gives AB34h.
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void setBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void setBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void setCl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void setCh(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void setDl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void setDh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }

  bool carry() const { return (flags & kCarryFlag) != 0; }
  // Leaves the other flag bits as they are: clearing carry turns 0041h into 0040h, so the zero
  // flag survives.
  void setCarry(bool on) { flags = static_cast<uint16_t>(on ? flags | kCarryFlag : flags & ~kCarryFlag); }
  bool zero() const { return (flags & kZeroFlag) != 0; }
  void setZero(bool on) { flags = static_cast<uint16_t>(on ? flags | kZeroFlag : flags & ~kZeroFlag); }

  bool operator==(const Regs&) const = default;
};

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  // Compares the two parts, not the address they reach: 0040:0000 and 0000:0400 are unequal though
  // both are linear 00400h.
  bool operator==(const FarPtr&) const = default;
};

}  // namespace platform
