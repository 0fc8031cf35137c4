#pragma once
// The VGM log, the format in which chip music is collected and played
// across the chip-music world: a header, a stream of register writes and
// waits (in samples of 44,100 a second) ended by 66h, an optional loop
// point and a GD3 tag of texts. Read packed (gzip, .vgz) or plain, decided
// by content; written plain as version 1.71, with the data at 100h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "song/vgm/gd3_tag.h"

namespace song {

inline constexpr uint32_t kVgmSampleRate = 44100;
inline constexpr uint32_t kVgmTwoChips = 0x40000000;  // bit 30 of a clock field
inline constexpr size_t kMostVgmBytes = 64u << 20;    // of a log read, packed or unpacked
inline constexpr size_t kMostVgmWrites = 4u << 20;    // to the CMS chips, far more than any song holds

struct VgmWrite {
  uint64_t sample;  // from the start of the stream
  uint8_t chip;     // 0 or 1
  uint8_t reg;      // as the log gives it (the chip latches 5 bits)
  uint8_t value;
  bool operator==(const VgmWrite&) const = default;
};

struct VgmLoop {
  size_t firstWrite;  // index in VgmLog::writes of the loop's first write
  uint64_t sample;    // where the loop starts
};

struct VgmLog {
  uint32_t version = 0;                 // BCD: 0171h is 1.71
  bool packed = false;                  // the file was gzip-compressed
  size_t fileBytes = 0;                 // as read
  size_t logBytes = 0;                  // unpacked
  uint32_t clockField = 0;              // the CMS chips' clock field; 0 when the header gives none
  std::vector<std::string> otherChips;  // chips the header gives a clock of their own
  std::vector<VgmWrite> writes;         // to the CMS chips, in stream order
  size_t otherCommands = 0;             // writes and data for other chips, skipped
  uint64_t samples = 0;                 // the stream's length: the sum of its waits
  std::optional<VgmLoop> loop;
  uint32_t loopSamplesField = 0;  // samples in one loop as the header gives them; 0: no loop
  std::optional<Gd3Texts> texts;

  uint32_t clock() const { return clockField & (kVgmTwoChips - 1); }
  // A loop a player plays again: a loop point, a length in the header, and
  // time between the loop point and the end.
  bool loops() const { return loop && loopSamplesField != 0 && samples > loop->sample; }
  bool twoChips() const { return (clockField & kVgmTwoChips) != 0; }
};

struct VgmError {
  size_t offset;
  bool packed = false;  // the offset counts in the gzip stream, not in the log
  std::string message;
};

// A file that starts as a VGM log or a gzip stream does.
bool looksLikeVgm(std::span<const uint8_t> head);

// The whole file, at most kMostVgmBytes.
std::variant<VgmLog, VgmError> readVgm(std::span<const uint8_t> file);

// What a log we write holds: our chips at our clock, one or two of them.
struct VgmRecording {
  bool twoChips = false;
  std::vector<VgmWrite> writes;  // in time order
  uint64_t samples = 0;
  bool loopWhole = false;  // a player goes back to the start of the stream at its end
  Gd3Texts texts;
};

std::vector<uint8_t> vgmBytes(const VgmRecording& recording);

// The bytes of a wait of `samples`, in the shortest commands.
void appendVgmWait(std::vector<uint8_t>& out, uint64_t samples);

}  // namespace song
