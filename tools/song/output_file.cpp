#include "song/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace song {

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a folder";
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".partXXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::string("cannot write: ") + std::strerror(errno);
  const std::string temp(name.data());
  auto fail = [&](int error) {
    close(fd);
    unlink(temp.c_str());
    return std::string("cannot write: ") + std::strerror(error);
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  // Ordinary file permissions (mkstemp makes 0600), as a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return std::string("cannot write: ") + std::strerror(error);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return std::string("cannot write: ") + std::strerror(error);
  }
  return std::nullopt;
}

std::optional<std::string> readFileHead(const std::string& path, size_t limit, FileBytes& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string("cannot read: ") + std::strerror(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return std::string("cannot read: ") + std::strerror(error);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return "is a folder, not a file";
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return "is not a regular file";
  }
  out.size = static_cast<unsigned long long>(st.st_size);
  out.bytes.resize(static_cast<size_t>(std::min<unsigned long long>(out.size, limit)));
  size_t done = 0;
  while (done < out.bytes.size()) {
    const ssize_t n = ::read(fd, out.bytes.data() + done, out.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return std::string("cannot read: ") + std::strerror(error);
    }
    if (n == 0) break;  // shorter than it said (it changed while read)
    done += static_cast<size_t>(n);
  }
  out.bytes.resize(done);
  if (done < out.size && out.size <= limit) out.size = done;
  close(fd);
  return std::nullopt;
}

}  // namespace song
