#pragma once
// The one way every file of ours is written (songs, albums, exports, sound
// files). A new name or an existing regular file is written to a temporary
// file in the same folder, made with the old file's mode (a new one as the
// umask gives), synced and renamed over the name at the end: whatever ends
// the run before that leaves the old file as it was and no partial file. A
// symbolic link is followed and its target replaced that way, in the
// target's folder. An existing character device, FIFO or socket is written
// straight through (a FIFO that no program reads is an error, never a
// wait); a write error there is an error as anywhere.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class StopSignals;

class OutputFile {
 public:
  // Null with `error` set (one line, without the name) when the way to
  // `path` cannot be opened.
  static std::unique_ptr<OutputFile> open(const std::string& path, std::string& error);
  // Abandons the file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // A device, FIFO or socket: bytes go out as they are written and cannot
  // be gone back to. Otherwise a temporary file that may be sought in.
  bool streamed() const { return streamed_; }
  int descriptor() const { return fd_; }

  // Writes all of `bytes`. A stream that takes nothing waits, until a stop
  // signal of `stop` comes (then stoppedBy() names it). False on failure.
  bool write(std::string_view bytes, StopSignals* stop = nullptr);
  // Puts the file in place (synced, renamed over the name); a stream is
  // closed. False with error() set when that failed (the file is then
  // abandoned).
  bool commit();
  // Removes the temporary file; the old file stays as it was.
  void abandon();

  // Why the last step failed, in words for a message.
  const std::string& error() const { return error_; }
  int stoppedBy() const { return stoppedBy_; }

 private:
  OutputFile() = default;
  bool fail(const std::string& what, int error);

  int fd_ = -1;
  bool streamed_ = false;
  bool done_ = false;
  std::string target_;  // the name the temporary file is renamed to
  std::string temp_;
  std::string error_;
  int stoppedBy_ = 0;
};

struct WriteOutcome {
  std::optional<std::string> error;  // nullopt when written
  int stoppedBy = 0;                 // the stop signal that ended it, if one did
};

// A whole file at once by the rule above; stop signals that come meanwhile
// end the write (the old file stays) and are reported, taken.
WriteOutcome writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace base
