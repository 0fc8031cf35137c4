#include "song/format/album.h"

namespace song {

std::variant<std::string, AlbumError> albumText(const std::vector<std::string>& songNames) {
  if (songNames.empty()) return AlbumError{"an album needs at least one song"};
  if (songNames.size() > kAlbumSongs)
    return AlbumError{"the player plays at most 50 songs of an album, not " + std::to_string(songNames.size())};
  std::string out;
  for (const std::string& name : songNames) {
    if (name.empty() || name.front() == ' ')
      return AlbumError{"'" + name + "': the player skips a line that is empty or begins with a blank"};
    if (name.back() == ' ') return AlbumError{"'" + name + "': a name may not end in a blank"};
    if (name.size() > kAlbumNameChars) return AlbumError{"'" + name + "': a song name has at most 64 characters"};
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F) return AlbumError{"a song name holds a control character"};
    out += name + "\r\n";
  }
  return out;
}

}  // namespace song
