#include "program/player/player.h"

#include <algorithm>
#include <utility>

namespace player {

namespace {
constexpr size_t kTextSize = 32;
constexpr int32_t kFirstTextOffset = 32;
constexpr uint16_t kSongBufferWords = kSongBufferBytes / 2;
constexpr int16_t kWordElements = 2;  // element size code of FileLoadFar
}  // namespace

void Player::ShowNowLoading() {
  console_.MoveCursor(2, 1);
  console_.Print(std::string(19, ' '));
  console_.MoveCursor(2, 1);
  console_.Print(kNowLoadingText);
}

void Player::StartSong() {
  ShowNowLoading();
  PlaySongFile(SongList[static_cast<size_t>(SelectedIndex)]);
}

void Player::PlaySongFile(const std::string& name) {
  SetBrightColours();
  SetPlayStatus(0);
  int16_t handle = -1;
  dos_.FileOpenRead(name, handle);
  const uint32_t size = dos_.FileSize(handle);
  std::string signature(2, ' ');
  dos_.FileReadBytes(handle, signature);
  if (signature != "CM") {
    console_.MoveCursor(2, 1);
    console_.Print(name + kInvalidSongText);
    SetNormalColours();
    dos_.FileClose(handle);
    return;
  }

  dos_.FileSeek(handle, kFirstTextOffset);
  std::string texts[3];
  for (std::string& text : texts) {
    text.assign(kTextSize, ' ');
    dos_.FileReadBytes(handle, text);
  }
  console_.MoveCursor(5, 1);
  console_.Print("Length:");
  console_.Print(std::string(20, ' '));
  // A shorter figure blanks the cells that a longer one before it used.
  const std::string figure = FormatMasked("##,###", size);
  console_.Print(figure +
                 std::string(lengthFigureWidth_ > figure.size() ? lengthFigureWidth_ - figure.size() : 0, ' '));
  lengthFigureWidth_ = figure.size();
  dos_.FileClose(handle);
  for (int16_t i = 0; i < 3; ++i) {
    console_.MoveCursor(static_cast<int16_t>(2 + i), 20);
    console_.Print(texts[i]);
  }

  // Whole words only, and never more than the buffer holds: a longer file
  // loads what fits and the driver judges it.
  const auto count = static_cast<uint16_t>(std::min<uint32_t>(size / 2, kSongBufferWords));
  // The song loads into the buffer the driver is not playing from, so a
  // song that plays goes on whole until the play request replaces it, with
  // no stop request between them. Nothing of an earlier song may stay
  // behind the new one.
  const std::string zeros(kSongBufferBytes, '\0');
  machine_.memory().writeBlock(SpareSongBuffer, 0, zeros.data(), kSongBufferBytes);
  dos_.FileLoadFar(name, SpareSongBuffer, 0, kWordElements, count);

  Driver.in.ax = static_cast<uint16_t>(RepeatCode);
  Driver.in.bx = kPlayStatusOffset;
  Driver.in.es = dataSegment_;
  Driver.in.cx = SpareSongBuffer;
  const uint16_t reply = CallDriver();
  // A song the driver took plays from the new buffer; after a refused one
  // the old buffer stays the driver's.
  if (reply == 0) std::swap(SongBuffer, SpareSongBuffer);
  console_.MoveCursor(2, 1);
  console_.Print(reply != 0 ? kErrorInSongText : kNowPlayingText);
  SetNormalColours();
}

}  // namespace player
