#include "base/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/message_text.h"
#include "base/stop_signals.h"

namespace base {

namespace {

constexpr size_t kNameShown = 240;     // characters of a name in a message: a long path keeps its file's name
// finalName follows this many links and still looks at the name the last one gives; one link more
// ends in ELOOP.
constexpr int kMostLinks = 40;         // as the kernel follows at most
constexpr size_t kStreamChunk = 4096;  // what a descriptor we cannot make non-blocking takes after a poll

// "a.wav" gives ".", "/a.wav" gives "/" and "x/a.wav" gives "x", so a slash and a name can be
// added to each.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two errors get words of their own, because the system's text for them would not tell a user that
// the reader of a pipe is the trouble.
std::string reason(const std::string& what, int error) {
  switch (error) {
    case ENXIO: return what + ": no program reads from it";
    case EPIPE: return what + ": the program reading from it has ended";
    default: return what + ": " + std::strerror(error);
  }
}

// The name a chain of symbolic links ends at, for a name that does not
// exist yet (a new name, or a link to one): the file is made there.
std::optional<std::string> finalName(std::string path, int& error) {
  // Only the last part of the name is followed here. When a folder on the way is missing, lstat
  // also says ENOENT and the path is returned; making the temporary file then fails.
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      error = errno;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) {
      error = errno;
      return std::nullopt;
    }
    // readlink adds no closing zero, so the length comes from n.
    const std::string to(target, static_cast<size_t>(n));
    // A relative target counts from the folder of the link: "songs/new" pointing to "../a.cms"
    // becomes "songs/../a.cms".
    path = !to.empty() && to[0] == '/' ? to : folderOf(path) + "/" + to;
  }
  error = ELOOP;
  return std::nullopt;
}

// 0, 1 or 2 for the names of our own standard descriptors and /dev/fd/N,
// which a socket behind them can only be reached through.
int ownDescriptor(const std::string& path) {
  // "/dev/fd/12" gives 12. At most six digits are taken, so atoi cannot overflow; other names give
  // -1.
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) == 0 && path.size() > n &&
        path.find_first_not_of("0123456789", n) == std::string::npos && path.size() - n < 7)
      return std::atoi(path.c_str() + n);
  }
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  return -1;
}

// The renames in a folder are kept once the folder itself is synced.
void syncFolder(const std::string& file) {
  const int folder = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

int connectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name must leave room for its closing zero, which the memcpy below copies too.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    // close may change errno, and open() builds its message from it.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

// Returns false so that a caller can store the message and leave in one statement.
bool OutputFile::fail(const std::string& what, int error) {
  error_ = reason(what, error);
  return false;
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, std::string& error) {
  std::unique_ptr<OutputFile> out(new OutputFile);
  if (path.empty()) {
    error = "no file name";
    return nullptr;
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    error = reason("cannot write", errno);
    return nullptr;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    error = "is a folder";
    return nullptr;
  }
  if (exists && S_ISBLK(st.st_mode)) {
    error = "is a disk device, not a file";
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // Straight through. Opening without blocking: a FIFO that no program
    // reads is refused at once instead of waited on.
    out->streamed_ = true;
    if (S_ISSOCK(st.st_mode)) {
      const int own = ownDescriptor(path);
      out->fd_ = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 3) : connectSocket(path);
    } else {
      out->fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (out->fd_ < 0) {
      error = reason("cannot write", errno);
      return nullptr;
    }
    out->giveUp_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return out;
  }
  int e = 0;
  std::optional<std::string> target;
  if (exists) {
    if (::access(path.c_str(), W_OK) != 0) {
      error = reason("cannot write", errno);
      return nullptr;
    }
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) {
      error = reason("cannot write", errno);
      return nullptr;
    }
    target = real;
  } else {
    target = finalName(path, e);
    if (!target) {
      error = reason("cannot write", e);
      return nullptr;
    }
  }
  out->target_ = *target;
  const std::string folder = folderOf(*target);
  std::random_device random;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100 && out->fd_ < 0; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    out->temp_ = folder + "/" + baseOf(*target) + ".part" + suffix;
    // A new file as the umask gives; a replacement as the old one was.
    out->fd_ = ::open(out->temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (out->fd_ < 0 && errno != EEXIST) break;
  }
  if (out->fd_ < 0) {
    error = reason("cannot make a file in " + printable(folder), errno);
    out->temp_.clear();
    return nullptr;
  }
  if (exists) {
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      [[maybe_unused]] const int owned = ::fchown(out->fd_, st.st_uid, st.st_gid);  // as far as we may
    }
    // Never a setuid or setgid bit: a file of ours is no program to run as
    // someone else.
    if (::fchmod(out->fd_, st.st_mode & 01777) != 0) {
      error = reason("cannot write", errno);
      return nullptr;  // the destructor removes the temporary file
    }
  }
  return out;
}

OutputFile::~OutputFile() {
  if (!done_) abandon();
  if (giveUp_ >= 0) ::close(giveUp_);
}

