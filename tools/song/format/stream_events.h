#pragma once
// A song's event stream read back as register writes at song ticks: for
// the song tool's report of what a song uses and for tests of what was
// written. Only songs the driver accepts are read.
#include <cstdint>
#include <span>
#include <vector>

namespace song {

struct RegisterWrite {
  uint64_t tick;
  uint8_t chip;
  uint8_t reg;
  uint8_t value;
  bool operator==(const RegisterWrite&) const = default;
};

struct StreamEvents {
  std::vector<RegisterWrite> writes;
  uint64_t ticks = 0;  // one pass
};

// `stream` as the driver keeps it: from offset 128 to the end mark.
StreamEvents readStream(std::span<const uint8_t> stream);

// Where a stream stops being one the driver can read: the offset (counted
// from the start of the file) of the first invalid opcode, of a command cut
// off by `size`, or of the end mark.
struct StreamWalk {
  enum class Stop { EndMark, InvalidOpcode, CutOff } stop;
  size_t offset;
};
StreamWalk walkStream(std::span<const uint8_t> file);

}  // namespace song
