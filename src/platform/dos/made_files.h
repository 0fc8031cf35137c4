#pragma once
// The songs made of a run's extra files (extra_files.h), kept in memory
// while their host files keep their size and time stamp. What is kept is
// bounded: past kMostKeptBytes the longest unused are let go (an open file
// keeps its own bytes). A host file is read whole, up to kMostSourceBytes.
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/extra_files.h"

namespace platform {

class MadeFiles {
 public:
  static constexpr size_t kMostKeptBytes = 32u << 20;
  static constexpr size_t kMostSourceBytes = 64u << 20;

  // What the host file at `path` (inside the real mount root `root`)
  // makes: kept, or read and made now. Null with the errno when the file
  // cannot be opened.
  std::shared_ptr<const ExtraMade> made(ExtraFiles& provider, const std::string& path, const std::string& root,
                                        int& error);
  // What is kept of it, if the file is as it was then; nothing is read.
  std::shared_ptr<const ExtraMade> kept(const std::string& path) const;
  // Whether the host file at `path` surely makes no album, as the
  // provider tells from its first bytes (told once while the file is
  // unchanged); false when it cannot be opened or only making it tells.
  bool makesNoAlbum(ExtraFiles& provider, const std::string& path, const std::string& root, std::string_view hostName);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Stamp& o) const;
  };
  struct Kept {
    Stamp stamp;
    std::shared_ptr<const ExtraMade> made;
    size_t bytes = 0;
    uint64_t used = 0;
  };
  static Stamp stampOf(const struct stat& st);
  void keep(const std::string& path, const Stamp& stamp, std::shared_ptr<const ExtraMade> made);

  std::map<std::string, Kept> kept_;  // by host path (the file itself told by its stamp)
  static constexpr size_t kMostVerdicts = 1u << 16;
  std::map<std::string, std::pair<Stamp, bool>> noAlbum_;  // makesNoAlbum's, by host path
  size_t keptBytes_ = 0;
  uint64_t uses_ = 0;
};

// The text of an album of the songs named (one a line, CR LF after each).
std::string albumOf(const std::vector<std::string>& songNames);
// The songs an album's text names, as the player reads them: a line ends
// at CR, LF or both; an empty line, or one that begins with a blank, is
// skipped; trailing blanks go, and ".CMS" is added unless the name ends so.
std::vector<std::string> songsOf(std::string_view album);

}  // namespace platform
