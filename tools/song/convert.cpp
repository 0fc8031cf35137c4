#include "song/convert.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "song/format/song_file.h"
#include "song/midi/import.h"
#include "song/vgm/command.h"
#include "song/vgm/file.h"
#include "song/vgm/import.h"

namespace song {

namespace {

std::string lowerExtension(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::variant<Converted, ConvertError> convertVgm(std::span<const uint8_t> bytes, const std::string& name) {
  auto loaded = vgmLogOf(bytes, bytes.size());
  if (auto* error = std::get_if<std::string>(&loaded)) return ConvertError{std::move(*error)};
  VgmImportOptions options;
  options.split = true;  // too long: the parts, as --split makes them
  options.fallbackTitle = std::filesystem::path(name).stem().string();
  auto result = importVgm(std::get<VgmLog>(loaded), options);
  if (auto* e = std::get_if<VgmImportError>(&result)) return ConvertError{std::move(e->message)};
  return Converted{std::move(std::get<VgmImported>(result).songs)};
}

std::variant<Converted, ConvertError> convertMidi(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.size() > kMostMidiBytes)
    return ConvertError{"too large for a MIDI file (" + grouped(bytes.size()) + " bytes; at most " +
                        grouped(kMostMidiBytes) + ")"};
  ImportOptions options;
  options.fallbackTitle = midiFallbackTitle(name);
  // Without --split the import fits a long file into one song by thinning
  // its expression and then by coarser ticks, so a MIDI file is always one
  // song (the folder can name it without reading it); one too long even so
  // is refused with the import's own reason, as import refuses it.
  auto result = importMidi(bytes, options);
  if (auto* e = std::get_if<ImportError>(&result)) return ConvertError{std::move(e->message)};
  Converted converted;
  converted.songs.push_back(std::move(std::get<Imported>(result).song));
  return converted;
}

}  // namespace

MusicKind musicKindOf(std::string_view fileName) {
  static constexpr std::array<std::string_view, 4> kMidi = {".mid", ".midi", ".kar", ".rmi"};
  static constexpr std::array<std::string_view, 2> kVgm = {".vgm", ".vgz"};
  const std::string ext = lowerExtension(fileName);
  if (std::find(kMidi.begin(), kMidi.end(), ext) != kMidi.end()) return MusicKind::Midi;
  if (std::find(kVgm.begin(), kVgm.end(), ext) != kVgm.end()) return MusicKind::Vgm;
  return MusicKind::None;
}

std::variant<Converted, ConvertError> convertMusic(std::span<const uint8_t> bytes, const std::string& name) {
  if (looksLikeVgm(bytes.first(std::min<size_t>(bytes.size(), 4)))) return convertVgm(bytes, name);
  return convertMidi(bytes, name);
}

}  // namespace song
