#pragma once
// The note-list language to a song file the resident driver plays. One
// statement a line; '#' starts a comment (after a pitch letter it is a sharp).
//
//   title Ode to Joy        also composer, remarks: at most 32 characters
//   tempo 120               quarter notes a minute, 20 to 400
//   rate 100                song ticks a second, 1 to 1000 (default 100)
//   melody: E4 q, E4 q, F4 q
//
// Any other name before a colon is a voice; the lines of one voice go on
// where its last one stopped. Items of a voice line, split by commas:
//   C4 q, F#5 e., Bb3 h+q   a note: pitch (C D E F G A B, # or b, octave 0
//                           to 8) and a length (w h q e s t: whole to
//                           thirty-second; '.' dots it, '+' ties lengths)
//   R h                     a rest
//   N1 e                    a noise hit: the chip's noise at rate 0 (high)
//                           to 2 (low), or 3 (following channel 0 or 3)
//   vol 12                  amplitude 0 to 15 of the notes that follow
//   pan -4                  -8 (left only) to 8 (right only), 0 centre
//   decay 3                 the amplitude falls a step every 3 ticks (0: held)
//   env decay 2             a chip envelope, clocked every 2 ticks: off,
//                           hold, decay, repeat-decay, triangle,
//                           repeat-triangle, rise, repeat-rise
//   tempo 90                from this point on, for every voice
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace song {

struct SongError {
  int line;    // 1-based; 0 when it concerns no line
  int column;  // 1-based; 0 for the whole line
  std::string message;
};

std::variant<std::vector<uint8_t>, SongError> compileSong(std::string_view noteList);

}  // namespace song
