#pragma once
// A song's register writes played back into the state of the two chips,
// to read what its twelve voices do at a tick: level, sides, tone or
// noise, the key a voice plays at (with its cents).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "song/format/song_file.h"
#include "song/format/stream_events.h"

namespace midi_test {

class ChipReplay {
 public:
  explicit ChipReplay(const std::vector<uint8_t>& song) {
    if (song.size() < 128) return;
    const auto stream = song::readStream(std::span<const uint8_t>(song).subspan(128));
    writes_ = stream.writes;
    ticks_ = stream.ticks;
  }
  // The registers after every write up to and including `tick`.
  void at(uint64_t tick) {
    if (tick < now_) {
      regs_ = {};
      next_ = 0;
    }
    for (; next_ < writes_.size() && writes_[next_].tick <= tick; ++next_)
      regs_[writes_[next_].chip][writes_[next_].reg] = writes_[next_].value;
    now_ = tick;
  }
  int left(int v) const { return reg(v, song::kRegAmplitude + v % 6) & 0x0F; }
  int level(int v) const { return std::max(left(v), reg(v, song::kRegAmplitude + v % 6) >> 4); }
  bool tone(int v) const { return reg(v, song::kRegToneEnable) >> (v % 6) & 1; }
  bool noise(int v) const { return reg(v, song::kRegNoiseEnable) >> (v % 6) & 1; }
  int noiseRate(int v) const { return reg(v, song::kRegNoiseRate) >> ((v % 6) / 3 * 4) & 3; }
  double key(int v) const {
    const int pair = reg(v, song::kRegOctave + (v % 6) / 2);
    const song::ChipTone t{static_cast<uint8_t>((v % 2 ? pair >> 4 : pair) & 7),
                           static_cast<uint8_t>(reg(v, song::kRegTone + v % 6))};
    return 69 + 12 * std::log2(song::frequencyOf(t) / 440.0);
  }
  // Voices playing a tone audibly (the chip's sound on).
  std::vector<int> sounding() const {
    std::vector<int> out;
    for (int v = 0; v < 12; ++v)
      if ((reg(v, song::kRegControl) & 1) && level(v) > 0 && tone(v) && !noise(v)) out.push_back(v);
    return out;
  }
  // Whether at `tick` a voice sounds a tone within `cents` of `key`, in
  // any octave.
  bool hears(uint64_t tick, double key, double cents) {
    at(tick);
    for (int v : sounding()) {
      const double off = 100 * (this->key(v) - key);
      if (std::fabs(off - 1200 * std::round(off / 1200)) <= cents) return true;
    }
    return false;
  }
  size_t writesTo(const std::function<bool(const song::RegisterWrite&)>& which) const {
    return static_cast<size_t>(std::count_if(writes_.begin(), writes_.end(), which));
  }
  uint64_t ticks() const { return ticks_; }

 private:
  int reg(int v, int r) const { return regs_[static_cast<size_t>(v / 6)][static_cast<size_t>(r)]; }
  std::vector<song::RegisterWrite> writes_;
  std::array<std::array<uint8_t, 32>, 2> regs_{};
  size_t next_ = 0;
  uint64_t now_ = 0, ticks_ = 0;
};

}  // namespace midi_test
