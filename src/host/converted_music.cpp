#include "host/converted_music.h"

#include <variant>

#include "song/convert.h"

namespace host {

platform::ExtraFiles::Kind ConvertedMusic::offers(std::string_view hostName) const {
  switch (song::musicKindOf(hostName)) {
    case song::MusicKind::Midi: return Kind::Song;
    case song::MusicKind::Vgm: return Kind::SongOrAlbum;
    case song::MusicKind::None: break;
  }
  return Kind::None;
}

platform::ExtraMade ConvertedMusic::make(std::span<const uint8_t> bytes, const std::string& path) {
  auto result = song::convertMusic(bytes, path);
  platform::ExtraMade made;
  if (auto* error = std::get_if<song::ConvertError>(&result)) {
    made.error = std::move(error->message);
    failures_.push_back(path + ": " + made.error);
    return made;
  }
  made.songs = std::move(std::get<song::Converted>(result).songs);
  return made;
}

}  // namespace host
