#pragma once
// A Standard MIDI File (type 0 or 1) to a song: the file is read by our own
// reader (midi_file.h) into notes in seconds (midi_score.h); the notes
// become register writes on the twelve channels of the two chips.
//
// - Performed (the default; performance.h): pitch bend, volume, expression
//   and pan while notes sound, the sustain and sostenuto pedals, shapes by
//   program, drums by kind, unisons merged and voices given up by what
//   matters least. When the song would pass the bytes the player loads,
//   the performance is written coarser (bend, then level steps, then no
//   shapes) before the tick rate is. With split it is cut into parts
//   instead (parts.h), at the finest performance and tick rate.
// - Plain: each note as at its start (velocity x volume x expression to
//   amplitude 1 to 15, pan to the sides), held until its key rises; when
//   every channel is taken the note that has sounded longest gives way;
//   every drum the same burst of noise at a rate by instrument.
// - Channels: with drums, channels 5 and 11 (one noise generator on each
//   chip) are kept for the percussion channel 10.
// - Restrikes and pitch: as timing.h says.
// - Length: the song ends where its last note ends (a drum hit's with its
//   fade); silence before the first note is kept up to 1 s.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace song {

// The most of a MIDI file that is read: far more than a song can start.
inline constexpr size_t kMostMidiBytes = 16u << 20;

// A file's name without its folder and extension: the title of a MIDI
// file that gives none (ImportOptions::fallbackTitle).
std::string midiFallbackTitle(std::string_view path);

struct ImportOptions {
  std::optional<uint16_t> tickRate;            // nullopt: 100, coarser when the song would not fit
  int transpose = 0;                           // semitones
  std::optional<std::string> title, composer;  // UTF-8
  bool drums = true;
  bool plain = false;         // the plain arrangement: no bend, pedal, shapes or expression
  bool split = false;         // too long: parts at the finest rate instead of thinning
  std::string fallbackTitle;  // the file's name without its extension
};

struct Imported {
  std::vector<uint8_t> song;                // the song, when it is one
  std::vector<std::vector<uint8_t>> parts;  // with split, a song too long: its parts in playing order
  uint16_t tickRate = 0;
  size_t notes = 0;       // tonal notes played
  size_t cutShort = 0;    // tonal notes that gave way to a later one while their key was down
  size_t gaveWay = 0;     // released, pedal-held or decayed notes that gave way
  size_t noteOns = 0;     // every note-on of the file
  size_t unison = 0;      // note-ons merged into one of their key on another channel
  size_t doubled = 0;     // note-ons of a key already struck at that tick on the channel
  size_t zeroLength = 0;  // note-ons whose key rose at once (they sound a tick)
  size_t pedalHeld = 0;   // notes whose key rose under a pedal
  size_t nearest = 0;     // keys just outside the range played at its end
  size_t drumTones = 0, drumsLeftOut = 0;
  int thinned = 0;        // 0, or how far the performance was written coarser to fit
  size_t restruck = 0;    // notes ended a tick early for a repeat of their key
  size_t struckLate = 0;  // repeats that start a tick late
  size_t drumHits = 0;
  size_t drumsCut = 0;               // drum hits cut short by a later one
  size_t droppedDrums = 0;           // drum notes left out (drums off)
  int mostTogether = 0;              // tonal notes asked to sound at one time
  double worstCents = 0;             // largest pitch error of a note played
  size_t octaveMoved = 0;            // notes moved into the chip's range
  size_t tempoChanges = 0;           // changes of the tempo that timed notes
  double leadCut = 0;                // seconds of silence left out before the first note
  std::vector<std::string> summary;  // lines for the user
};

struct ImportError {
  std::string message;
};

std::variant<Imported, ImportError> importMidi(std::span<const uint8_t> file, const ImportOptions& options);

}  // namespace song
