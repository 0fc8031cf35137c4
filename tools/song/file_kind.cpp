/*
 * Recognises a MIDI signature and words the refusal of a file that is no known kind. The extension
 * selects the wording, while the bytes decide whether emptiness, zeros or a missing signature is
 * reported.
 */
#include "song/file_kind.h"

#include <algorithm>

#include "song/format/song_file.h"

namespace song {

namespace {

// A dot followed by a slash belongs to a folder: "songs.v1/tune" has no extension.
std::string loweredExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  std::string out(name.substr(dot + 1));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool startsAsMidi(std::span<const uint8_t> bytes) {
  constexpr std::string_view kSignature = "MThd";
  const size_t n = std::min(bytes.size(), kSignature.size());
  // Without n > 0, empty input would match, as comparing nothing succeeds.
  return n > 0 && std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), kSignature.begin());
}

// The signatures are not tested here, so the caller must have ruled both kinds out.
std::string neitherKindProblem(std::span<const uint8_t> bytes, std::string_view name) {
  const std::string extension = loweredExtension(name);
  std::string kind, signature;
  if (extension == "vgm" || extension == "vgz") {
    kind = "not a VGM log";
    signature = "no \"Vgm \" signature, and no gzip data";
  } else if (extension == "mid" || extension == "midi" || extension == "kar" || extension == "smf") {
    kind = "not a Standard MIDI File";
    signature = "no MThd header";
  } else {
    kind = "neither a Standard MIDI File nor a VGM log";
    signature = "no MThd header, no \"Vgm \" signature, no gzip data";
  }
  // Must precede the zero test, since all_of is true for an empty range.
  if (bytes.empty()) return kind + ": the file is empty";
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
    return kind + ": its " + grouped(bytes.size()) + (bytes.size() == 1 ? " byte is" : " bytes are") + " all zero";
  return kind + " (" + signature + ")";
}

}  // namespace song
