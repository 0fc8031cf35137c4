#include "platform/dos/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/dos/radix_sort.h"

namespace platform {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Permission bits alone stop nobody when the user is root: a file without
// any read (write) bit counts as unreadable (read-only) for everyone.
bool mayRead(int dirFd, const char* name, const struct stat& st) {
  if ((st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0) return false;
  if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
  return faccessat(dirFd, name, S_ISDIR(st.st_mode) ? (R_OK | X_OK) : R_OK, 0) == 0;
}

bool mayWrite(int dirFd, const char* name, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return faccessat(dirFd, name, W_OK, 0) == 0;
}

}  // namespace

bool insideRoot(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

int openInsideRoot(const std::string& path, const std::string& root, int& fd) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return errno;
  if (!insideRoot(real, root)) return EACCES;
  fd = open(real, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(UINT32_MAX)) {
    const bool tooLarge = st.st_size > static_cast<off_t>(UINT32_MAX);  // DOS cannot give its size
    close(fd);
    fd = -1;
    return tooLarge ? ENOENT : EACCES;
  }
  return 0;
}

void dosTimeStamp(int64_t unixSeconds, uint16_t& time, uint16_t& date) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  if (tm.tm_year > 207) {
    time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

namespace {

// The host's own kind of a name in the folder open as `dirFd`, its link
// followed (only to a target inside the mount): 0 when it is gone or not
// one DOS shows, else S_IFREG or S_IFDIR with its stat in `st`.
mode_t kindOf(int dirFd, const std::string& realFolder, const std::string& name, const std::string& root,
              struct stat& st, bool& gone) {
  gone = false;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    gone = true;
    return 0;
  }
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    const std::string linkPath = realFolder + "/" + name;
    if (realpath(linkPath.c_str(), real) == nullptr || !insideRoot(real, root)) return 0;
    if (stat(real, &st) != 0) return 0;
  }
  if (S_ISDIR(st.st_mode)) return S_IFDIR;
  return S_ISREG(st.st_mode) ? S_IFREG : 0;
}

uint8_t listedAttributes(const std::string_view name, bool directory) {
  uint8_t a = directory ? kAttrDirectory : kAttrArchive;
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  return a;
}

// Fills the host part of an entry (all but its DOS name) for `name` in the
// folder open as `dirFd` at real path `realFolder`.
EntryState describe(int dirFd, const std::string& realFolder, const std::string& name, const std::string& root,
                    FolderEntry& e) {
  struct stat st {};
  bool gone = false;
  const mode_t kind = kindOf(dirFd, realFolder, name, root, st, gone);
  if (gone) return EntryState::Gone;
  if (kind == 0) return EntryState::NotShown;
  if (kind == S_IFREG && st.st_size > static_cast<off_t>(UINT32_MAX)) return EntryState::NotShown;
  e.hostName = name;
  e.readable = mayRead(dirFd, name.c_str(), st);
  e.attributes = listedAttributes(name, kind == S_IFDIR);
  e.size = 0;
  if (kind == S_IFREG) {
    if (!mayWrite(dirFd, name.c_str(), st)) e.attributes |= kAttrReadOnly;
    e.size = static_cast<uint32_t>(st.st_size);
  }
  dosTimeStamp(st.st_mtime, e.time, e.date);
  return EntryState::Shown;
}

// The real path of a folder inside the mount, open; 0 or an errno.
int openFolder(const std::string& folder, const std::string& root, std::string& real, int& fd) {
  char buf[PATH_MAX];
  if (realpath(folder.c_str(), buf) == nullptr) return errno;
  if (!insideRoot(buf, root)) return ENOENT;  // a folder that was swapped for a way out
  real = buf;
  fd = open(buf, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

}  // namespace

EntryState refreshEntry(const std::string& folder, const std::string& root, FolderEntry& e) {
  if (e.hostName.empty()) return EntryState::Shown;  // ".", ".." and the label stay as they are
  std::string real;
  int fd = -1;
  if (openFolder(folder, root, real, fd) != 0) return EntryState::Gone;
  FolderEntry fresh = e;
  const EntryState state = describe(fd, real, e.hostName, root, fresh);
  close(fd);
  if (state == EntryState::Shown) e = std::move(fresh);
  return state;
}

FolderEntry FolderListing::entry(size_t i) const {
  FolderEntry e;
  e.hostName = names_->hostName(entries_[i].name);
  e.form = NameForm(form(i));
  e.dosName = displayName(e.form);
  e.attributes = entries_[i].attributes;
  return e;
}

bool FolderListing::covers(std::string_view pattern) const {
  if (pattern.size() != kNameFormSize) return true;
  const auto matches = [pattern](const ShortNameTable::Kind& kind) {
    for (size_t i = 0; i < kind.size(); ++i)
      if (pattern[8 + i] != '?' && pattern[8 + i] != kind[i]) return false;
    return true;
  };
  return std::none_of(waitingKinds_.begin(), waitingKinds_.end(), matches);
}

std::optional<size_t> FolderListing::find(std::string_view wanted) const {
  if (given_) {  // a few, in the order given
    for (size_t i = 0; i < entries_.size(); ++i)
      if (names_->form(entries_[i].name) == wanted) return i;
    return std::nullopt;
  }
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), wanted,
                                   [this](const Entry& e, std::string_view f) { return names_->form(e.name) < f; });
  if (it == entries_.end() || names_->form(it->name) != wanted) return std::nullopt;
  return static_cast<size_t>(it - entries_.begin());
}

