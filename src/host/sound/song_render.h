#pragma once
// marrowtune --render OUT SONG: one song (or the song a MIDI file or VGM
// log imports to), headless, through the
// driver's own checks, sequencer and the card, into a WAV or FLAC file.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace host {

struct RenderJob {
  std::string out;
  std::string song;
  uint32_t rate = 48000;
  int repeat = 1;                 // passes; 0 would never end and is refused
  std::optional<double> seconds;  // stop after this much sound
  int volume = 100;
  bool normalize = false;  // the highest peak at -1 dBFS (a first pass finds it)
};

// The exit status: 0 written, 1 the song refused or a file failed, 128 + n
// when stop signal n (SIGTERM, SIGINT, SIGHUP) came first: an existing
// OUT then stays as it was. Errors go to `err` as one line each; progress
// too, when `progress` is set and the render takes longer than a second.
int renderSong(const RenderJob& job, std::ostream& err, bool progress);

}  // namespace host
