/*
 * Turns seconds into song ticks and keys into chip tones. Strikes of one key on a channel are
 * merged or parted in a single pass, which may still change the earlier note. Keys out of range
 * move by octaves or go to an end of the range.
 */
#include "song/midi/timing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace song {

uint32_t tickAt(double seconds, uint16_t rate) {
  return static_cast<uint32_t>(std::lround(std::max(0.0, seconds) * rate));
}

std::vector<Timed> timeNotes(const std::vector<MidiNote>& notes, uint16_t rate, Strikes& strikes) {
  std::vector<Timed> timed(notes.size());
  std::array<uint32_t, 16 * 128> lastOfKey;
  lastOfKey.fill(kNoNote);
  for (size_t i = 0; i < notes.size(); ++i) {
    const MidiNote& n = notes[i];
    Timed& t = timed[i];
    t.start = tickAt(n.start, rate);
    t.stop = std::max(t.start + 1, tickAt(n.stop, rate));
    if (n.drum()) continue;
    uint32_t& last = lastOfKey[n.channel * 128u + n.key];
    const uint32_t before = last;
    last = static_cast<uint32_t>(i);
    // A stop on the new start's own tick leaves no gap, so it counts as a restrike.
    if (before == kNoNote || timed[before].stop < t.start) continue;
    Timed& p = timed[before];
    // Struck together (or where a repeat moved late already stands): one sound.
    if (t.start <= p.start) {
      p.stop = std::max(p.stop, t.stop);
      t.merged = true;
      // Later strikes are measured against the note that sounds, not the merged one.
      last = before;
      continue;
    }
    ++strikes.restruck;
    if (t.start - p.start >= 2) {
      p.stop = t.start - 1;
    } else {
      // Starts at 10 and 11 become 10 to 11, then 12 onward.
      p.stop = p.start + 1;
      t.start = p.start + 2;
      t.stop = std::max(t.stop, t.start + 1);
      ++strikes.late;
    }
  }
  return timed;
}

// The direction follows the unshifted key, so the search can't turn back; 0 also means no octave
// fits.
int octavesInto(double key) {
  int octaves = 0;
  while (!chipToneFor(midiFrequency(key + 12 * octaves)) && octaves > -20 && octaves < 20)
    octaves += midiFrequency(key) < frequencyOf({0, 0}) ? 1 : -1;
  return chipToneFor(midiFrequency(key + 12 * octaves)) ? octaves : 0;
}

ChipTone nearestTone(double key) {
  const double f = midiFrequency(key);
  if (const auto tone = chipToneFor(f)) return *tone;
  return f < frequencyOf({0, 0}) ? ChipTone{0, 0} : ChipTone{7, 255};
}

}  // namespace song
