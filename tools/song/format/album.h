#pragma once
// An album file: one song name a line, CR LF after each, as the player's
// album reader takes them (names of at most 64 characters that do not
// begin with a blank, at most 50 of them).
#include <string>
#include <variant>
#include <vector>

namespace song {

inline constexpr size_t kAlbumSongs = 50;
inline constexpr size_t kAlbumNameChars = 64;

struct AlbumError {
  std::string message;
};

std::variant<std::string, AlbumError> albumText(const std::vector<std::string>& songNames);

}  // namespace song
