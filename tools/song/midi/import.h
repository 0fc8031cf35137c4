#pragma once
// A Standard MIDI File (type 0 or 1) to a song: the file is read by our own
// reader (midi_file.h) into notes in seconds (midi_score.h); the notes
// become register writes on the twelve channels of the two chips.
//
// - Channels: a sounding note holds one chip channel. When a note starts
//   and every channel is taken, the note that has sounded longest gives way
//   (it is cut short there). With drums, channels 5 and 11 (one noise
//   generator on each chip) are kept for the percussion channel 10.
// - Restrikes: a note that starts on the key and channel of one that still
//   sounds, or that ends at that instant, ends the old one a tick before,
//   so that the new one is struck again; when the old one began only a
//   tick before, the new one starts a tick late instead.
// - Pitch: each note to the nearest (octave, n); a note outside the chip's
//   range moves by octaves into it.
// - Loudness: velocity x channel volume x expression to amplitude 1 to 15;
//   pan to the left and right amplitudes; both as at the note's start.
// - Drums: noise at a rate by instrument (bass drums and low toms low,
//   snares and high toms middle, cymbals and the rest high), fading out.
// - Length: the song ends where its last note ends (a drum hit's with its
//   fade); silence before the first note is kept up to 1 s.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace song {

struct ImportOptions {
  std::optional<uint16_t> tickRate;            // nullopt: 100, coarser when the song would not fit
  int transpose = 0;                           // semitones
  std::optional<std::string> title, composer;  // UTF-8
  bool drums = true;
  std::string fallbackTitle;  // the file's name without its extension
};

struct Imported {
  std::vector<uint8_t> song;
  uint16_t tickRate = 0;
  size_t notes = 0;       // tonal notes played
  size_t cutShort = 0;    // tonal notes that gave way to a later one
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
