#pragma once
// Writes a whole file or nothing, by the rule every output of ours follows
// (base/output_file.h): a failure or a stop signal never leaves a partial
// file behind, and an existing file stays as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_file.h"

namespace song {

// nullopt on success, else a one-line reason. A stop signal (SIGTERM,
// SIGINT, SIGHUP) that comes meanwhile ends the tool by that signal, once
// the temporary file is gone.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes);

// Files that belong together (the parts of a split song and their album),
// all or none: nothing is put in place until every one is written, and a
// failure or stop signal at any point leaves every old file as it was and
// no temporary file. None may be one of `inputs`: that is refused before
// anything is written. Stop signals end the tool as above.
using FileToWrite = base::FileContent;  // a path and its bytes
struct WriteFailure {
  std::string path;    // the file at fault
  std::string reason;  // one line, without the name
};
std::optional<WriteFailure> writeWholeFiles(const std::vector<FileToWrite>& files,
                                            const std::vector<std::string>& inputs);

// True, with the one line on stderr that refuses it, when `out` is one of
// `inputs` (base/output_file.h): every command asks before it reads or
// writes anything.
bool refusedOverInput(const std::string& out, const std::vector<std::string>& inputs);

// Reads at most `limit` bytes of a regular file; the error names why not.
struct FileBytes {
  std::string bytes;
  unsigned long long size = 0;  // of the whole file
};
std::optional<std::string> readFileHead(const std::string& path, size_t limit, FileBytes& out);

}  // namespace song
