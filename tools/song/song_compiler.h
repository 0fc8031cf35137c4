#pragma once
// A readable note list to a song file the resident driver plays: the "CM"
// header with three blank-padded texts, then register writes and waits for
// the sound chips. Used at build time to make the demo songs.
//
// The note list, one statement a line ('#' starts a comment):
//   title Ode to Joy          (also composer, remarks: at most 32 characters)
//   tempo 120                 (quarter notes a minute)
//   melody: E4 q, E4 q, F4 q  (any other name is a voice; lines of one
//                              voice go on where the last one stopped)
// A note is a pitch (C D E F G A B, then # or b, then the octave; R for a
// rest) and a length: w h q e s (whole to sixteenth), '.' makes it dotted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

inline constexpr double kChipClock = 7'159'090.0;
inline constexpr uint16_t kSongTickRate = 100;  // ticks a second in the songs made here

struct ChipTone {
  uint8_t octave;
  uint8_t tone;
};

// Octave and tone number for a frequency: n = 511 - clock * 2^o / (512 f),
// with the highest octave that keeps n in 0..255.
std::optional<ChipTone> chipToneFor(double frequency);
double frequencyOf(ChipTone t);

struct SongError {
  int line;
  std::string message;
};

std::variant<std::vector<uint8_t>, SongError> compileSong(std::string_view noteList);

// An album: one song name a line, CR LF after each.
std::string albumText(const std::vector<std::string>& songNames);

}  // namespace host
