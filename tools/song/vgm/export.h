#pragma once
// A song as a VGM 1.71 log, so that every chip-music player plays it: our
// clock (bit 30 set when chip 1 is written), each pass starting as the
// driver starts one (both chips reset, then sound on), every write at the
// sample of its tick, the three texts as the GD3 tag's track, author and
// notes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/cms/song.h"

namespace song {

struct VgmExported {
  std::vector<uint8_t> log;  // plain; gzip it for .vgz
  uint64_t samples = 0;
  size_t passes = 0;
  bool loops = false;  // a player goes back to the start at the end
  bool twoChips = false;
  std::vector<std::string> summary;
};

// `head` is the song file from offset 0 (for its texts), `song` the
// driver's copy of it. `repeat` passes; 0 writes one and loops it for ever.
VgmExported exportVgm(std::span<const uint8_t> head, const platform::Song& song, int repeat);

}  // namespace song
