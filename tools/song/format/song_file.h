#pragma once
// What every song this tool writes is made of: the "CM" header with a tick
// rate and three blank-padded texts, then register writes at song ticks,
// packed into the driver's event stream with the fewest wait commands, an
// end mark, and a pad byte that keeps the file to whole 16-bit words.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cms/chip.h"
#include "platform/cms/song.h"

namespace song {

inline constexpr double kChipClock = platform::kCmsClockHz;
inline constexpr uint16_t kDefaultTickRate = 100;
inline constexpr size_t kMaxSongBytes = platform::kSongBufferBytes;  // the most the player loads
inline constexpr size_t kTextBytes = 32;
inline constexpr int kVoices = 12;  // six channels on each of two chips

// Chip registers (add 20h to the opcode for chip 1).
inline constexpr uint8_t kRegAmplitude = 0x00;  // + channel: low nibble left, high right
inline constexpr uint8_t kRegTone = 0x08;       // + channel
inline constexpr uint8_t kRegOctave = 0x10;     // + channel / 2: even channel low nibble
inline constexpr uint8_t kRegToneEnable = 0x14;
inline constexpr uint8_t kRegNoiseEnable = 0x15;
inline constexpr uint8_t kRegNoiseRate = 0x16;  // generator 0 bits 0-1, generator 1 bits 4-5
inline constexpr uint8_t kRegEnvelope = 0x18;   // + generator
inline constexpr uint8_t kRegControl = 0x1C;

struct ChipTone {
  uint8_t octave;
  uint8_t tone;
};

// The (octave, n) that plays nearest to a frequency:
// f = clock * 2^octave / (512 * (511 - n)). nullopt outside the chip's range.
std::optional<ChipTone> chipToneFor(double frequency);
double frequencyOf(ChipTone t);
double midiFrequency(double midiNote);  // 69 is A 440 Hz
// Signed distance in cents from `wanted` to what the chip plays.
double centsOff(ChipTone t, double wanted);

// UTF-8 text to code page 437 bytes; nullopt when a character has none.
std::optional<std::string> toCp437(std::string_view utf8);

// Code page 437 bytes to UTF-8, with the glyphs a VGA shows.
std::string fromCp437(std::string_view cp437);

struct Texts {
  std::string title, composer, remarks;  // code page 437, at most 32 bytes each
};

// Collects register writes at song ticks and makes the song's bytes.
class SongWriter {
 public:
  // Writes of one tick keep the order they were made in.
  void write(uint32_t tick, int chip, uint8_t reg, uint8_t value);
  // The song lasts at least until `tick` (a closing rest).
  void extendTo(uint32_t tick);
  uint32_t endTick() const { return end_; }

  std::vector<uint8_t> build(const Texts& texts, uint16_t tickRate) const;

 private:
  struct Write {
    uint32_t tick;
    uint32_t order;
    uint8_t opcode;
    uint8_t value;
  };
  std::vector<Write> writes_;
  uint32_t end_ = 0;
};

// 65534 as "65,534".
std::string grouped(uint64_t n);

// Bytes of the wait commands for `ticks` (none for 0).
void appendWait(std::vector<uint8_t>& out, uint32_t ticks);

}  // namespace song