bool OutputFile::write(std::string_view bytes, StopSignals* stop) {
  if (fd_ < 0) return false;
  // A descriptor shared with our parent (a socket behind stdout) keeps its
  // blocking mode: it is written a chunk at a time once it can take one.
  const bool blocking = streamed_ && (::fcntl(fd_, F_GETFL) & O_NONBLOCK) == 0;
  // A stop signal that came (now or before) or an end that gave up
  // waiting: a write that would wait fails instead.
  const auto stopped = [&] {
    if (stop && stop->take() != 0) {
      stoppedBy_ = stop->take();
      error_ = "stopped by a signal";
      return true;
    }
    pollfd p{giveUp_, POLLIN, 0};
    if (giveUp_ < 0 || ::poll(&p, 1, 0) <= 0) return false;
    error_ = "the program reading from it took nothing more before the end";
    return true;
  };
  while (!bytes.empty()) {
    const auto wait = [&]() -> bool {
      if (stopped()) return false;
      pollfd p[3] = {{fd_, POLLOUT, 0}, {stop ? stop->fd() : -1, POLLIN, 0}, {giveUp_, POLLIN, 0}};
      if (::poll(p, 3, -1) < 0 && errno != EINTR) return fail("cannot write", errno);
      return !stopped();
    };
    if (blocking && !wait()) return false;
    const size_t size = blocking ? std::min(bytes.size(), kStreamChunk) : bytes.size();
    const ssize_t n = ::write(fd_, bytes.data(), size);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait()) return false;
    } else {
      return fail("cannot write", n < 0 ? errno : ENOSPC);
    }
  }
  return true;
}

bool OutputFile::seal() {
  if (done_ || fd_ < 0) return false;
  if (streamed_) {
    const int rc = ::close(fd_);
    fd_ = -1;
    done_ = true;
    if (rc != 0 && errno != EINTR) return fail("cannot write", errno);
    return true;
  }
  if (::fsync(fd_) != 0) {
    const int e = errno;
    abandon();
    return fail("cannot write", e);
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) {
    const int e = errno;
    abandon();
    return fail("cannot write", e);
  }
  return true;
}

bool OutputFile::place(Placed& how) {
  how = Placed::Not;
  if (streamed_) return done_;
  if (temp_.empty()) return false;
  // With a file there, the two trade places; a name that is new is taken
  // as it is; where the file system cannot trade, the old file is replaced.
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    how = Placed::Traded;
    return true;
  }
  if (errno == ENOENT && ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    how = Placed::New;
  } else if (::rename(temp_.c_str(), target_.c_str()) == 0) {
    how = Placed::Replaced;
  } else {
    return fail("cannot put the file in place", errno);
  }
  temp_.clear();
  return true;
}

bool OutputFile::commit() {
  if (!seal()) return false;
  if (streamed_) return true;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int e = errno;
    abandon();
    return fail("cannot put the file in place", e);
  }
  temp_.clear();
  done_ = true;
  syncFolder(target_);
  return true;
}

void OutputFile::stopWaiting() {
  if (giveUp_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(giveUp_, &one, sizeof one);
}

// May be called again: the descriptor and the name are cleared, so a second call does nothing
// more.
void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  done_ = true;
}

WriteOutcome writeWholeFile(const std::string& path, std::string_view bytes) {
  StopSignals stop;
  std::string error;
  auto file = OutputFile::open(path, error);
  if (!file) return {error, stop.take(), path};
  if (!file->write(bytes, &stop) || stop.take() != 0) {
    file->abandon();
    if (stop.take() != 0) return {"stopped by a signal", stop.take(), path};
    return {file->error(), 0, path};
  }
  if (!file->commit()) return {file->error(), 0, path};
  return {};
}

// The files of a set, and for each how it was put in place, so that all
// can be taken back while one fails.
struct FileSet {
  using Placed = OutputFile::Placed;
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<Placed> placed;

  // Every file put back as it was, the last placed first (two names of
  // one file undo in turn): a traded one trades back, a new one goes, and
  // the temporary files go.
  void takeBack() {
    for (size_t i = files.size(); i-- > 0;) {
      OutputFile& f = *files[i];
      if (placed[i] == Placed::Traded)
        ::renameat2(AT_FDCWD, f.temp_.c_str(), AT_FDCWD, f.target_.c_str(), RENAME_EXCHANGE);
      else if (placed[i] == Placed::New)
        ::unlink(f.target_.c_str());
      f.abandon();
    }
  }

  WriteOutcome write(const std::vector<FileContent>& contents) {
    if (contents.empty()) return {};
    StopSignals stop;
    const auto failed = [&](size_t i, std::string error) -> WriteOutcome {
      takeBack();
      if (stop.take() != 0) return {"stopped by a signal", stop.take(), contents[i].path};
      return {std::move(error), 0, contents[i].path};
    };
    // All opened first: a name that cannot be written stops the set
    // before anything is.
    for (size_t i = 0; i < contents.size(); ++i) {
      std::string error;
      files.push_back(OutputFile::open(contents[i].path, error));
      placed.push_back(Placed::Not);
      if (!files.back()) {
        files.pop_back();
        placed.pop_back();
        return failed(i, error);
      }
    }
    for (size_t i = 0; i < contents.size(); ++i) {
      if (!files[i]->write(contents[i].bytes, &stop) || stop.take() != 0) return failed(i, files[i]->error());
      if (!files[i]->seal()) return failed(i, files[i]->error());
    }
    if (stop.take() != 0) return failed(contents.size() - 1, "");
    for (size_t i = 0; i < files.size(); ++i) {
      OutputFile& f = *files[i];
      if (!f.place(placed[i])) return failed(i, f.error());
    }
    // Whole: the old files that were traded out go.
    for (size_t i = 0; i < files.size(); ++i) {
      files[i]->abandon();
      if (placed[i] != Placed::Not) syncFolder(files[i]->target_);
    }
    return {};
  }
};

WriteOutcome writeWholeFiles(const std::vector<FileContent>& files) { return FileSet().write(files); }

std::optional<std::string> outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (::stat(output.c_str(), &out) != 0) return std::nullopt;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return "is the input " + printable(input, kNameShown) + " (the same file): give the output another name";
  }
  return std::nullopt;
}

}  // namespace base
