/*
 * Checks the header, then walks the stream command by command, adding up its waits until the end
 * mark. The first fault found ends the check, and the song is filled in only after the whole walk
 * has succeeded, so runTick() can read operands without testing bounds.
 */
#include "platform/cms/song.h"

#include <algorithm>

#include "platform/memory.h"

namespace platform {

namespace {

// Bytes that follow an opcode, or -1 for an invalid one.
int operandCount(uint8_t op) {
  if (op < kOpShortWait) return 1;
  if (op < kOpLongWait) return 0;
  if (op == kOpLongWait) return 2;
  if (op == kOpEnd) return 0;
  return -1;
}

}  // namespace

SongCheck checkSong(std::span<const uint8_t> buffer) {
  SongCheck check;
  const size_t size = std::min<size_t>(buffer.size(), kSongBufferBytes);
  if (size < kSongHeaderBytes) {
    check.fault = SongFault::NoEndMark;
    return check;
  }
  if (buffer[2] != kSongVersion) {
    check.fault = SongFault::Version;
    return check;
  }
  // Low byte first: 2Ch 01h is 300.
  const uint16_t tickRate = static_cast<uint16_t>(buffer[4] | (buffer[5] << 8));
  if (tickRate == 0 || tickRate > kMaxTickRate) {
    check.fault = SongFault::TickRate;
    return check;
  }
  uint64_t ticks = 0;
  size_t at = kSongHeaderBytes;
  for (;;) {
    if (at >= size) {
      check.fault = SongFault::NoEndMark;
      return check;
    }
    const uint8_t op = buffer[at];
    const int operands = operandCount(op);
    if (operands < 0) {
      check.fault = SongFault::InvalidOpcode;
      return check;
    }
    // In a buffer of 130 bytes, a register write at 129 lacks its value: 129 + 1 >= 130.
    if (at + static_cast<size_t>(operands) >= size) {  // an operand past the buffer
      check.fault = SongFault::NoEndMark;
      return check;
    }
    if (op == kOpEnd) break;
    if (op >= kOpShortWait) ticks += waitTicks(&buffer[at]);
    at += 1 + static_cast<size_t>(operands);
  }
  check.song.tickRate = tickRate;
  // The end mark is copied too, as the player stops by it. A stream of 40h FFh gives two bytes and
  // passTicks 1.
  check.song.stream.assign(buffer.begin() + kSongHeaderBytes, buffer.begin() + static_cast<std::ptrdiff_t>(at + 1));
  check.song.passTicks = ticks;
  return check;
}

SongCheck checkSong(const Memory& memory, uint16_t segment) {
  std::vector<uint8_t> buffer(kSongBufferBytes);
  memory.readBlock(segment, 0, buffer.data(), kSongBufferBytes);
  return checkSong(buffer);
}

}  // namespace platform
