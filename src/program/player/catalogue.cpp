#include "program/player/player.h"

namespace player {

namespace {
constexpr size_t kEntryWidth = 13;
constexpr size_t kStatusWidth = 80;

std::string PaddedEntry(const std::string& name) {
  std::string entry = name + std::string(kEntryWidth, ' ');
  entry.resize(kEntryWidth);
  return entry;
}
}  // namespace

void Player::ScanCatalogue() {
  SongList.assign(kLastSongIndex + 1, "");
  int16_t count = 0;
  // Songs first, then albums while there is room; each group in the order
  // the directory search returns it.
  for (const char* pattern : {"*.CMS", "*.ALB"}) {
    bool first = true;
    while (count < kLastSongIndex) {
      const std::string name = first ? console_.DirectorySearch(pattern) : console_.DirectorySearchNext();
      first = false;
      if (name.empty()) break;
      SongList[static_cast<size_t>(++count)] = PaddedEntry(name);
    }
  }
  SongCount = count;

  SetBrightColours();
  console_.MoveCursor(24, 1);
  console_.Print(std::string(kStatusWidth, ' '));
  console_.MoveCursor(24, 1);
  std::string status;
  if (SongCount == 0) {
    status = "No songs found in " + console_.CurrentDirectory();
    SongList[1] = "";
  } else {
    status = FormatNumber(SongCount) + " songs found in " + console_.CurrentDirectory();
    TopIndex = 1;
  }
  // A very deep directory is cut at the end of the row, never reaching row 25.
  if (status.size() > kStatusWidth) status.resize(kStatusWidth);
  console_.Print(status);
  ShowTimes();
  SetNormalColours();
}

void Player::ShowTimes() {
  console_.MoveCursor(24, 66);
  console_.Print("Times: ");
  console_.PrintMasked("###", RepeatCode - 256);
}

}  // namespace player