// Entries in the order of their DOS names' forms, byte by byte. No two
// names of a table share a form, so the order is whole.
void FolderStore::sortByForm(std::vector<FolderListing::Entry>& entries, const ShortNameTable& names) {
  struct Keyed {
    char form[kNameFormSize];
    uint8_t attributes;
    ShortNameTable::Id name;
  };
  std::vector<Keyed> keyed(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(keyed[i].form, names.form(entries[i].name).data(), kNameFormSize);
    keyed[i].attributes = entries[i].attributes;
    keyed[i].name = entries[i].name;
  }
  radixSort(keyed, kNameFormSize, [](const Keyed& k, size_t b) { return static_cast<uint8_t>(k.form[b]); });
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = {keyed[i].name, keyed[i].attributes};
}

// The names a file shows beside itself: its song, and its album when it
// may make one; the song's id. Their keys are built in `key`, kept by the
// caller, so that a folder of many such files allocates nothing for them
// name by name.
ShortNameTable::Id FolderStore::addExtras(std::vector<FolderListing::Entry>& entries, ShortNameTable& names,
                                          std::string_view name, ExtraFiles::Kind kind, std::string& key) {
  // Named after the base name: hidden when that begins with a point (or
  // is none), as the host file is when its name has no folders in it.
  const bool hidden = name.find('/') == std::string_view::npos ? name.starts_with('.')
                                                               : stemOf(name).empty() || stemOf(name).starts_with('.');
  const auto attributes = static_cast<uint8_t>(kAttrArchive | kAttrReadOnly | (hidden ? kAttrHidden : 0));
  extraKey(name, "S", key);
  const ShortNameTable::Id song = names.intern(key);
  entries.push_back({song, attributes});
  if (kind == ExtraFiles::Kind::SongOrAlbum) {
    extraKey(name, "A", key);
    entries.push_back({names.intern(key), attributes});
  }
  return song;
}

Listing FolderStore::listGiven(const std::vector<std::string>& files, const ExtraFiles* extras) {
  if (given_) return given_->listing;
  given_ = std::make_unique<Kept>();
  auto listing = std::make_shared<FolderListing>();
  listing->names_ = &given_->names;
  listing->given_ = true;
  std::string key;
  for (const std::string& file : files) {
    listing->entries_.push_back({given_->names.intern(file), kAttrArchive});
    if (const ExtraFiles::Kind kind = extras ? extras->offers(file) : ExtraFiles::Kind::None;
        kind != ExtraFiles::Kind::None)
      addExtras(listing->entries_, given_->names, file, kind, key);
  }
  listing->entries_.push_back({given_->names.intern(extraKey("", "L")), kAttrArchive | kAttrReadOnly});
  given_->names.nameFresh();
  given_->listing = std::move(listing);
  return given_->listing;
}

