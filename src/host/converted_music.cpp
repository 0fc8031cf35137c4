/*
 * Decides from a host file's name, and where needed its first bytes, whether a song or album can
 * be made of it, and converts its bytes when asked. A failed conversion is reported to the caller
 * and also kept in a list.
 */
#include "host/converted_music.h"

#include <algorithm>
#include <variant>

#include "song/convert.h"
#include "song/vgm/file.h"
#include "song/vgm/song_bound.h"

namespace host {

platform::ExtraFiles::Kind ConvertedMusic::offers(std::string_view hostName) const {
  switch (song::musicKindOf(hostName)) {
    case song::MusicKind::Midi: return Kind::Song;
    case song::MusicKind::Vgm: return Kind::SongOrAlbum;
    case song::MusicKind::None: break;
  }
  return Kind::None;
}

size_t ConvertedMusic::headBytes() const { return song::kVgmHeadReadBytes; }

// As convertMusic tells a log from a MIDI file (which never makes parts).
bool ConvertedMusic::makesNoAlbum(std::string_view hostName, std::span<const uint8_t> head, uint64_t size) const {
  if (song::musicKindOf(hostName) == song::MusicKind::None) return true;
  // The cap of 4 keeps first() within a head that is shorter than that.
  return !song::looksLikeVgm(head.first(std::min<size_t>(head.size(), 4))) || song::vgmMakesOneSong(head, size);
}

platform::ExtraMade ConvertedMusic::make(std::span<const uint8_t> bytes, const std::string& path) {
  auto result = song::convertMusic(bytes, path);
  platform::ExtraMade made;
  if (auto* error = std::get_if<song::ConvertError>(&result)) {
    made.error = std::move(error->message);
    // The text is copied here because made still has to carry it back.
    failures_.push_back(path + ": " + made.error);
    return made;
  }
  made.songs = std::move(std::get<song::Converted>(result).songs);
  return made;
}

}  // namespace host
