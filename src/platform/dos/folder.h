#pragma once
// A host folder as DOS sees it: its files and subfolders with their DOS
// names, attributes, sizes and time stamps. Only regular files and folders
// are shown; a symbolic link only when its target lies inside the mount
// (then as its target); pipes, sockets and devices never.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/names.h"

namespace platform {

// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrLabel = 0x08,
                         kAttrDirectory = 0x10, kAttrArchive = 0x20;

struct FolderEntry {
  std::string hostName;  // empty for the "." and ".." entries and the label
  std::string dosName;   // "NAME.EXT"
  NameForm form;
  uint8_t attributes = 0;
  uint32_t size = 0;     // capped at FFFFFFFFh
  uint16_t time = 0, date = 0;
  bool readable = true;  // the user may read the file (list the folder)
};

// True when `path` is `root` or lies below it (both real paths).
bool insideRoot(const std::string& path, const std::string& root);

// Lists the real host folder `folder` below the real mount root `root`,
// sorted by DOS name. Returns 0 or the errno of the host.
int listFolder(const std::string& folder, const std::string& root, std::vector<FolderEntry>& out);

// DOS's packed date and time of a host time stamp (local time), clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void dosTimeStamp(int64_t unixSeconds, uint16_t& time, uint16_t& date);

}  // namespace platform
