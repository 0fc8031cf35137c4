#pragma once
// What one FileReadLine call gives, worked out from the file's bytes: the
// bytes up to the first line end (CR LF, LF or CR) of one read of the
// buffer's size, the file position just past that end (or past the bytes
// read), one end-of-file mark dropped, and the error numbers for no bytes
// (62) and for a line longer than the buffer (83).
#include <algorithm>
#include <cstdint>
#include <string>

namespace fuzz {

struct ExpectedLine {
  std::string line;
  int16_t error = 0;
};

inline ExpectedLine ReadLineModel(const std::string& content, size_t& position, size_t bufferSize) {
  if (bufferSize == 0) return {"", 83};
  const size_t m = position < content.size() ? std::min(bufferSize, content.size() - position) : 0;
  if (m == 0) return {"", 62};
  const std::string bytes = content.substr(position, m);
  const size_t end = bytes.find_first_of("\r\n");
  std::string line = bytes.substr(0, end);
  if (end == std::string::npos) {
    position += m;
  } else {
    const size_t next = position + end + 1;  // in the file: an LF after a CR goes with it
    position = next + (bytes[end] == '\r' && next < content.size() && content[next] == '\n' ? 1 : 0);
  }
  if (!line.empty() && line.back() == '\x1A') line.pop_back();
  if (line.empty()) return {"", 0};
  if (end != std::string::npos || m < bufferSize) return {line, 0};
  return {line, 83};
}

}  // namespace fuzz
