#pragma once
// Writes a whole file or nothing: the bytes go to a temporary file beside
// the target, which is renamed over it only once everything is written, so
// a failure never leaves a partial file behind.
#include <optional>
#include <string>
#include <string_view>

namespace song {

// nullopt on success, else a one-line reason.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes);

// Reads at most `limit` bytes of a regular file; the error names why not.
struct FileBytes {
  std::string bytes;
  unsigned long long size = 0;  // of the whole file
};
std::optional<std::string> readFileHead(const std::string& path, size_t limit, FileBytes& out);

}  // namespace song
