#pragma once
// A MIDI file read into what the importer arranges: its notes in seconds
// with the controllers in force at their starts, its texts, and the tempo
// changes that timed them.
//
// - A note-on of velocity 0 is a note-off; a note-off ends the earliest
//   sounding note of its key on its channel; controllers 120 and 123 end
//   every note of the channel; a note still sounding at the end lasts
//   until the last track ends.
// - Volume (7), pan (10) and expression (11) are kept per channel;
//   controller 121 resets expression, bend and the pedals. Their changes,
//   and the pitch bend in cents through the bend range (RPN 0, 2 semitones
//   until set; the null RPN 127/127 makes data entry change nothing), are
//   kept in order as controls.
// - Sustain (64) and sostenuto (66): a note whose key rises while a pedal
//   holds it sounds on until the pedal rises (its stop), though its key
//   rose before (its keyUp). Controller 120 ends every note of the
//   channel at once, 123 releases them (the pedal still holds them).
// - A tempo change counts as applied when it changes the tempo before the
//   last note event (not where a later one at the same tick replaces it).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "song/midi/file.h"

namespace song {

inline constexpr int kDrumChannel = 9;  // channel 10 as players count

struct MidiNote {
  double start, stop;  // seconds; stop with the pedal's hold
  double keyUp;        // seconds: where its key rose (or stop)
  uint8_t channel, key, velocity, volume, expression, pan, program;
  int16_t bend;  // cents, at its start
  bool drum() const { return channel == kDrumChannel; }
};

// A change of a channel's controller while notes may sound.
struct MidiControl {
  enum class Kind : uint8_t { Bend, Volume, Expression, Pan };
  double seconds;
  uint8_t channel;
  Kind kind;
  int16_t value;  // Bend: cents; else the controller's value
};

struct Score {
  std::vector<MidiNote> notes;        // in the order of their starts
  std::vector<MidiControl> controls;  // in the order of time
  size_t noteOns = 0;                 // every note-on taken, drums dropped or not
  size_t pedalHeld = 0;               // notes whose key rose under a pedal
  // Code page 437: the first track's first name, the second track's, the
  // composer a text event names, the copyright notice as a composer line.
  std::string sequenceName, secondTrackName, composer, copyright;
  size_t tempoChanges = 0;
  uint32_t firstTempo = 500000;  // microseconds a quarter note at the first note
  std::optional<MidiFile::Smpte> smpte;
  size_t droppedDrums = 0;  // percussion left out (drums off)
};

// At most `mostNotes` notes are taken; a file with more is refused.
std::variant<Score, std::string> readScore(std::span<const uint8_t> file, bool drums, size_t mostNotes);

}  // namespace song
