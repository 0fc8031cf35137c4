#include "program/dos/text_browser.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/memory_map.h"
#include "program/dos/toolkit.h"
#include "program/screen/key_codes.h"
#include "program/screen/screen.h"
#include "program/screen/video_cells.h"

namespace dos {

namespace {

using platform::Regs;

constexpr uint16_t kHalf = 0x4000;
constexpr uint16_t kWhole = 0x8000;
constexpr uint16_t kAllData = 0xFFFF;       // data end while the whole buffer holds file data
constexpr uint32_t kNoWindow = 0xFFFFFFFF;  // window position before the first fill
constexpr uint8_t kLineFeed = 0x0A, kCarriageReturn = 0x0D;
constexpr uint8_t kFirstScan = screen::kScanHome, kLastScan = screen::kScanPgDn;  // the browser's keys
constexpr uint8_t kKeepAttribute = 0xFF;
constexpr uint32_t kVideoEnd = 0xC0000;  // video memory runs from the mono segment to here
constexpr size_t kScanChunk = 1024;      // bytes read at a time in a search for a line feed

uint16_t word(int16_t v) { return static_cast<uint16_t>(v); }
int16_t signedWord(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
uint32_t dword(int16_t low, int16_t high) { return static_cast<uint32_t>(word(high)) << 16 | word(low); }

}  // namespace

const std::array<TextFileBrowser::KeyStep, 11> TextFileBrowser::kKeySteps = {
    &TextFileBrowser::Home, &TextFileBrowser::Up,    &TextFileBrowser::PageUp,   &TextFileBrowser::Still,
    &TextFileBrowser::Left, &TextFileBrowser::Still, &TextFileBrowser::Right,    &TextFileBrowser::Still,
    &TextFileBrowser::End,  &TextFileBrowser::Down,  &TextFileBrowser::PageDown,
};

TextFileBrowser::TextFileBrowser(DosToolkit& dos, screen::Screen& screen)
    : machine_(dos.machine()), dos_(dos), screen_(screen) {}

void TextFileBrowser::Load(const BrowserRecord& r) {
  namespace w = browser_word;
  state_.attribute = r[w::kAttribute];
  state_.topRow = r[w::kTopRow];
  state_.leftColumn = r[w::kLeftColumn];
  state_.bottomRow = r[w::kBottomRow];
  state_.rightColumn = r[w::kRightColumn];
  state_.scroll = word(r[w::kScroll]);
  // A position from the caller never points past the buffer.
  state_.topPosition = std::min(word(r[w::kTopPosition]), kWhole);
  state_.handle = r[w::kHandle];
  state_.dataEnd = word(r[w::kDataEnd]);
  state_.lineCounter = static_cast<int32_t>(dword(r[w::kLineCounter], r[w::kLineCounter + 1]));
  state_.unused = r[11];
  state_.target = dword(r[w::kTarget], r[w::kTarget + 1]);
  state_.windowPosition = dword(r[w::kWindowPosition], r[w::kWindowPosition + 1]);
  // The row buffer holds at most 80 columns.
  height_ = state_.bottomRow - state_.topRow + 1;
  width_ = std::clamp(state_.rightColumn - state_.leftColumn + 1, 0, static_cast<int>(rowBuffer_.size()));
}

void TextFileBrowser::Store(BrowserRecord& r) const {
  namespace w = browser_word;
  const auto counter = static_cast<uint32_t>(state_.lineCounter);
  r[w::kAttribute] = state_.attribute;
  r[w::kTopRow] = state_.topRow;
  r[w::kLeftColumn] = state_.leftColumn;
  r[w::kBottomRow] = state_.bottomRow;
  r[w::kRightColumn] = state_.rightColumn;
  r[w::kScroll] = static_cast<int16_t>(state_.scroll);
  r[w::kTopPosition] = static_cast<int16_t>(state_.topPosition);
  r[w::kHandle] = state_.handle;
  r[w::kDataEnd] = static_cast<int16_t>(state_.dataEnd);
  r[w::kLineCounter] = signedWord(counter);
  r[w::kLineCounter + 1] = signedWord(counter >> 16);
  r[11] = state_.unused;
  r[w::kTarget] = signedWord(state_.target);
  r[w::kTarget + 1] = signedWord(state_.target >> 16);
  r[w::kWindowPosition] = signedWord(state_.windowPosition);
  r[w::kWindowPosition + 1] = signedWord(state_.windowPosition >> 16);
}

void TextFileBrowser::TextBrowser(const std::string& name, int16_t& key, int16_t& action, BrowserRecord& record,
                                  uint16_t bufferSegment, uint16_t bufferOffset) {
  if (action < 0) return;  // no such action
  if (action <= kBrowseStep) {
    // Any far address will do: offsets 0..7FFFh of the buffer follow base_.
    bufferSegment_ = static_cast<uint16_t>(bufferSegment + bufferOffset / 16);
    base_ = bufferOffset % 16;
  }
  switch (action) {
    case kBrowseModal:
    case kBrowseStart: Start(name, key, action, record); return;
    case kBrowseRedraw:
      Load(record);
      DrawPage();
      KeyLoop(key, action);
      Finish(action, record);
      return;
    case kBrowseStep:
      Load(record);
      if (state_.target != 0) MoveToTarget();
      KeyLoop(key, action);
      Finish(action, record);
      return;
    case kBrowseEscaped:
      action = kBrowseStep;
      state_.target = 0;
      Store(record);
      return;
    default:
      CloseFile();
      state_.target = 0;
      Store(record);
      return;
  }
}

void TextFileBrowser::Start(const std::string& name, int16_t& key, int16_t& action, BrowserRecord& record) {
  Load(record);
  rowBuffer_.fill(0);
  state_.scroll = 0;
  state_.topPosition = 0;
  state_.handle = -1;
  state_.dataEnd = kAllData;
  state_.lineCounter = 1;
  state_.target = 0;
  state_.windowPosition = kNoWindow;
  Store(record);
  if (dos_.FileExists(name) == 0) return;
  // The look-up left the name in nameBuffer.
  Regs open{.ax = 0x3D00, .dx = kNameBufferOffset, .ds = dos_.frame().dataSegment()};
  machine_.interrupt(0x21, open);
  if (open.carry()) return;
  state_.handle = static_cast<int16_t>(open.ax);
  uint16_t position = state_.topPosition;
  Home(position);
  state_.topPosition = position;
  DrawPage();
  KeyLoop(key, action);
  Finish(action, record);
}

// Handles the key given, polls once for the next; the modal browse goes
// round until Esc.
void TextFileBrowser::KeyLoop(int16_t& key, int16_t& action) {
  for (;;) {
    if (key == screen::kCodeEsc) {
      action = kBrowseEscaped;
      return;
    }
    if (key <= screen::CodeOfScan(kFirstScan) && key >= screen::CodeOfScan(kLastScan)) {
      uint16_t position = state_.topPosition;
      (this->*kKeySteps[static_cast<size_t>(-key - kFirstScan)])(position);
      state_.topPosition = position;
      DrawPage();
    }
    key = PollKey();
    if (action != kBrowseModal) return;
  }
}

void TextFileBrowser::Finish(int16_t& action, BrowserRecord& record) {
  if (action == kBrowseEscaped)
    CloseFile();
  else
    action = kBrowseStep;
  state_.target = 0;
  Store(record);
}

// Without waiting: 0 when no key is there.
int16_t TextFileBrowser::PollKey() {
  Regs poll{.ax = 0x0100};
  machine_.interrupt(0x16, poll);
  if (poll.zero()) return 0;
  Regs read{.ax = 0x0000};
  machine_.interrupt(0x16, read);
  return read.al() != 0 ? static_cast<int16_t>(read.al()) : screen::CodeOfScan(read.ah());
}

// The handle is forgotten once closed: DOS may give the same number to
// another file, which a later close must not touch.
void TextFileBrowser::CloseFile() {
  if (state_.handle == -1) return;
  Regs close{.ax = 0x3E00, .bx = word(state_.handle)};
  machine_.interrupt(0x21, close);
  state_.handle = -1;
}

// The file offset held at buffer offset 0. Before the first fill, and for
// a window position that cannot be (from a caller's record), the window
// counts as the start of the file.
uint32_t TextFileBrowser::WindowStart() const {
  if (state_.windowPosition == kNoWindow || state_.windowPosition < kHalf) return 0;
  return state_.windowPosition - kHalf;
}

uint8_t TextFileBrowser::ByteAt(uint16_t position) const {
  return machine_.memory().read8(bufferSegment_, static_cast<uint16_t>(base_ + position));
}

// Buffer offsets from..to-1 lie in video memory, where each read is seen by
// the machine: they are read byte by byte there, and in blocks elsewhere.
bool TextFileBrowser::InVideoMemory(uint16_t from, uint16_t to) const {
  const uint32_t start = platform::linearAddress(bufferSegment_, static_cast<uint16_t>(base_ + from));
  return start < kVideoEnd && start + (to - from) > (platform::kMonoVideoSegment << 4);
}

// The first line feed at buffer offsets from..to-1, else to.
uint16_t TextFileBrowser::FindLineFeed(uint16_t from, uint16_t to) const {
  if (from >= to) return from;
  if (InVideoMemory(from, to)) {
    while (from < to && ByteAt(from) != kLineFeed) ++from;
    return from;
  }
  std::array<uint8_t, kScanChunk> chunk;
  while (from < to) {
    const auto count = static_cast<uint16_t>(std::min<size_t>(to - from, chunk.size()));
    machine_.memory().readBlock(bufferSegment_, static_cast<uint16_t>(base_ + from), chunk.data(), count);
    if (const void* found = std::memchr(chunk.data(), kLineFeed, count))
      return static_cast<uint16_t>(from + (static_cast<const uint8_t*>(found) - chunk.data()));
    from = static_cast<uint16_t>(from + count);
  }
  return to;
}

// Just past the last line feed at buffer offsets 0..to-1, else 0.
uint16_t TextFileBrowser::AfterLastLineFeed(uint16_t to) const {
  if (InVideoMemory(0, to)) {
    while (to > 0 && ByteAt(static_cast<uint16_t>(to - 1)) != kLineFeed) --to;
    return to;
  }
  std::array<uint8_t, kScanChunk> chunk;
  while (to > 0) {
    const auto count = static_cast<uint16_t>(std::min<size_t>(to, chunk.size()));
    const auto from = static_cast<uint16_t>(to - count);
    machine_.memory().readBlock(bufferSegment_, static_cast<uint16_t>(base_ + from), chunk.data(), count);
    if (const void* found = memrchr(chunk.data(), kLineFeed, count))
      return static_cast<uint16_t>(from + (static_cast<const uint8_t*>(found) - chunk.data()) + 1);
    to = from;
  }
  return 0;
}

// The requests go to DOS directly; a failed read counts as the end of the
// file there, and the result of the move is not looked at.
void TextFileBrowser::Fill(uint16_t offset, uint16_t count, uint32_t fileOffset) {
  Regs seek{.ax = 0x4200,
            .bx = word(state_.handle),
            .cx = static_cast<uint16_t>(fileOffset >> 16),
            .dx = static_cast<uint16_t>(fileOffset)};
  machine_.interrupt(0x21, seek);
  state_.dataEnd = kAllData;
  Regs read{.ax = 0x3F00,
            .bx = word(state_.handle),
            .cx = count,
            .dx = static_cast<uint16_t>(base_ + offset),
            .ds = bufferSegment_};
  machine_.interrupt(0x21, read);
  const uint16_t got = read.carry() ? 0 : std::min(read.ax, count);
  if (got < count) state_.dataEnd = static_cast<uint16_t>(offset + got);
}

void TextFileBrowser::CopyHalf(uint16_t from, uint16_t to) {
  half_.resize(kHalf);
  platform::Memory& m = machine_.memory();
  m.readBlock(bufferSegment_, static_cast<uint16_t>(base_ + from), half_.data(), kHalf);
  m.writeBlock(bufferSegment_, static_cast<uint16_t>(base_ + to), half_.data(), kHalf);
}

std::optional<uint8_t> TextFileBrowser::NextByte(uint16_t& position) {
  for (;;) {
    if (position >= state_.dataEnd) return std::nullopt;
    if (position < kWhole) return ByteAt(position++);
    // Forward move: the second half becomes the first, the file's next
    // half comes into the second.
    CopyHalf(kHalf, 0);
    const uint32_t start = WindowStart() + kHalf;
    state_.windowPosition = start + kHalf;
    Fill(kHalf, kHalf, state_.windowPosition);
    position = kHalf;
    state_.topPosition = static_cast<uint16_t>(state_.topPosition - kHalf);
  }
}

std::optional<uint8_t> TextFileBrowser::PreviousByte(uint16_t& position) {
  if (position > 0) {
    --position;
    return ByteAt(position);
  }
  if (WindowStart() < kHalf) return std::nullopt;  // the start of the text
  // Backward move: the first half becomes the second, the file's half
  // before it comes into the first.
  CopyHalf(0, kHalf);
  const uint32_t start = WindowStart() - kHalf;
  Fill(0, kHalf, start);
  state_.windowPosition = start == 0 ? 0 : start + kHalf;
  state_.topPosition = static_cast<uint16_t>(state_.topPosition + kHalf);
  position = kHalf - 1;
  return ByteAt(position);
}

// On past the next line feed, the window moving on as NextByte moves it;
// false at the end of the text.
bool TextFileBrowser::SkipPastLineFeed(uint16_t& position) {
  for (;;) {
    position = FindLineFeed(position, std::min(state_.dataEnd, kWhole));
    const std::optional<uint8_t> b = NextByte(position);
    if (!b) return false;
    if (*b == kLineFeed) return true;
  }
}

// Back to the line feed before the position, the window moving back as
// PreviousByte moves it; false at the start of the text.
bool TextFileBrowser::BackToLineFeed(uint16_t& position) {
  for (;;) {
    position = AfterLastLineFeed(position);
    if (position > 0) {
      --position;
      return true;
    }
    const std::optional<uint8_t> b = PreviousByte(position);
    if (!b) return false;
    if (*b == kLineFeed) return true;
  }
}

// A page of more than 16 KB (very long lines) can carry the window past its
// own top line while it is drawn; the window then goes back to the half
// that holds the top line, so the next key starts from it.
void TextFileBrowser::KeepTopInBuffer(uint32_t topFileOffset) {
  if (topFileOffset >= WindowStart()) return;
  const uint32_t start = topFileOffset / kHalf * kHalf;
  state_.windowPosition = start == 0 ? 0 : start + kHalf;
  Fill(0, kWhole, start);
  state_.topPosition = static_cast<uint16_t>(topFileOffset - start);
}

void TextFileBrowser::SetEndFlag() {
  if (state_.lineCounter > 0) state_.lineCounter = -state_.lineCounter;
}

void TextFileBrowser::ClearEndFlag() {
  if (state_.lineCounter < 0) state_.lineCounter = -state_.lineCounter;
}

// From the start of a line to the start of the line before.
void TextFileBrowser::LineBack(uint16_t& position) {
  if (state_.lineCounter > 0)
    --state_.lineCounter;
  else if (state_.lineCounter < 0)
    ++state_.lineCounter;
  // Over the line feed that ends the line before, back to the one before it.
  if (PreviousByte(position) && BackToLineFeed(position)) {
    NextByte(position);
    return;
  }
  position = 0;
  state_.lineCounter = 1;
}

// From the start of a line to just past its line feed. A line that begins
// with its line feed (an empty line) is one line too. At the end of the
// text the position goes to the start of the last line and the end flag is
// set.
void TextFileBrowser::LineForward(uint16_t& position) {
  if (EndFlag()) return;
  if (SkipPastLineFeed(position)) {
    ++state_.lineCounter;
    return;
  }
  LineBack(position);
  SetEndFlag();
}

void TextFileBrowser::LinesBack(uint16_t& position, int count) {
  for (int i = 0; i < count; ++i) LineBack(position);
}

void TextFileBrowser::Home(uint16_t& position) {
  state_.lineCounter = 1;
  position = 0;
  state_.scroll = 0;
  if (state_.windowPosition == 0) return;
  state_.windowPosition = 0;
  Fill(0, kWhole, 0);
}

void TextFileBrowser::Up(uint16_t& position) {
  ClearEndFlag();
  LineBack(position);
}

void TextFileBrowser::PageUp(uint16_t& position) {
  ClearEndFlag();
  LinesBack(position, height_);
}

void TextFileBrowser::Left(uint16_t&) {
  if (state_.scroll > 0) --state_.scroll;
}

void TextFileBrowser::Right(uint16_t&) { ++state_.scroll; }

// The last line of the text in the next-to-last row, one empty row below.
void TextFileBrowser::End(uint16_t& position) {
  if (EndFlag()) return;
  for (;;) {
    const uint32_t before = FileOffset(position);
    LineForward(position);
    if (FileOffset(position) == before) break;
  }
  LinesBack(position, height_ - 2);
}

void TextFileBrowser::Down(uint16_t& position) { LineForward(position); }

// One full page on, or the End position when the end comes first. The
// place after a final line feed is the end, not one more line: a text
// ends in the same End position with and without it.
void TextFileBrowser::PageDown(uint16_t& position) {
  if (EndFlag()) return;
  for (int i = 0; i < height_ + 2; ++i) {
    LineForward(position);
    if (EndFlag()) break;
  }
  if (!EndFlag() && AtEndOfText(position)) LineForward(position);
  LinesBack(position, EndFlag() ? height_ - 2 : 2);
}

// Whether no byte follows; the position keeps its file offset.
bool TextFileBrowser::AtEndOfText(uint16_t& position) {
  uint16_t probe = position;
  const bool end = !NextByte(probe);
  position = end ? probe : static_cast<uint16_t>(probe - 1);
  return end;
}

void TextFileBrowser::Still(uint16_t&) {}

// The top line becomes the line that holds the target offset.
void TextFileBrowser::MoveToTarget() {
  uint16_t position = state_.topPosition;
  while (FileOffset(position) > state_.target) {
    ClearEndFlag();
    const uint32_t before = FileOffset(position);
    LineBack(position);
    if (FileOffset(position) >= before) break;  // the start of the text
  }
  while (FileOffset(position) < state_.target && !EndFlag()) {
    const uint32_t before = FileOffset(position);
    LineForward(position);
    if (EndFlag()) break;
    if (FileOffset(position) > state_.target) {
      LineBack(position);
      break;
    }
    if (FileOffset(position) <= before) break;
  }
  state_.topPosition = position;
  DrawPage();
}

void TextFileBrowser::DrawPage() {
  screen_.MouseHideCursor();
  const uint32_t topFileOffset = FileOffset(state_.topPosition);
  const std::string_view row(reinterpret_cast<const char*>(rowBuffer_.data()), static_cast<size_t>(width_));
  int rowsLeft = height_, written = 0, place = 0;
  const auto writeRow = [&] {
    WriteTextAt(row, static_cast<int16_t>(state_.topRow + written), state_.leftColumn, state_.attribute);
    rowBuffer_.fill(0);
    ++written;
    --rowsLeft;
  };
  uint16_t skip = state_.scroll;
  uint16_t position = state_.topPosition;
  rowBuffer_.fill(0);
  while (rowsLeft > 0) {
    const std::optional<uint8_t> b = NextByte(position);
    if (!b) {  // the end of the text clears the row behind the place
      SetEndFlag();
      std::fill(rowBuffer_.begin() + place, rowBuffer_.end(), uint8_t{0});
      while (rowsLeft > 0) writeRow();
      break;
    }
    if (*b == kLineFeed) {
      writeRow();  // the next line goes on from the same place in the row
      skip = state_.scroll;
    } else if (skip > 0) {
      --skip;
    } else if (*b == kCarriageReturn) {
      std::fill(rowBuffer_.begin() + place, rowBuffer_.end(), uint8_t{0});
      place = 0;
      skip = state_.scroll;
    } else {
      rowBuffer_[static_cast<size_t>(place++)] = *b;
      if (place >= width_) {
        writeRow();
        // The rest of a cut line is not shown.
        if (!SkipPastLineFeed(position)) SetEndFlag();
        place = 0;
        skip = state_.scroll;
      }
    }
  }
  KeepTopInBuffer(topFileOffset);
  screen_.MouseShowCursor();
}

void TextFileBrowser::WriteTextAt(std::string_view text, int16_t row, int16_t column, int16_t attribute) {
  if (screen_.videoSegment() == 0) screen_.VideoInit();
  if (row < 1 || column < 1) return;
  const screen::VideoPage page = screen_.PageZero();
  const int first = (row - 1) * page.columns + (column - 1);
  const int count = std::min(static_cast<int>(text.size()), page.cellCount() - first);
  const auto attr = static_cast<uint8_t>(attribute & 0xFF);
  const uint16_t snowPort = screen_.snowPort();
  if (count <= 0) return;
  const std::string_view shown = text.substr(0, static_cast<size_t>(count));
  screen::VideoPlace at = page.cell(1, 1).advancedBy(2 * first);
  // The attribute decides once how every cell is written.
  if (attr == kKeepAttribute) {
    for (const char c : shown) {
      screen::VideoWriteByte(machine_, at, static_cast<uint8_t>(c), snowPort);
      at = at.advancedBy(2);
    }
  } else {
    for (const char c : shown) {
      screen::VideoWriteCell(machine_, at, static_cast<uint8_t>(c), attr, snowPort);
      at = at.advancedBy(2);
    }
  }
}

}  // namespace dos
