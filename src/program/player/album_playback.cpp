// Album playback: the songs an album file lists, one after another, in a
// small window with keys for the next song, the previous one and leaving.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "program/player/command_loop.h"
#include "program/player/player.h"
#include "program/screen/key_codes.h"

namespace player {

namespace {
constexpr size_t kLineBufferSize = 128;
constexpr char kEndMark = ' ';
constexpr const char* kSongExtension = ".CMS";
constexpr const char* kAlbumKeysText = "<N>ext <P>rior <ESC>";

// The window, its shadow and one row more are saved; the window itself is
// green with bright white text, its shadow black on black.
constexpr int16_t kSavedRow1 = 11, kSavedCol1 = 23, kSavedRow2 = 16, kSavedCol2 = 50;
constexpr int16_t kWindowRow1 = 11, kWindowCol1 = 23, kWindowRow2 = 14, kWindowCol2 = 48;
constexpr int16_t kWindowAttribute = 0x2F;
constexpr int16_t kShadowAttribute = 0x00;
constexpr int16_t kKeepColours = 255;  // PrintAtCursor leaves the cells' attributes
constexpr int16_t kNameRow = 11, kNameColumn = 26;
constexpr int16_t kKeysRow = 13, kKeysColumn = 24;

// The song texts run to column 51; at the end columns 50 to 78 of the
// status rows are cleared.
constexpr int16_t kClearedColumn = 50;
constexpr size_t kClearedWidth = 29;

// Empty, or beginning with a blank: the end mark in AlbumList, a line the
// reader skips in the file.
bool IsBlankEntry(const std::string& entry) { return entry.empty() || entry[0] == ' '; }

// The song file a line names: without its trailing blanks, with ".CMS"
// added unless the name already ends so (in any case).
std::string SongName(const std::string& line) {
  const std::string_view name = std::string_view(line).substr(0, line.find_last_not_of(' ') + 1);
  const std::string_view extension = kSongExtension;
  const bool hasExtension =
      name.size() >= extension.size() &&
      std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                 [](char e, char c) { return std::toupper(static_cast<unsigned char>(c)) == e; });
  std::string result(name);
  if (!hasExtension) result.append(extension);
  return result;
}
}  // namespace

// Names from index 1 on, then the end mark; empty lines and lines that
// begin with a blank are skipped. Reading stops after the last index of the
// list, which then has no room for the mark. A file that cannot be opened
// gives an album without songs.
void Player::ReadAlbum(int16_t index) {
  std::string buffer(kLineBufferSize, ' ');
  int16_t handle = -1;
  dos_.FileOpenRead(SongList[static_cast<size_t>(std::clamp<int16_t>(index, 1, kLastSongIndex))], handle);
  size_t i = 1;
  do {
    const std::string line = dos_.FileReadLine(handle, buffer);
    if (!IsBlankEntry(line)) AlbumList[i++] = SongName(line);
  } while (i <= kLastAlbumIndex && dos_.FileAtEnd(handle) == 0);
  if (i <= kLastAlbumIndex) AlbumList[i].assign(1, kEndMark);
  dos_.FileClose(handle);
}

void Player::PlayAlbum(int16_t index) {
  index = std::clamp<int16_t>(index, 1, kLastSongIndex);
  ShowNowLoading();
  ReadAlbum(index);
  AlbumActive = -1;
  OpenAlbumWindow(SongList[static_cast<size_t>(index)]);
  for (int16_t i = 1; i <= kLastAlbumIndex; ++i) {
    if (IsBlankEntry(AlbumList[static_cast<size_t>(i)]) || AlbumActive != -1) break;
    ShowNowLoading();
    PlaySongFile(AlbumList[static_cast<size_t>(i)]);
    WaitForAlbumSong(i);
  }
  CloseAlbumWindow();
  ExitCode = kNoRepaint;
}

void Player::OpenAlbumWindow(const std::string& albumName) {
  screen_.SaveRect(kSavedRow1, kSavedCol1, kSavedRow2, kSavedCol2, ScreenSaveBuffer, 0);
  screen_.ClearRect(kWindowRow1, kWindowCol1, kWindowRow2, kWindowCol2, kWindowAttribute);
  console_.MoveCursor(kNameRow, kNameColumn);
  screen_.PrintAtCursor(albumName, kKeepColours);
  console_.MoveCursor(kKeysRow, kKeysColumn);
  screen_.PrintAtCursor(kAlbumKeysText, kKeepColours);
  screen_.PaintRect(kWindowRow1, kWindowCol1, kWindowRow2, kWindowCol2, kWindowAttribute);
  screen_.PaintRect(kWindowRow2 + 1, kWindowCol1 + 1, kWindowRow2 + 1, kWindowCol2 + 1, kShadowAttribute);
  screen_.PaintRect(kWindowRow1 + 1, kWindowCol2 + 1, kWindowRow2 + 1, kWindowCol2 + 2, kShadowAttribute);
}

void Player::CloseAlbumWindow() {
  SetNormalColours();
  for (int16_t row = 2; row <= 5; ++row) {
    console_.MoveCursor(row, kClearedColumn);
    console_.Print(std::string(kClearedWidth, ' '));
  }
  screen_.RestoreRect(kSavedRow1, kSavedCol1, kSavedRow2, kSavedCol2, ScreenSaveBuffer, 0);
}

// Until the song ends, or a key says otherwise: Esc leaves the album (the
// song plays on), N goes on to the next song, P back to the previous one
// (the first song again from the first). No stop request: the next play
// request replaces the song. A keyboard poll that finds nothing lets the
// machine idle until a key or the driver's next report.
void Player::WaitForAlbumSong(int16_t& i) {
  while (PlayStatus() != 0) {
    const std::string key = console_.ReadKey();
    if (key.empty()) continue;
    switch (key[0]) {
      case screen::kCodeEsc: AlbumActive = 0; return;
      case 'N':
      case 'n': return;
      case 'P':
      case 'p': i = static_cast<int16_t>(std::max(i - 2, 0)); return;
      default: break;
    }
  }
}

}  // namespace player
