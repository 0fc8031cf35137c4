#pragma once
// What a song holds, for `marrowtune-song info`: its texts, tick rate,
// length, duration of one pass, and what of the chips it uses.
#include <cstdint>
#include <span>
#include <string>

#include "platform/cms/song.h"

namespace song {

struct SongUse {
  size_t registerWrites = 0;
  int voices = 0;            // channels that sound at some time (tone or noise with an amplitude)
  uint16_t voiceMask = 0;    // bit 6 * chip + channel
  uint8_t noiseMask = 0;     // bit 2 * chip + generator, of generators a sounding channel hears
  uint8_t envelopeMask = 0;  // bit 2 * chip + envelope generator, when enabled
};

SongUse songUse(const platform::Song& song);

// "m:ss.s"
std::string duration(uint64_t ticks, uint16_t tickRate);

// The lines of the report for a song the driver accepts; `head` is the file
// from offset 0.
std::string infoText(std::span<const uint8_t> head, uint64_t fileSize, const platform::Song& song);

// A 32-byte header text in UTF-8, its trailing blanks removed.
std::string headerText(std::span<const uint8_t> head, size_t offset);

}  // namespace song
