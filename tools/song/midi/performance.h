#pragma once
// A score played on the chips as it is performed: pitch bend, channel
// volume, expression and pan while notes sound, the pedal's hold (already
// in the notes' stops), instrument shapes by program, drums by kind, and
// voices given to the notes that matter most.
//
// - Pitch: a voice is retuned at a song tick when its channel's bend has
//   moved by the thinning's step of cents since the last retuning; a note
//   struck under a bend starts bent.
// - Level: 15 x (velocity / 127)^2 x (volume / 100)^2 x (expression /
//   127)^2 (the curve of 40 log10 for each), at most 15, shaped by the
//   program's attack and decay (instruments.h); a level written is
//   rewritten when it moves by the thinning's step. A note that sounds at
//   all keeps at least 1 while its key is down.
// - Voices: a key struck at one tick on several channels sounds once, at
//   the loudest of its levels (a unison). When every voice sounds, the one
//   given up is, of all but the highest and the lowest sounding pitch, a
//   released or pedal-held one first, then the quietest for its level
//   (decayed), then the oldest. A channel's notes go to the chip its last
//   note played on where one is free there.
// - Drums: the two noise voices (5 and 11) by kind; a hit with no voice
//   free takes the one of the lowest priority at or below its own, else is
//   left out; a closed hi-hat cuts an open one; kicks and toms add a
//   falling tone on a tonal voice that is free.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/format/song_file.h"
#include "song/midi/import.h"
#include "song/midi/score.h"
#include "song/midi/timing.h"

namespace song {

struct Arranged {
  std::vector<uint8_t> song;
  size_t notes = 0, drumHits = 0, cutShort = 0, drumsCut = 0, octaveMoved = 0;
  size_t nearest = 0;       // keys just outside the range played at its end
  size_t unison = 0;        // notes that joined one of their key on another channel
  size_t gaveWay = 0;       // released, pedal-held or decayed notes that gave their voice
  size_t drumTones = 0;     // kicks and toms that had a tone too
  size_t drumsLeftOut = 0;  // hits whose priority found no noise voice
  Strikes strikes;
  int mostTogether = 0;
  double worstCents = 0;
};

// How finely the performance is written; each entry coarser than the one
// before, for a song that would not fit.
struct Thinning {
  double bendCents;  // a retuning when the bend has moved this far
  int levelStep;     // a new level when it has moved this far
  bool shapes;       // attacks, decays and drum tones
  bool follow;       // bend, volume, expression and pan act on sounding notes
};
inline constexpr Thinning kThinnings[] = {
    {4, 1, true, true}, {10, 2, true, true}, {20, 3, true, true}, {25, 4, false, true}, {25, 4, false, false}};

Arranged perform(const Score& score, const ImportOptions& options, uint16_t rate, const Thinning& thinning,
                 const Texts& texts);

}  // namespace song
