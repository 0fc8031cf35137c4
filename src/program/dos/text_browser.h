#pragma once
// The text file browser: a text file of any length shown in a window of the
// text screen through a 32 KB work buffer that slides over the file half by
// half, moved with the cursor keys. One call runs modally until Esc, or
// handles one key per call with the whole state in the caller's record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace screen {
class Screen;
}

namespace dos {

class DosToolkit;

// The state record the caller holds between calls: 16 words.
using BrowserRecord = std::array<int16_t, 16>;

// Words of the record; the 32-bit fields take two words, low word first.
namespace browser_word {
inline constexpr size_t kAttribute = 0;
inline constexpr size_t kTopRow = 1;
inline constexpr size_t kLeftColumn = 2;
inline constexpr size_t kBottomRow = 3;
inline constexpr size_t kRightColumn = 4;
inline constexpr size_t kScroll = 5;           // characters hidden at the left
inline constexpr size_t kTopPosition = 6;      // buffer offset of the top line
inline constexpr size_t kHandle = 7;           // -1: no file open
inline constexpr size_t kDataEnd = 8;          // FFFFh: the whole buffer holds file data
inline constexpr size_t kLineCounter = 9;      // and 10; negative while the end of the text shows
inline constexpr size_t kTarget = 12;          // and 13; file offset for action 3
inline constexpr size_t kWindowPosition = 14;  // and 15; file offset held at buffer offset 4000h
}  // namespace browser_word

// Actions.
inline constexpr int16_t kBrowseModal = 0;    // start, then keys until Esc
inline constexpr int16_t kBrowseStart = 1;    // start, one key, return
inline constexpr int16_t kBrowseRedraw = 2;   // redraw, one key, return
inline constexpr int16_t kBrowseStep = 3;     // move to the target if any, one key, return
inline constexpr int16_t kBrowseEscaped = 4;  // after Esc: becomes 3
inline constexpr int16_t kBrowseClose = 5;    // and above: close the file

inline constexpr uint16_t kBrowserBufferBytes = 0x8000;

class TextFileBrowser {
 public:
  TextFileBrowser(DosToolkit& dos, screen::Screen& screen);

  // name: the file; key in: a key code to handle first (0: none), out: the
  // last key code read; action: see above; record: the caller's state; the
  // work buffer of 32,768 bytes at bufferSegment:bufferOffset.
  void TextBrowser(const std::string& name, int16_t& key, int16_t& action, BrowserRecord& record,
                   uint16_t bufferSegment, uint16_t bufferOffset);

  // The characters of text into consecutive cells of page 0 from (row,
  // column), 1-based, each with the attribute's low byte; 255 keeps the
  // cells' attributes. Cells past the end of the page are not written.
  void WriteTextAt(std::string_view text, int16_t row, int16_t column, int16_t attribute);

 private:
  // The working copy of the record.
  struct State {
    int16_t attribute = 0;
    int16_t topRow = 0, leftColumn = 0, bottomRow = 0, rightColumn = 0;
    uint16_t scroll = 0;
    uint16_t topPosition = 0;
    int16_t handle = -1;
    uint16_t dataEnd = 0xFFFF;
    int32_t lineCounter = 1;
    int16_t unused = 0;
    uint32_t target = 0;
    uint32_t windowPosition = 0xFFFFFFFF;
  };
  using KeyStep = void (TextFileBrowser::*)(uint16_t& position);

  void Load(const BrowserRecord& record);
  void Store(BrowserRecord& record) const;
  void Start(const std::string& name, int16_t& key, int16_t& action, BrowserRecord& record);
  void KeyLoop(int16_t& key, int16_t& action);
  void Finish(int16_t& action, BrowserRecord& record);
  int16_t PollKey();
  void CloseFile();

  // The window over the file.
  uint32_t WindowStart() const;
  uint32_t FileOffset(uint16_t position) const { return WindowStart() + position; }
  uint8_t ByteAt(uint16_t position) const;
  void Fill(uint16_t offset, uint16_t count, uint32_t fileOffset);
  void CopyHalf(uint16_t from, uint16_t to);
  std::optional<uint8_t> NextByte(uint16_t& position);
  std::optional<uint8_t> PreviousByte(uint16_t& position);
  // Searches for line feeds that read the buffer in blocks, as the byte
  // by byte reads of NextByte and PreviousByte would find them.
  bool InVideoMemory(uint16_t from, uint16_t to) const;
  uint16_t FindLineFeed(uint16_t from, uint16_t to) const;
  uint16_t AfterLastLineFeed(uint16_t to) const;
  bool SkipPastLineFeed(uint16_t& position);
  bool BackToLineFeed(uint16_t& position);
  void KeepTopInBuffer(uint32_t topFileOffset);
  bool AtEndOfText(uint16_t& position);

  // Lines and the end flag.
  bool EndFlag() const { return state_.lineCounter < 0; }
  void SetEndFlag();
  void ClearEndFlag();
  void LineBack(uint16_t& position);
  void LineForward(uint16_t& position);
  void LinesBack(uint16_t& position, int count);

  // Keys, by scan code from 71.
  void Home(uint16_t& position);
  void Up(uint16_t& position);
  void PageUp(uint16_t& position);
  void Left(uint16_t& position);
  void Right(uint16_t& position);
  void End(uint16_t& position);
  void Down(uint16_t& position);
  void PageDown(uint16_t& position);
  void Still(uint16_t& position);
  static const std::array<KeyStep, 11> kKeySteps;

  void MoveToTarget();
  void DrawPage();

  platform::Machine& machine_;
  DosToolkit& dos_;
  screen::Screen& screen_;
  State state_;
  int height_ = 0, width_ = 0;
  std::array<uint8_t, 80> rowBuffer_{};
  std::vector<uint8_t> half_;  // a half of the buffer on its way to the other half
  // The work buffer, normalised so that its offsets 0..7FFFh follow base_.
  uint16_t bufferSegment_ = 0, base_ = 0;
};

}  // namespace dos
