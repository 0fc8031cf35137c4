#pragma once
// The song tool's importers as the emulated DOS's made files: beside each
// MIDI file and VGM log of a folder, the song (or album) that
// `marrowtune-song import` makes of it. What could not be made is kept
// with its reason, for --verbose to tell at exit.
#include <string>
#include <vector>

#include "platform/dos/extra_files.h"

namespace host {

class ConvertedMusic : public platform::ExtraFiles {
 public:
  Kind offers(std::string_view hostName) const override;
  platform::ExtraMade make(std::span<const uint8_t> bytes, const std::string& path) override;
  // A VGM log whose header bounds its song within one; a MIDI file.
  size_t headBytes() const override;
  bool makesNoAlbum(std::string_view hostName, std::span<const uint8_t> head, uint64_t size) const override;

  // "PATH: reason", one for each file that did not convert, in order.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::vector<std::string> failures_;
};

}  // namespace host
