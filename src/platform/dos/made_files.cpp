/*
 * Turns host files into songs through a provider and keeps the results in memory, so that an
 * unchanged file is made once while its result stays kept. Each lookup compares the device, inode,
 * size and modification time of the file now with those stored beside the result; a difference
 * means making it again. Verdicts that a file makes no album have their own table, filled from the
 * file's first bytes alone. Two plain text helpers read and write album lists, one song name a
 * line.
 */
#include "platform/dos/made_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/dos/folder.h"

namespace platform {

namespace {

size_t bytesOf(const ExtraMade& made) {
  size_t n = sizeof made + made.error.size();
  for (const auto& song : made.songs) n += song.size();
  return n;
}

// The file open as `fd`, `size` bytes long.
int readWhole(int fd, size_t size, std::vector<uint8_t>& bytes) {
  bytes.resize(size);
  size_t got = 0;
  while (got < size) {
    // pread may give fewer bytes than asked, so the loop goes on from `got`; a return of 0 ends
    // it, and the final resize cuts off the unread tail.
    const ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // shorter than it was (it changed while read)
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return 0;
}

// The file at `path`, inside `root`, open as `fd` and its status in `st`;
// on an error nothing stays open.
int openWithStatus(const std::string& path, const std::string& root, int& fd, struct stat& st) {
  if (const int e = openInsideRoot(path, root, fd); e != 0) return e;
  if (fstat(fd, &st) == 0) return 0;
  const int e = errno;
  close(fd);
  return e;
}

}  // namespace

bool MadeFiles::Stamp::operator==(const Stamp& o) const {
  return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec;
}

MadeFiles::Stamp MadeFiles::stampOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// Answers only from what is already made: null means unknown or changed, not that the file makes
// nothing. A hit here does not count as a use for eviction.
std::shared_ptr<const ExtraMade> MadeFiles::kept(const std::string& path) const {
  const auto it = kept_.find(path);
  struct stat st {};
  if (it == kept_.end() || stat(path.c_str(), &st) != 0 || !(stampOf(st) == it->second.stamp)) return nullptr;
  return it->second.made;
}

bool MadeFiles::makesNoAlbum(ExtraFiles& provider, const std::string& path, const std::string& root,
                             std::string_view hostName) {
  // False also stands for "cannot tell" (no head to judge by, or a failed open or read), so the
  // caller then has to make the file to find out.
  if (provider.headBytes() == 0) return false;
  int fd = -1;
  struct stat st {};
  if (openWithStatus(path, root, fd, st) != 0) return false;
  const Stamp stamp = stampOf(st);
  if (const auto it = noAlbum_.find(path); it != noAlbum_.end() && it->second.first == stamp) {
    close(fd);
    return it->second.second;
  }
  std::vector<uint8_t> head;
  const int e = readWhole(fd, std::min<size_t>(provider.headBytes(), static_cast<size_t>(st.st_size)), head);
  close(fd);
  if (e != 0) return false;
  const bool noAlbum = provider.makesNoAlbum(hostName, head, static_cast<uint64_t>(st.st_size));
  if (noAlbum_.size() >= kMostVerdicts) noAlbum_.clear();  // told again when asked
  noAlbum_[path] = {stamp, noAlbum};
  return noAlbum;
}

std::shared_ptr<const ExtraMade> MadeFiles::made(ExtraFiles& provider, const std::string& path, const std::string& root,
                                                 int& error) {
  int fd = -1;
  struct stat st {};
  error = openWithStatus(path, root, fd, st);
  if (error != 0) return nullptr;
  // Taken from the open file before it is read, so a change during the read leaves an older stamp
  // with the result and the next lookup makes it again.
  const Stamp stamp = stampOf(st);
  if (const auto it = kept_.find(path); it != kept_.end() && it->second.stamp == stamp) {
    close(fd);
    it->second.used = ++uses_;
    return it->second.made;
  }
  auto made = std::make_shared<ExtraMade>();
  std::vector<uint8_t> bytes;
  if (static_cast<uint64_t>(st.st_size) > kMostSourceBytes) {
    // `error` stays 0 here: the refusal is kept like any result and not repeated until the file
    // changes. A failed read below is not kept, so the next call tries again.
    made->error = "too large to make a song of (" + std::to_string(st.st_size) + " bytes)";
  } else if (const int e = readWhole(fd, static_cast<size_t>(st.st_size), bytes); e != 0) {
    close(fd);
    error = e;
    return nullptr;
  } else {
    *made = provider.make(bytes, path);
  }
  close(fd);
  keep(path, stamp, made);
  return made;
}

void MadeFiles::keep(const std::string& path, const Stamp& stamp, std::shared_ptr<const ExtraMade> made) {
  if (const auto it = kept_.find(path); it != kept_.end()) {
    // The outdated result's bytes must leave the total before the new ones are added, or the total
    // would drift upwards and evict too early.
    keptBytes_ -= it->second.bytes;
    kept_.erase(it);
  }
  const size_t bytes = bytesOf(*made) + path.size();
  // The longest unused go first, until the new one fits (it is kept even
  // when it alone is more than the bound, while it is the newest).
  while (!kept_.empty() && keptBytes_ + bytes > kMostKeptBytes) {
    auto oldest = kept_.begin();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    keptBytes_ -= oldest->second.bytes;
    kept_.erase(oldest);
  }
  kept_[path] = {stamp, std::move(made), bytes, ++uses_};
  keptBytes_ += bytes;
}

std::vector<std::string> songsOf(std::string_view album) {
  std::vector<std::string> songs;
  while (!album.empty()) {
    const size_t end = std::min(album.find_first_of("\r\n"), album.size());
    std::string line(album.substr(0, end));
    // The last line may have no line end; then `end` is the whole size, and end + 1 would be past
    // what remove_prefix allows.
    album.remove_prefix(std::min(end + 1, album.size()));
    if (!line.empty() && line.back() == '\x1A') line.pop_back();  // the end-of-file mark
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Also drops the empty line between CR and LF: "TUNE1\r\nB.cms" gives "TUNE1", "" and "B.cms",
    // and so the songs "TUNE1.CMS" and "B.cms".
    if (line.empty() || line.front() == ' ') continue;
    std::string tail = line.size() >= 4 ? line.substr(line.size() - 4) : std::string();
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tail != ".CMS") line += ".CMS";
    songs.push_back(std::move(line));
  }
  return songs;
}

// The last name gets its CR LF too: "A.CMS" and "B.CMS" give 14 bytes. No names give an empty
// text.
std::string albumOf(const std::vector<std::string>& songNames) {
  std::string text;
  for (const std::string& name : songNames) text += name + "\r\n";
  return text;
}

}  // namespace platform
