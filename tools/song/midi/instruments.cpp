#include "song/midi/instruments.h"

namespace song {

Shape shapeOf(uint8_t program) {
  constexpr Shape kHold{0, 0}, kPiano{0, 2.5}, kPlucked{0, 1.5}, kShort{0, 0.5};
  switch (program >> 3) {
    case 0: return kPiano;
    case 1: return {0, 1.0};  // chromatic percussion
    case 2: return kHold;     // organ
    case 3: return kPlucked;  // guitar
    case 4: return {0, 1.2};  // bass
    case 5:
      if (program == 45 || program == 47) return kShort;  // pizzicato, timpani
      if (program == 46) return kPlucked;                 // harp
      return {0.15, 0};
    case 6: return program == 55 ? Shape{0, 0.3} : Shape{0.15, 0};  // the orchestra hit decays
    case 7:
    case 8:
    case 9: return {0.03, 0};                                 // brass, reed, pipe
    case 10: return kHold;                                    // synth lead
    case 11: return {0.3, 0};                                 // synth pad
    case 12: return kHold;                                    // synth effects
    case 13: return program <= 108 ? kPlucked : kHold;        // sitar to kalimba decay; bagpipe, fiddle, shanai hold
    case 14: return program == 119 ? Shape{0.5, 0} : kShort;  // the reverse cymbal swells
    default: return kHold;                                    // sound effects
  }
}

Drum drumOf(uint8_t key) {
  switch (key) {
    case 35:
    case 36: return {DrumKind::Kick, 2, 0.12, 1.0, 5, 120, 45};
    case 37:
    case 38:
    case 39:
    case 40: return {DrumKind::Snare, 1, 0.18, 0.9, 4, 0, 0};
    case 42:
    case 44: return {DrumKind::ClosedHat, 0, 0.05, 0.6, 1, 0, 0};
    case 46: return {DrumKind::OpenHat, 0, 0.35, 0.6, 2, 0, 0};
    case 49:
    case 52:
    case 55:
    case 57: return {DrumKind::Crash, 0, 1.2, 0.8, 3, 0, 0};
    case 51:
    case 53:
    case 59: return {DrumKind::Ride, 0, 0.6, 0.5, 2, 0, 0};
    case 41:
    case 43:
    case 45:
    case 47:
    case 48:
    case 50: {
      // Toms from low (41) to high (50).
      const double from = 80.0 + (key - 41) * 14.0;
      return {DrumKind::Tom, 2, 0.25, 0.9, 3, from, from * 0.6};
    }
    default: return {DrumKind::Other, 0, 0.08, 0.6, 0, 0, 0};
  }
}

}  // namespace song
