// The album reader over a fuzzed album file: the names it puts in the
// album list are the file's lines as FileReadLine gives them (blank ones
// skipped), without trailing blanks and with ".CMS" unless they end so; at
// most 50, then the end mark when there is room; the file is closed again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_map.h"
#include "program/player/player.h"
#include "program/screen/screen.h"
#include "fuzz/line_model.h"
#include "fuzz/toolkit_rig.h"
#include "fuzz/require.h"

namespace {

constexpr size_t kLineBuffer = 128;

// The player's objects over the toolkit's machine, with the album as
// SongList(1).
struct Rig : fuzz::ToolkitRig {
  screen::Screen screen{*machine};
  player::Player player{*machine, screen, *toolkit, platform::kProgramSegment};
  Rig() {
    player.CreateArrays();
    player.SongList[1] = "T.ALB        ";
  }
};

std::string SongName(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  std::string tail = line.size() >= 4 ? line.substr(line.size() - 4) : "";
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".CMS" ? line : line + ".CMS";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  const std::string content(reinterpret_cast<const char*>(data), size);
  rig.write("T.ALB", content);
  player::Player& p = rig.player;
  std::fill(p.AlbumList.begin(), p.AlbumList.end(), std::string("unread"));
  p.ReadAlbum(1);

  // The album as the lines of the file give it.
  std::vector<std::string> want;
  size_t position = 0;
  do {
    const std::string line = fuzz::ReadLineModel(content, position, kLineBuffer).line;
    if (!line.empty() && line[0] != ' ') want.push_back(SongName(line));
  } while (want.size() < player::kLastAlbumIndex && position < content.size());
  for (size_t i = 0; i < want.size(); ++i) Require(p.AlbumList[i + 1] == want[i]);
  if (want.size() < player::kLastAlbumIndex) Require(p.AlbumList[want.size() + 1] == " ");
  Require(rig.noHandleOpen());  // the file is closed again
  return 0;
}
