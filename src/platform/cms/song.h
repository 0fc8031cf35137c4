#pragma once
// The song data the driver plays: a 128-byte header (version, tick rate,
// three texts) and an event stream up to an end mark. checkSong decides
// whether a play request is accepted and takes the driver's own copy.
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class Memory;

inline constexpr uint32_t kSongBufferBytes = 65534;  // what the driver may read from CX:0000
inline constexpr uint32_t kSongHeaderBytes = 128;
inline constexpr uint8_t kSongVersion = 1;
inline constexpr uint16_t kMaxTickRate = 1000;

// Opcodes of the event stream.
inline constexpr uint8_t kOpChip1Base = 0x20;  // 00h..1Fh chip 0, 20h..3Fh chip 1: register, value
inline constexpr uint8_t kOpShortWait = 0x40;  // 40h..7Fh: wait 1..64 ticks
inline constexpr uint8_t kOpLongWait = 0x80;   // 80h lo hi: wait lo + 256 hi ticks
inline constexpr uint8_t kOpEnd = 0xFF;

// Why a song is refused; the value is the play request's reply.
enum class SongFault : uint16_t {
  None = 0,
  Version = 1,        // version byte is not 1
  TickRate = 2,       // tick rate 0 or above 1000
  InvalidOpcode = 3,  // 81h..FEh in the stream
  NoEndMark = 4,      // no end mark, or a command cut off, within the buffer
};

struct Song {
  uint16_t tickRate = 0;
  std::vector<uint8_t> stream;  // from the first command up to and including the end mark
  uint64_t passTicks = 0;       // sum of the waits of one pass
};

struct SongCheck {
  SongFault fault = SongFault::None;
  Song song;  // filled when fault is None
};

// `buffer` is the song buffer from offset 0; at most kSongBufferBytes of it
// are looked at.
SongCheck checkSong(std::span<const uint8_t> buffer);
// The song buffer at segment:0000 of emulated memory.
SongCheck checkSong(const Memory& memory, uint16_t segment);

// Ticks a wait opcode stands for (its operands at op[1], op[2]).
inline uint32_t waitTicks(const uint8_t* op) {
  return op[0] == kOpLongWait ? static_cast<uint32_t>(op[1] | (op[2] << 8))
                              : static_cast<uint32_t>(op[0] - kOpShortWait + 1);
}

}  // namespace platform
