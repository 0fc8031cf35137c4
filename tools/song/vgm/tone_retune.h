#pragma once
// Tones of a chip at another clock moved to ours: each (octave, n) to the
// (octave, n) that plays nearest to its pitch at our clock. A tone beyond
// the range of our clock takes the nearest end of it.
#include <array>
#include <cstdint>

#include "song/format/song_file.h"

namespace song {

class ToneRetune {
 public:
  explicit ToneRetune(double fromClock);

  ChipTone tone(uint8_t octave, uint8_t n) const { return table_[octave & 7][n].tone; }
  // Distance in cents from the pitch at the other clock, signed.
  double cents(uint8_t octave, uint8_t n) const { return table_[octave & 7][n].cents; }
  // Beyond our range by more than the nearest tone can mend.
  bool outOfRange(uint8_t octave, uint8_t n) const { return table_[octave & 7][n].outOfRange; }

 private:
  struct Entry {
    ChipTone tone{};
    double cents = 0;
    bool outOfRange = false;
  };
  std::array<std::array<Entry, 256>, 8> table_{};
};

}  // namespace song
