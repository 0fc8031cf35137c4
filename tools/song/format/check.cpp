/*
 * Judges a song file from its first bytes and its size, and explains a refusal with an offset and
 * a reason. The size and signature are tested first; only then is the player's buffer rebuilt and
 * given to the driver's check. That check names the kind of fault, and a walk over the event
 * stream finds the place for faults inside it. Reading a file and wording the refusal are thin
 * layers around this judgement.
 */
#include "song/format/check.h"

#include <algorithm>
#include <cstdio>

#include "base/message_text.h"
#include "program/player/texts.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"

namespace song {

namespace {

std::string hex(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s += digits[(v >> 4) & 15];
  s += digits[v & 15];
  return s + "h";
}

// Whole words only: a file of 7 bytes gives 6. The smallest of file size, bytes at hand and the
// player's limit wins, so the result never exceeds head.size() and copying that many bytes stays
// within `head`.
size_t loadedBytes(std::span<const uint8_t> head, uint64_t fileSize) {
  return static_cast<size_t>(std::min<uint64_t>(std::min<uint64_t>(fileSize, head.size()), kMaxSongBytes) / 2 * 2);
}

}  // namespace

std::vector<uint8_t> playerBuffer(std::span<const uint8_t> head, uint64_t fileSize) {
  std::vector<uint8_t> buffer(platform::kSongBufferBytes, 0);
  const size_t n = loadedBytes(head, fileSize);
  std::copy(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n), buffer.begin());
  return buffer;
}

SongVerdict judgeSong(std::span<const uint8_t> head, uint64_t fileSize) {
  SongVerdict v;
  if (fileSize >= kLargestDosFile) {
    v.shown = player::kInvalidSongText;
    v.problem = "DOS does not open a file of 4 GiB or more";
    return v;
  }
  // The size tests come first, since they keep head[0] and head[1] within the span.
  if (fileSize < 2 || head.size() < 2 || head[0] != 'C' || head[1] != 'M') {
    v.shown = player::kInvalidSongText;
    v.problem = fileSize < 2 ? "the file is too short to hold the signature \"CM\"" : "no signature \"CM\"";
    return v;
  }
  const std::vector<uint8_t> buffer = playerBuffer(head, fileSize);
  platform::SongCheck check = platform::checkSong(buffer);
  v.fault = check.fault;
  const size_t loaded = loadedBytes(head, fileSize);
  // Unlike the buffer, this span keeps an odd last byte and what was read beyond the load limit,
  // so that an end mark the player misses can still be found and reported.
  const std::span<const uint8_t> file = head.subspan(0, std::min<size_t>(head.size(), fileSize));
  switch (check.fault) {
    case platform::SongFault::None:
      v.valid = true;
      v.shown = player::kNowPlayingText;
      v.song = std::move(check.song);
      if (fileSize > kMaxSongBytes)
        v.warnings.push_back("the bytes after offset 65,533 are not loaded (the end mark lies before them)");
      else if (fileSize % 2 != 0)
        v.warnings.push_back("the odd last byte is not loaded (the end mark lies before it)");
      return v;
    case platform::SongFault::Version:
      v.offset = 2;
      // Read from the buffer, not from `head`: in a file of just "CM" this byte is one of the
      // cleared zeros, and the message gives version 0 and adds that the file ends before it.
      v.problem = "format version " + std::to_string(buffer[2]) + ", not 1";
      if (loaded <= 2) v.problem += " (the file ends before it)";
      break;
    case platform::SongFault::TickRate: {
      v.offset = 4;
      // Low byte first: 2Ch 01h gives 300. `loaded` is even, so at 4 or less both bytes are
      // missing from the file and the rate reads as 0.
      const unsigned rate = buffer[4] | buffer[5] << 8;
      v.problem = "tick rate " + std::to_string(rate) + ", not 1 to 1000";
      if (loaded <= 4) v.problem += " (the file ends before it)";
      break;
    }
    case platform::SongFault::InvalidOpcode: {
      // The walk covers the loaded bytes alone, without the zeros behind them, and its stopping
      // place serves both as the offset and as the index of the opcode quoted.
      const StreamWalk walk = walkStream(std::span<const uint8_t>(buffer).subspan(0, loaded));
      v.offset = walk.offset;
      v.problem = "invalid opcode " + hex(buffer[walk.offset]);
      break;
    }
    case platform::SongFault::NoEndMark: {
      const StreamWalk inFile = walkStream(file);
      if (loaded <= platform::kSongHeaderBytes) {
        v.offset = loaded;
        // A mark at or after `loaded` exists in the file but never reaches the driver. With 201
        // bytes, 200 are loaded, and a mark at offset 200 is the odd last byte.
        v.problem = "the file ends before the event stream at offset 128";
      } else if (inFile.stop == StreamWalk::Stop::EndMark && inFile.offset >= loaded) {
        v.offset = inFile.offset;
        v.problem = inFile.offset >= kMaxSongBytes
                        ? "the end mark lies past the 65,534 bytes the player loads"
                        : "the end mark is the odd last byte, which the player does not load";
      } else {
        // The walk over the whole span may run past what the player loads, so the offset is held
        // to the end of the loaded part.
        v.offset = std::min(inFile.offset, loaded);
        if (fileSize > loaded)  // the player left bytes behind
          v.problem = "no end mark within the " + grouped(loaded) + " bytes the player loads";
        else if (inFile.offset < loaded)
          v.problem = "the command here is cut off by the end of the file, with no end mark";
        else
          v.problem = "no end mark before the end of the file";
      }
      break;
    }
  }
  v.shown = player::kErrorInSongText;
  return v;
}

// For an unreadable file the verdict keeps its defaults, not valid and with no text or problem, so
// callers must look at `unreadable` before they use it.
JudgedFile judgeFile(const std::string& path) {
  JudgedFile judged;
  judged.unreadable = readFileHead(path, kCheckReadBytes, judged.file);
  const std::string& bytes = judged.file.bytes;
  if (!judged.unreadable)
    judged.verdict = judgeSong({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, judged.file.size);
  return judged;
}

std::string refusalReason(const SongVerdict& verdict, const std::string& path) {
  char where[48];
  std::snprintf(where, sizeof where, "offset %zu (%04zXh): ", verdict.offset, verdict.offset);
  // The player shows the name before ": Invalid Song File.", not before
  // "Error In Song".
  std::string shown = verdict.shown;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  if (shown != player::kErrorInSongText) shown = base::printable(path.substr(path.rfind('/') + 1)) + shown;
  return where + verdict.problem + "; the player shows \"" + shown + "\"";
}

}  // namespace song
