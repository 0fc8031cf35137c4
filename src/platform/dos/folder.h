#pragma once
// A host folder as DOS sees it: its files and subfolders with their DOS
// names, attributes, sizes and time stamps. Only regular files and folders
// are shown; a symbolic link only when its target lies inside the mount
// (then as its target); pipes, sockets and devices never; nor files of
// 4 GiB or more, whose size DOS cannot give (such a file keeps the short
// name it was given, unseen).
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/extra_files.h"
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
  uint16_t time = 0, date = 0;  // 0 until the entry is read afresh
  bool readable = true;         // the user may read the file (list the folder)
};

// True when `path` is `root` or lies below it (both real paths).
bool insideRoot(const std::string& path, const std::string& root);

// Opens a file of a mount for reading; its real path must stay inside the
// real mount root and be a regular file DOS can give the size of. Gives 0
// or an errno.
int openInsideRoot(const std::string& path, const std::string& root, int& fd);

// How an entry looks when it is described afresh.
enum class EntryState {
  Shown,     // as DOS shows it: attributes, size and time stamp read now
  Gone,      // no longer in the folder
  NotShown,  // there, but not what DOS shows (4 GiB or more, a pipe, a link out)
};

// Describes `e.hostName` in host folder `folder` afresh (attributes with
// the user's access, size, time stamp); its DOS name stays. `e` changes
// only when it is shown.
EntryState refreshEntry(const std::string& folder, const std::string& root, FolderEntry& e);

class FolderStore;

// A pattern that every form matches.
inline constexpr std::string_view kEveryForm = "???????????";

// A folder as it was listed, sorted by DOS name: the names and the kind of
// each entry (file or folder, hidden or not), no more. What a file's own
// changes alter (size, time, permissions), and whether it is of a size DOS
// can give, is read where it is used (refreshEntry), so that listing a
// folder of many thousands of files costs little more than reading the
// folder. Kept compactly: a few fixed bytes an entry, the names in the
// folder's name table.
class FolderListing {
 public:
  size_t size() const { return entries_.size(); }
  std::string_view form(size_t i) const { return names_->form(entries_[i].name); }
  uint8_t attributes(size_t i) const { return entries_[i].attributes; }  // directory, hidden
  // What the listing knows of entry i, as a whole entry.
  FolderEntry entry(size_t i) const;
  std::optional<size_t> find(std::string_view form) const;
  // Whether every entry whose form `pattern` may match is listed (an
  // empty pattern asks for none). The entries of files whose own names
  // may wait (see ShortNameTable) are listed once they are named:
  // FolderStore::whole.
  bool covers(std::string_view pattern) const;
  // The folder's names, kept by the store for the whole run: more names
  // are given in it later (an album's parts) without a new listing.
  ShortNameTable& names() const { return *names_; }

 private:
  friend class FolderStore;
  struct Entry {
    ShortNameTable::Id name;
    uint8_t attributes;
    bool bySong = false;  // waiting: a host file given by its song (its name not interned yet)
  };
  ShortNameTable* names_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<Entry> waiting_;                      // not named when listed, not in entries_
  std::vector<ShortNameTable::Kind> waitingKinds_;  // theirs
  bool given_ = false;                              // in the order given, not by DOS name
};

using Listing = std::shared_ptr<const FolderListing>;

// The listings of the folders the program has looked at, each with its
// short names, kept for the whole run. A listing is used again while its
// folder is unchanged: same folder (device and inode) with the same
// modification and change times to the nanosecond. A listing taken while
// its folder had changed within the last kUnsettledSeconds is not trusted
// (a second change within one time-stamp granule would look like none)
// and is taken again at the next use. A folder is read with no look at
// its entries but for symbolic links (and entries whose kind the folder
// does not give), and those are taken over from the last listing while
// their inode and kind stay the same.
class FolderStore {
 public:
  static constexpr int kUnsettledSeconds = 2;

  // The entries of host folder `folder` (its real path must lie below the
  // real mount root `root`), sorted by DOS name, with the names `extras`
  // shows beside its files (see extra_files.h). Gives 0 or the errno of
  // the host.
  int list(const std::string& folder, const std::string& root, Listing& out, const ExtraFiles* extras = nullptr);
  // A folder of the given host files (paths below "/", without the first
  // "/"), in that order, with what `extras` shows beside them and an album
  // of them all at the end. Made once.
  Listing listGiven(const std::vector<std::string>& files, const ExtraFiles* extras);
  // The listing with every entry: the names that waited given now.
  Listing whole(const Listing& listing);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    bool operator==(const Stamp& o) const;
  };
  struct Looked {  // an entry that had to be looked at, as it was
    ino_t inode;
    unsigned char type;  // as the folder gave it (d_type)
    uint8_t attributes;
  };
  struct Kept {
    ShortNameTable names;
    Listing listing;
    std::unordered_map<ShortNameTable::Id, Looked> looked;  // symbolic links, entries of no given kind
    Stamp stamp;
    bool settled = false;
  };
  static int read(int fd, const std::string& realFolder, const std::string& root, Kept& kept, const ExtraFiles* extras);
  static void sortByForm(std::vector<FolderListing::Entry>& entries, const ShortNameTable& names);
  static ShortNameTable::Id addExtras(std::vector<FolderListing::Entry>& entries, ShortNameTable& names,
                                      std::string_view name, ExtraFiles::Kind kind, std::string& key);
  std::unordered_map<std::string, Kept> folders_;  // by real path
  std::unique_ptr<Kept> given_;
};

// DOS's packed date and time of a host time stamp (local time), clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void dosTimeStamp(int64_t unixSeconds, uint16_t& time, uint16_t& date);

}  // namespace platform
