#pragma once
// A song too long for the bytes the player loads, cut into parts that each
// fit: cut greedily at song ticks, each part beginning with every register
// of both chips that differs from what the driver's reset leaves (so it
// sounds right on its own), and titled "TITLE k/n".
#include <cstdint>
#include <optional>
#include <vector>

#include "song/format/song_file.h"

namespace song {

// `song` as SongWriter builds it, of any length; nullopt when one tick's
// writes alone do not fit a part, or more than `mostParts` are needed.
std::optional<std::vector<std::vector<uint8_t>>> cutIntoParts(const std::vector<uint8_t>& song, const Texts& texts,
                                                              uint16_t rate, size_t mostParts);

}  // namespace song