// Reads the folder open as `fd` (and closes it) into a new listing of
// `kept`. The folder says each entry's kind (d_type): a file or a folder
// is listed as it is, a pipe, socket or device left out, all without a
// look at the entry; a symbolic link (or an entry of a kind the folder
// does not give) is looked at, unless the last listing looked at it with
// the same inode and kind.
int FolderStore::read(int fd, const std::string& realFolder, const std::string& root, Kept& kept,
                      const ExtraFiles* extras) {
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int e = errno;
    close(fd);
    return e;
  }
  auto listing = std::make_shared<FolderListing>();
  listing->names_ = &kept.names;
  std::vector<FolderListing::Entry>& entries = listing->entries_;
  std::unordered_map<ShortNameTable::Id, Looked> looked;
  std::vector<FolderListing::Entry> unmet;  // of files whose own names are not interned yet, by their songs
  std::string key;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return errno;
      break;
    }
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    if (d->d_type == DT_DIR || d->d_type == DT_REG) {
      const ExtraFiles::Kind kind = extras && d->d_type == DT_REG ? extras->offers(name) : ExtraFiles::Kind::None;
      const uint8_t attributes = listedAttributes(name, d->d_type == DT_DIR);
      if (kind == ExtraFiles::Kind::None) {
        entries.push_back({kept.names.intern(name), attributes});
        continue;
      }
      // A file shown as a song too is seldom asked for by its own name:
      // that name may wait, and a new one is not even interned until it
      // must be.
      const ShortNameTable::Id song = addExtras(entries, kept.names, name, kind, key);
      if (kept.names.deferSource(song))
        unmet.push_back({song, attributes, true});
      else
        entries.push_back({kept.names.intern(name, true), attributes});
      continue;
    }
    if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) continue;  // pipes, sockets, devices
    Looked seen{d->d_ino, d->d_type, 0};
    const auto known = kept.names.find(name);
    const auto before = known ? kept.looked.find(*known) : kept.looked.end();
    if (before != kept.looked.end() && before->second.inode == seen.inode && before->second.type == seen.type) {
      seen.attributes = before->second.attributes;
    } else {
      struct stat st {};
      bool gone = false;
      const mode_t kind = kindOf(dirfd(dir.get()), realFolder, std::string(name), root, st, gone);
      if (kind == 0) continue;
      seen.attributes = listedAttributes(name, kind == S_IFDIR);
    }
    const ShortNameTable::Id id = kept.names.intern(name);
    looked[id] = seen;
    entries.push_back({id, seen.attributes});
    if (const ExtraFiles::Kind kind =
            extras && (seen.attributes & kAttrDirectory) == 0 ? extras->offers(name) : ExtraFiles::Kind::None;
        kind != ExtraFiles::Kind::None)
      addExtras(entries, kept.names, name, kind, key);
  }
  kept.names.nameFresh();
  for (const FolderListing::Entry& e : unmet) {
    if (kept.names.sourceWaits(e.name))
      listing->waiting_.push_back(e);
    else  // named now, its kind being needed
      entries.push_back({*kept.names.find(kept.names.sourceOf(e.name)), e.attributes});
  }
  const auto named = [&kept](const FolderListing::Entry& e) { return kept.names.named(e.name); };
  const auto waiting = std::all_of(entries.begin(), entries.end(), named)
                           ? entries.end()
                           : std::stable_partition(entries.begin(), entries.end(), named);
  listing->waiting_.insert(listing->waiting_.end(), waiting, entries.end());
  entries.erase(waiting, entries.end());
  if (!listing->waiting_.empty()) listing->waitingKinds_ = kept.names.waitingKinds();
  entries.shrink_to_fit();
  sortByForm(entries, kept.names);
  kept.listing = std::move(listing);
  kept.looked = std::move(looked);
  return 0;
}

Listing FolderStore::whole(const Listing& listing) {
  if (listing->waiting_.empty()) return listing;
  listing->names_->nameWaiting();
  auto full = std::make_shared<FolderListing>();
  full->names_ = listing->names_;
  full->entries_.reserve(listing->entries_.size() + listing->waiting_.size());
  full->entries_ = listing->entries_;
  for (FolderListing::Entry e : listing->waiting_) {
    if (e.bySong) e = {*full->names_->find(full->names_->sourceOf(e.name)), e.attributes};
    full->entries_.push_back(e);
  }
  sortByForm(full->entries_, *full->names_);
  for (auto& [path, kept] : folders_)
    if (kept.listing == listing) kept.listing = full;
  return full;
}

bool FolderStore::Stamp::operator==(const Stamp& o) const {
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return device == o.device && inode == o.inode && same(modified, o.modified) && same(changed, o.changed);
}

int FolderStore::list(const std::string& folder, const std::string& root, Listing& out, const ExtraFiles* extras) {
  std::string real;
  int fd = -1;
  if (const int e = openFolder(folder, root, real, fd); e != 0) return e;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return e;
  }
  const Stamp stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
  Kept& kept = folders_[real];
  if (kept.listing && kept.settled && kept.stamp == stamp) {
    close(fd);
    out = kept.listing;
    return 0;
  }
  // The change time moves with every change of the folder's entries and
  // cannot be set back by hand; one older than the granule of any file
  // system's time stamps, taken before the folder is read, tells every
  // later change apart.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool settled = st.st_ctim.tv_sec + kUnsettledSeconds < now.tv_sec;
  if (const int e = read(fd, real, root, kept, extras); e != 0) {
    kept.listing.reset();
    kept.looked.clear();
    return e;
  }
  kept.stamp = stamp;
  kept.settled = settled;
  out = kept.listing;
  return 0;
}

}  // namespace platform
