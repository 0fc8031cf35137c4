#pragma once
// An album file: one song name a line, CR LF after each, as the player's
// album reader takes them (names of at most 64 characters that do not
// begin with a blank, at most 50 of them).
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace song {

inline constexpr size_t kAlbumSongs = 50;
inline constexpr size_t kAlbumNameChars = 64;

struct AlbumError {
  std::string message;
  std::optional<size_t> song;  // the song at fault, when one is
};

std::variant<std::string, AlbumError> albumText(const std::vector<std::string>& songNames);

// The error in words, naming the song at fault as `songs` (the paths the
// names came from, one for each) gives it.
std::string albumErrorText(const AlbumError& error, const std::vector<std::string>& songs);

}  // namespace song
