#pragma once
// A song file judged as the player and its driver judge it: the player
// checks the "CM" signature and loads the file as whole 16-bit words, at
// most 65,534 bytes, over a buffer of zeros; the driver then checks what it
// was given. The verdict is the text the player shows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cms/song.h"
#include "song/output_file.h"

namespace song {

inline constexpr size_t kCheckReadBytes = 65536;         // more than the player ever loads
inline constexpr uint64_t kLargestDosFile = 1ull << 32;  // DOS describes sizes below this only

struct SongVerdict {
  bool valid = false;
  std::string shown;  // ": Invalid Song File.", "Error In Song" or "Now Playing:"
  platform::SongFault fault = platform::SongFault::None;
  size_t offset = 0;                  // of the fault in the file
  std::string problem;                // what is wrong there; empty when valid
  std::vector<std::string> warnings;  // bytes the player leaves behind that do not matter
  platform::Song song;                // the driver's copy when valid
};

// `head` is the file from offset 0, at least its first kCheckReadBytes bytes
// when it has them; `fileSize` the whole file's size.
SongVerdict judgeSong(std::span<const uint8_t> head, uint64_t fileSize);

// The bytes the player hands to the driver: the file's whole words, at
// most 65,534 bytes, followed by the zeros of the cleared buffer.
std::vector<uint8_t> playerBuffer(std::span<const uint8_t> head, uint64_t fileSize);

// A song file read and judged: `unreadable` says why it could not be read
// at all (the player then shows ": Invalid Song File." too).
struct JudgedFile {
  std::optional<std::string> unreadable;
  FileBytes file;  // its first kCheckReadBytes bytes and its size
  SongVerdict verdict;
};
JudgedFile judgeFile(const std::string& path);

// Why a song the player would not play is refused, the same wherever it is
// said: "offset 2 (0002h): format version 2, not 1; the player shows "Error
// In Song"" (names from outside escaped).
std::string refusalReason(const SongVerdict& verdict, const std::string& path);

}  // namespace song
