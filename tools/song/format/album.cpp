/*
 * Builds the text of an album from a list of song names, or an error that carries the index of the
 * name at fault. The first fault ends the work, so no partial text comes back. A second function
 * later puts the index and message into words.
 */
#include "song/format/album.h"

#include "base/message_text.h"

namespace song {

std::variant<std::string, AlbumError> albumText(const std::vector<std::string>& songNames) {
  if (songNames.empty()) return AlbumError{"an album needs at least one song", std::nullopt};
  if (songNames.size() > kAlbumSongs)
    return AlbumError{"the player plays at most 50 songs of an album, not " + std::to_string(songNames.size()),
                      std::nullopt};
  std::string out;
  for (size_t i = 0; i < songNames.size(); ++i) {
    const std::string& name = songNames[i];
    if (name.empty() || name.front() == ' ')
      return AlbumError{"the player skips a line that is empty or begins with a blank", i};
    if (name.back() == ' ') return AlbumError{"a name may not end in a blank", i};
    if (name.size() > kAlbumNameChars) return AlbumError{"a song name has at most 64 characters", i};
    // Unsigned, because a signed char of 0x80 or above would be negative and count as a control
    // character.
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F) return AlbumError{"a song name holds a control character", i};
    out += name + "\r\n";
  }
  return out;
}

std::string albumErrorText(const AlbumError& error, const std::vector<std::string>& songs) {
  // An index past `songs` also falls back to the bare message. Indexes count from 0, so index 2
  // reads "song 3".
  if (!error.song || *error.song >= songs.size()) return error.message;
  return "song " + std::to_string(*error.song + 1) + ", '" + base::printable(songs[*error.song]) +
         "': " + error.message;
}

}  // namespace song
