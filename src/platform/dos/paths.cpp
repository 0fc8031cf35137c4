/*
 * Takes a DOS path apart in one pass from the outside in: blanks, drive, leading and trailing
 * separator, then the parts between.
 */
#include "platform/dos/paths.h"

namespace platform {

bool splitDosPath(std::string_view text, DosPath& out) {
  out = {};
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= 2 && text[1] == ':') {
    const char d = text[0];
    if (d >= 'a' && d <= 'z') {
      out.drive = d - 'a';
    } else if (d >= 'A' && d <= 'Z') {
      out.drive = d - 'A';
    } else {
      return false;
    }
    text.remove_prefix(2);
  }
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (!text.empty() && separator(text.front())) {
    out.fromRoot = true;
    text.remove_prefix(1);
  }
  if (!text.empty() && separator(text.back())) {
    out.trailingSeparator = true;
    text.remove_suffix(1);
  }
  // Nothing left is still a path when a drive or root was named: "C:" gives drive 2 and no parts.
  if (text.empty()) return out.drive >= 0 || out.fromRoot;
  size_t start = 0;
  // Running i to the size itself closes the last part; "A\\\\B" with its doubled separator gives
  // "A", "" and "B".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separator(text[i])) {
      out.parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return true;
}

}  // namespace platform
