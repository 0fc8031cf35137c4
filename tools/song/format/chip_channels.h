#pragma once
// The twelve channels of the two chips as a song drives them: a tone, an
// amplitude per side, tone or noise, an envelope. Shared registers (octave
// pairs, the enable masks, noise rates) are merged here, so callers speak of
// one channel at a time. Calls come in the order of their ticks; a write
// that would not change a register is left out.
#include <array>
#include <cstdint>

#include "song/format/song_file.h"

namespace song {

enum class Source { Tone, Noise };

class ChipChannels {
 public:
  explicit ChipChannels(SongWriter& writer) : writer_(writer) {}

  // channel 0..11: 0..5 on chip 0, 6..11 on chip 1.
  void tone(uint32_t tick, int channel, ChipTone t);
  void amplitude(uint32_t tick, int channel, uint8_t left, uint8_t right);
  // What the channel plays: its tone or its chip's noise generator
  // (channels 0-2 hear generator 0, 3-5 generator 1).
  void source(uint32_t tick, int channel, Source s);
  void noiseRate(uint32_t tick, int channel, uint8_t rate);
  // The envelope generator of channel 2 or 5 of a chip; always written,
  // since each write also clocks an envelope on the external clock.
  void envelope(uint32_t tick, int channel, uint8_t value);

  static bool hasEnvelope(int channel) { return channel % 3 == 2; }

 private:
  void set(uint32_t tick, int chip, uint8_t reg, uint8_t value);

  SongWriter& writer_;
  // After the driver's reset at the start of a pass every register is 0.
  std::array<std::array<uint8_t, 32>, 2> regs_{};
  bool enabled_[2] = {false, false};
};

}  // namespace song
