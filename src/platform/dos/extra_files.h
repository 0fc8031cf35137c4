#pragma once
// Files a folder holds in another form. Beside each host file that the
// provider takes (a MIDI file, say), DOS shows a song made from it, named
// from the host file's base name with .CMS as any long name is (a real
// file of that name keeps it; the made one takes the next alias). A file
// that may make more than one song shows as an album (.ALB) of its parts
// when it does; the parts themselves are opened by the names the album
// gives them and never listed.
//
// Nothing is made when a folder is listed: a song is made when the
// program opens it, once while its host file keeps its size and time
// stamp, and kept in memory (a bounded store of the kernel). A file of the
// kind "song or album" is shown as a song, unmade, when the provider can
// tell from its first bytes that it makes no album; else it is made when
// a search first meets it, since only then is its kind known. What could
// not be made opens as an empty file.
// The provider is given the host file's bytes; it never touches the host.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ExtraMade {
  std::vector<std::vector<uint8_t>> songs;  // one song, or an album's parts in playing order
  std::string error;                        // when nothing could be made: why
};

class ExtraFiles {
 public:
  enum class Kind {
    None,         // shown as itself only
    Song,         // also a song
    SongOrAlbum,  // also a song, or an album when it makes parts
  };
  virtual ~ExtraFiles() = default;
  // What host file `hostName` shows beside itself, by its name alone.
  virtual Kind offers(std::string_view hostName) const = 0;
  // What the host file at `path` makes, from its bytes.
  virtual ExtraMade make(std::span<const uint8_t> bytes, const std::string& path) = 0;
  // How many of a file's first bytes makesNoAlbum reads (0: it tells nothing).
  virtual size_t headBytes() const { return 0; }
  // Whether host file `hostName`, `size` bytes long, which begins with
  // `head` (its headBytes() first bytes, or all when fewer), surely makes
  // no album: one song, or nothing. False when only making it tells.
  virtual bool makesNoAlbum(std::string_view hostName, std::span<const uint8_t> head, uint64_t size) const {
    (void)hostName, (void)head, (void)size;
    return false;
  }
};

}  // namespace platform
