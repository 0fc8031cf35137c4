#pragma once
// A DOS path taken apart: drive, root or relative, components. Slash
// separates like backslash; blanks at the end of the whole path are
// dropped, as the program pads names with blanks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kMaxPathInput = 128;     // an ASCIZ path DOS reads: 127 bytes and the 0
inline constexpr size_t kMaxDirectoryText = 63;  // a directory path without drive and leading backslash

struct DosPath {
  int drive = -1;  // 0 = A:; -1: the current drive
  bool fromRoot = false;
  std::vector<std::string> parts;  // raw component texts; an empty one stands for a doubled separator
  bool trailingSeparator = false;
};

// False when the path is empty or its drive is not a letter.
bool splitDosPath(std::string_view text, DosPath& out);

}  // namespace platform
