#pragma once
// A score's notes at a tick rate, with repeats of a key struck apart, and
// the chip pitch a key plays at.
//
// - Restrikes: a note that starts on the key and channel of one that still
//   sounds, or that ends at that instant, ends the old one a tick before,
//   so that the new one is struck again; when the old one began only a
//   tick before, the new one starts a tick late instead. Two struck at one
//   tick are one sound (the second is merged).
// - Pitch: a key less than a semitone outside the chips' range plays at
//   the nearest pitch they have; a key further out moves by octaves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/format/song_file.h"
#include "song/midi/score.h"

namespace song {

inline constexpr uint32_t kNoNote = UINT32_MAX;

uint32_t tickAt(double seconds, uint16_t rate);

struct Timed {
  uint32_t start, stop;
  bool merged = false;  // struck at the same tick as another of its key: one sound
};

struct Strikes {
  size_t restruck = 0, late = 0;
};

std::vector<Timed> timeNotes(const std::vector<MidiNote>& notes, uint16_t rate, Strikes& strikes);

// The octaves a key moves by to come within a semitone of the chips' range.
int octavesInto(double key);

// The chip's nearest pitch to a key (moved by nothing: one outside the
// range plays at the range's end).
ChipTone nearestTone(double key);

}  // namespace song
