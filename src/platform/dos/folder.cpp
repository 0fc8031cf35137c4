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

int listFolder(const std::string& folder, const std::string& root, std::vector<FolderEntry>& out) {
  out.clear();
  char realFolder[PATH_MAX];
  if (realpath(folder.c_str(), realFolder) == nullptr) return errno;
  if (!insideRoot(realFolder, root)) return ENOENT;  // a folder that was swapped for a way out
  const int fd = open(realFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int e = errno;
    close(fd);
    return e;
  }
  std::vector<std::string> hostNames;
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return errno;
      break;
    }
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      const std::string linkPath = std::string(realFolder) + "/" + name;
      if (realpath(linkPath.c_str(), real) == nullptr || !insideRoot(real, root)) continue;
      if (stat(real, &st) != 0) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    FolderEntry e;
    e.hostName = name;
    e.readable = mayRead(fd, name.c_str(), st);
    if (S_ISDIR(st.st_mode)) {
      e.attributes = kAttrDirectory;
    } else {
      e.attributes = kAttrArchive;
      if (!mayWrite(fd, name.c_str(), st)) e.attributes |= kAttrReadOnly;
      e.size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
    }
    if (name[0] == '.') e.attributes |= kAttrHidden;
    dosTimeStamp(st.st_mtime, e.time, e.date);
    hostNames.push_back(name);
    entries.push_back(std::move(e));
  }
  const std::vector<std::string> dosNames = assignShortNames(hostNames);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].dosName = dosNames[i];
    entries[i].form = nameForm(dosNames[i]);
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.form < b.form; });
  out = std::move(entries);
  return 0;
}

}  // namespace platform
