#pragma once
// How the arrangement shapes an instrument's amplitude and plays a drum:
// a small table by General MIDI program family and by drum key.
//
// - A decaying family (piano, chromatic percussion, guitar, bass, harp,
//   pizzicato, timpani, plucked ethnic instruments, percussive programs,
//   the orchestra hit) falls by its decay time (the time its amplitude
//   takes to fall to 1/e) and ends by itself when it reaches 0.
// - A sustained family holds while its key is down; strings, ensembles and
//   pads swell in over their attack, brass, reed and pipe over a few ticks.
// - Drums: a noise rate, a decay (seconds to silence), a level, a priority
//   when more hits sound than noise generators, and for kicks and toms a
//   tone that falls in pitch on a voice that is free.
#include <cstdint>

namespace song {

struct Shape {
  double attack;  // seconds of the rise from the first step to full level
  double decay;   // seconds to fall to 1/e; 0 holds
};

Shape shapeOf(uint8_t program);

enum class DrumKind : uint8_t { Kick, Snare, ClosedHat, OpenHat, Crash, Ride, Tom, Other };

struct Drum {
  DrumKind kind;
  uint8_t noiseRate;  // 0 highest to 2 lowest
  double fade;        // seconds from the hit to silence
  double level;       // of the hit's full amplitude
  int priority;       // the higher keeps its generator
  double toneFrom;    // Hz: a falling tone where a voice is free, 0 none
  double toneTo;      // Hz at the end of the fade
};

Drum drumOf(uint8_t key);

}  // namespace song
