/*
 * Works out all 2,048 retunings at construction, so later lookups only read the table.
 */
#include "song/vgm/tone_retune.h"

#include <cmath>

namespace song {

ToneRetune::ToneRetune(double fromClock) {
  constexpr ChipTone kLowest{0, 0}, kHighest{7, 255};
  for (uint8_t octave = 0; octave < 8; ++octave) {
    for (int n = 0; n < 256; ++n) {
      // 511 - n runs from 511 down to 256, so the divisor is never zero.
      const double wanted = fromClock * std::ldexp(1.0, octave) / (512.0 * (511 - n));
      Entry& e = table_[octave][static_cast<size_t>(n)];
      if (const auto t = chipToneFor(wanted)) {
        e.tone = *t;
      } else {
        e.tone = wanted < frequencyOf(kLowest) ? kLowest : kHighest;
        e.outOfRange = true;
      }
      // Taken after the clamp, so an out-of-range entry holds its distance from the end tone.
      e.cents = centsOff(e.tone, wanted);
    }
  }
}

}  // namespace song
