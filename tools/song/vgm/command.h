#pragma once
// The song tool's commands for VGM logs: import of a log (plain or gzip,
// told by content), export of a song, and check and info of a log. Each
// prints its report on stdout and its errors, one line each, on stderr,
// and returns the tool's exit status.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "song/vgm/file.h"

namespace song {

// The log a file's bytes hold (`fileSize` the whole file's), or why not,
// as import says it.
std::variant<VgmLog, std::string> vgmLogOf(std::span<const uint8_t> bytes, unsigned long long fileSize);

// A file that starts as a VGM log or a gzip stream does.
bool isVgmFile(const std::string& path);

// The input of import's command line is a VGM log.
bool importsVgm(const std::vector<std::string>& args);

int importVgmCommand(const std::vector<std::string>& args);
int exportVgmCommand(const std::vector<std::string>& args);

// One line: would the log import, and how.
int checkVgm(const std::string& path);
int infoVgm(const std::string& path);

}  // namespace song
