// The note-list compiler over fuzzed text: what it makes is a song the
// player and the driver accept; what it refuses it refuses with a message
// at a place in the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

#include "song/format/note_list.h"
#include "song/format/check.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = song::compileSong(text);
  if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&result)) {
    Require(bytes->size() <= 65534 && bytes->size() % 2 == 0);
    const song::SongVerdict verdict = song::judgeSong(*bytes, bytes->size());
    Require(verdict.valid);
    return 0;
  }
  const song::SongError& error = std::get<song::SongError>(result);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (error.line < 0 || error.line > lines)
    std::fprintf(stderr, "line %d of %d, column %d: %s\n", error.line, lines, error.column, error.message.c_str());
  Require(!error.message.empty());
  Require(error.line >= 0 && error.line <= lines);
  // The column lies on its line, or just past its end (a missing value);
  // 0 names no column (a fault of the whole song).
  if (error.line >= 1) {
    size_t start = 0;
    for (int l = 1; l < error.line; ++l) start = text.find('\n', start) + 1;
    const size_t end = std::min(text.find('\n', start), text.size());
    Require(error.column >= 0 && static_cast<size_t>(error.column) <= end - start + 1);
  }
  return 0;
}
