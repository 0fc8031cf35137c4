#pragma once
// Writes a whole file or nothing, by the rule every output of ours follows
// (base/output_file.h): a failure or a stop signal never leaves a partial
// file behind, and an existing file stays as it was.
#include <optional>
#include <string>
#include <string_view>

namespace song {

// nullopt on success, else a one-line reason. A stop signal (SIGTERM,
// SIGINT, SIGHUP) that comes meanwhile ends the tool by that signal, once
// the temporary file is gone.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes);

// Reads at most `limit` bytes of a regular file; the error names why not.
struct FileBytes {
  std::string bytes;
  unsigned long long size = 0;  // of the whole file
};
std::optional<std::string> readFileHead(const std::string& path, size_t limit, FileBytes& out);

}  // namespace song
