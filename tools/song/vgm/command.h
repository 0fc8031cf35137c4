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

// The parts of a song too long for one (OUT1.CMS, OUT2.CMS, ... and the
// album OUT.ALB) made from IN, written all or none as the VGM import writes
// its own, after the summary's lines; the tool's exit status.
int writeSongParts(const std::string& in, const std::string& out, const std::vector<std::vector<uint8_t>>& parts,
                   const std::vector<std::string>& summary);
int exportVgmCommand(const std::vector<std::string>& args);

// One line: would the log import, and how.
int checkVgm(const std::string& path);
int infoVgm(const std::string& path);

}  // namespace song
