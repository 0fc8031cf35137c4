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
#include <vector>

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
  // A stream's write that waits for its reader, now or later, fails
  // instead (the program is ending). Safe from another thread.
  void stopWaiting();

  // Why the last step failed, in words for a message.
  const std::string& error() const { return error_; }
  int stoppedBy() const { return stoppedBy_; }

 private:
  friend struct FileSet;
  OutputFile() = default;
  bool fail(const std::string& what, int error);
  // The two halves of commit(), for files put in place together: synced
  // and closed (a stream is done then), then renamed over the name. With a
  // file already there the two trade places, so that the old one can come
  // back until the set is whole.
  enum class Placed { Not, New, Traded, Replaced };
  bool seal();
  bool place(Placed& how);

  int fd_ = -1;
  bool streamed_ = false;
  bool done_ = false;
  std::string target_;  // the name the temporary file is renamed to
  std::string temp_;
  std::string error_;
  int stoppedBy_ = 0;
  int giveUp_ = -1;  // a stream's: readable once its waits are given up
};

struct WriteOutcome {
  std::optional<std::string> error;  // nullopt when written
  int stoppedBy = 0;                 // the stop signal that ended it, if one did
  std::string path;                  // the file the error is about
};

// A whole file at once by the rule above; stop signals that come meanwhile
// end the write (the old file stays) and are reported, taken.
WriteOutcome writeWholeFile(const std::string& path, std::string_view bytes);

// Several files that belong together (the parts of a song and their
// album), all or none: each is written to its temporary file, and only
// once every one is written and synced are they put in place. A failure
// or a stop signal before that leaves every old file as it was and no
// temporary file. (A device or FIFO among them is written straight
// through as it comes, as always.)
struct FileContent {
  std::string path;
  std::string_view bytes;
};
WriteOutcome writeWholeFiles(const std::vector<FileContent>& files);

// The rule every writer keeps before it reads or writes anything: an
// output is never one of its own inputs, whatever the path (the same
// device and inode, symbolic links followed, a hard link the same file).
// The one line (without the output's name) that refuses it, or nullopt
// when it is none of them (or does not exist yet).
std::optional<std::string> outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace base
