#include "platform/dos/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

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

// Fills the host part of an entry (all but its DOS name) for `name` in the
// folder open as `dirFd` at real path `realFolder`; false when DOS does not
// show it.
bool describe(int dirFd, const std::string& realFolder, const std::string& name, const std::string& root,
              FolderEntry& e) {
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    const std::string linkPath = realFolder + "/" + name;
    if (realpath(linkPath.c_str(), real) == nullptr || !insideRoot(real, root)) return false;
    if (stat(real, &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  if (S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(UINT32_MAX)) return false;
  e.hostName = name;
  e.readable = mayRead(dirFd, name.c_str(), st);
  e.size = 0;
  if (S_ISDIR(st.st_mode)) {
    e.attributes = kAttrDirectory;
  } else {
    e.attributes = kAttrArchive;
    if (!mayWrite(dirFd, name.c_str(), st)) e.attributes |= kAttrReadOnly;
    e.size = static_cast<uint32_t>(st.st_size);
  }
  if (name[0] == '.') e.attributes |= kAttrHidden;
  dosTimeStamp(st.st_mtime, e.time, e.date);
  return true;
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

bool refreshEntry(const std::string& folder, const std::string& root, FolderEntry& e) {
  if (e.hostName.empty()) return true;  // ".", ".." and the label stay as they are
  std::string real;
  int fd = -1;
  if (openFolder(folder, root, real, fd) != 0) return false;
  FolderEntry fresh = e;
  const bool shown = describe(fd, real, e.hostName, root, fresh);
  close(fd);
  if (shown) e = std::move(fresh);
  return shown;
}

// Reads the folder open as `fd` (and closes it) into a new listing of
// `kept`; entries the folder showed before, with the same inode and type,
// are taken over from the old one.
int FolderStore::read(int fd, const std::string& realFolder, const std::string& root, Kept& kept) {
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int e = errno;
    close(fd);
    return e;
  }
  struct Read {
    std::string name;
    ino_t inode;
    unsigned char type;
  };
  std::vector<Read> shown;
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return errno;
      break;
    }
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry e;
    const auto old = kept.seen.find(name);
    if (kept.listing && old != kept.seen.end() && old->second.inode == d->d_ino && old->second.type == d->d_type) {
      e = (*kept.listing)[old->second.index];
    } else if (!describe(fd, realFolder, name, root, e)) {
      continue;
    }
    shown.push_back({std::move(name), d->d_ino, d->d_type});
    entries.push_back(std::move(e));
  }
  std::vector<std::string> hostNames;
  hostNames.reserve(entries.size());
  for (const FolderEntry& e : entries) hostNames.push_back(e.hostName);
  const std::vector<std::string> dosNames = kept.names.assign(hostNames);
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].dosName = dosNames[i];
    entries[i].form = nameForm(dosNames[i]);
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries[a].form < entries[b].form; });
  auto listing = std::make_shared<std::vector<FolderEntry>>();
  listing->reserve(entries.size());
  std::unordered_map<std::string, Seen> seen;
  seen.reserve(entries.size());
  for (const size_t i : order) {
    seen.emplace(shown[i].name, Seen{shown[i].inode, shown[i].type, listing->size()});
    listing->push_back(std::move(entries[i]));
  }
  kept.listing = std::move(listing);
  kept.seen = std::move(seen);
  return 0;
}

bool FolderStore::Stamp::operator==(const Stamp& o) const {
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return device == o.device && inode == o.inode && same(modified, o.modified) && same(changed, o.changed);
}

int FolderStore::list(const std::string& folder, const std::string& root, Listing& out) {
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
  if (const int e = read(fd, real, root, kept); e != 0) {
    kept.listing.reset();
    kept.seen.clear();
    return e;
  }
  kept.stamp = stamp;
  kept.settled = settled;
  out = kept.listing;
  return 0;
}

}  // namespace platform
