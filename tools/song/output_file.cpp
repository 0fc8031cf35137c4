/*
 * Writes the song tools' output through base's file writer and reads the start of input files.
 * Both writers pass base's outcome to endIfStopped before they report an error, so a stop signal
 * ends the process only after base has finished its work. Reading takes regular files only and
 * hands back the whole file's size beside the bytes asked for.
 */
#include "song/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "base/message_text.h"
#include "base/output_file.h"

namespace song {

namespace {

// The old files are as they were and nothing partial is left: the tool
// now ends as a stop signal asked.
void endIfStopped(const base::WriteOutcome& outcome) {
  if (outcome.stoppedBy == 0) return;
  // The default action has to be back in place first, or raise could run an installed handler and
  // the process would go on.
  std::signal(outcome.stoppedBy, SIG_DFL);
  std::raise(outcome.stoppedBy);
}

}  // namespace

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
  const base::WriteOutcome outcome = base::writeWholeFile(path, bytes);
  endIfStopped(outcome);
  return outcome.error;
}

std::optional<WriteFailure> writeWholeFiles(const std::vector<FileToWrite>& files,
                                            const std::vector<std::string>& inputs) {
  // Every path is checked before the first byte is written, so one refusal leaves all the files
  // alone.
  for (const FileToWrite& f : files)
    if (auto refused = base::outputIsAnInput(f.path, inputs)) return WriteFailure{f.path, *refused};
  const base::WriteOutcome outcome = base::writeWholeFiles(files);
  endIfStopped(outcome);
  if (!outcome.error) return std::nullopt;
  return WriteFailure{outcome.path, *outcome.error};
}

bool refusedOverInput(const std::string& out, const std::vector<std::string>& inputs) {
  const auto refused = base::outputIsAnInput(out, inputs);
  if (refused) std::cerr << base::printable(out) << ": " << *refused << "\n";
  return refused.has_value();
}

std::optional<std::string> readFileHead(const std::string& path, size_t limit, FileBytes& out) {
  // O_NONBLOCK matters for a named pipe: without it, open would wait for a writer before the file
  // type could be refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string("cannot read: ") + std::strerror(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Saved because close may change errno.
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
    // A signal cut the read short before any byte came, so it is tried again.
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
  // Corrects the size only when the whole file was wanted. With a smaller limit the true end was
  // not looked for, so the stated size stays.
  if (done < out.size && out.size <= limit) out.size = done;
  close(fd);
  return std::nullopt;
}

}  // namespace song
