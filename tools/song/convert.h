#pragma once
// One MIDI file or VGM log, given as its bytes and its name, to what
// `marrowtune-song import FILE OUT` with its default options writes: the
// same song (the title, when the file gives none, from the file's name),
// or, for a log too long for one song, the parts that `import --split`
// writes, in playing order. The player's folders show music files so.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace song {

enum class MusicKind { None, Midi, Vgm };

// What a file's name says it is: .mid, .midi, .kar, .rmi a MIDI file,
// .vgm, .vgz a VGM log (in any case). Only a VGM log makes parts: the MIDI
// import fits a long file into one song by itself.
MusicKind musicKindOf(std::string_view fileName);

struct Converted {
  std::vector<std::vector<uint8_t>> songs;  // one song, or the parts
};

struct ConvertError {
  std::string message;  // as import says it, without the file's name
};

// As import tells the two apart, by content: a VGM log (plain or gzip)
// or else a MIDI file. `name` may be a path.
std::variant<Converted, ConvertError> convertMusic(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace song
