#pragma once
// A host folder as DOS sees it: its files and subfolders with their DOS
// names, attributes, sizes and time stamps. Only regular files and folders
// are shown; a symbolic link only when its target lies inside the mount
// (then as its target); pipes, sockets and devices never; nor files of
// 4 GiB or more, whose size DOS cannot give.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/names.h"

namespace platform {

// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrLabel = 0x08,
                         kAttrDirectory = 0x10, kAttrArchive = 0x20;

struct FolderEntry {
  std::string hostName;  // empty for the "." and ".." entries and the label
  std::string dosName;   // "NAME.EXT"
  NameForm form;
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
  bool readable = true;  // the user may read the file (list the folder)
};

// True when `path` is `root` or lies below it (both real paths).
bool insideRoot(const std::string& path, const std::string& root);

// Describes `e.hostName` in host folder `folder` afresh (attributes, size,
// time stamp); its DOS name stays. False when the entry is no longer one
// that DOS shows.
bool refreshEntry(const std::string& folder, const std::string& root, FolderEntry& e);

using Listing = std::shared_ptr<const std::vector<FolderEntry>>;

// The listings of the folders the program has looked at, each with its
// short names, kept for the whole run. A listing is used again while its
// folder is unchanged: same folder (device and inode) with the same
// modification and change times to the nanosecond. A listing taken while
// its folder had changed within the last kUnsettledSeconds is not trusted
// (a second change within one time-stamp granule would look like none)
// and is taken again at the next use. Taken again, a listing describes
// afresh only the entries whose name, inode or type the folder did not
// show before; the others are taken over (what a file's own changes alter,
// its size or permissions, is read afresh where it is used).
class FolderStore {
 public:
  static constexpr int kUnsettledSeconds = 2;

  // The entries of host folder `folder` (its real path must lie below the
  // real mount root `root`), sorted by DOS name. Gives 0 or the errno of
  // the host.
  int list(const std::string& folder, const std::string& root, Listing& out);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    bool operator==(const Stamp& o) const;
  };
  struct Seen {  // an entry of the listing as the folder showed it
    ino_t inode;
    unsigned char type;
    size_t index;  // in the listing
  };
  struct Kept {
    ShortNameTable names;
    Listing listing;
    std::unordered_map<std::string, Seen> seen;  // by host name
    Stamp stamp;
    bool settled = false;
  };
  static int read(int fd, const std::string& realFolder, const std::string& root, Kept& kept);
  std::unordered_map<std::string, Kept> folders_;  // by real path
};

// DOS's packed date and time of a host time stamp (local time), clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void dosTimeStamp(int64_t unixSeconds, uint16_t& time, uint16_t& date);

}  // namespace platform
