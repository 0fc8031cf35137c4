/*
 * Gives the player its text output, file search and keyboard input through BIOS and DOS interrupts
 * and direct writes to display memory. Each output call looks up the active page afresh, and Print
 * also asks the BIOS for the cursor, so only the colours carry over from one call to the next. The
 * DOS calls exchange strings through fixed buffers in the data segment. DirectorySearch has to run
 * before DirectorySearchNext, which carries on from the find record the first search left there.
 */
#include "program/player/console.h"

#include <algorithm>
#include <cstdlib>

namespace player {

using platform::Regs;

namespace {
constexpr int kTextWindowRows = 24;
// The name sits at the end of the 43-byte find record: 30 bytes before it, then 8 + 1 + 3
// characters and a zero.
constexpr uint16_t kFindNameOffset = 0x1E;
constexpr uint16_t kFindNameSize = 13;
}  // namespace

uint8_t AttributeOf(int16_t foreground, int16_t background) {
  // Blinking is bit 7, apart from the colour: 30 on 1 gives 14 + 16 + 128 = 158.
  return static_cast<uint8_t>((foreground & 15) + 16 * (background & 7) + (foreground >= 16 ? 128 : 0));
}

std::string FormatNumber(int16_t value) {
  const std::string digits = std::to_string(std::abs(static_cast<int32_t>(value)));
  return (value < 0 ? "-" : " ") + digits + " ";
}

std::string FormatMasked(const std::string& mask, int64_t value) {
  const bool grouped = mask.find(',') != std::string::npos;
  // Negating as unsigned gives the smallest int64_t its magnitude without signed overflow.
  const std::string digits =
      std::to_string(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 12345 gets it at i =
    // 2, giving 12,345.
    if (grouped && i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  if (value < 0) text.insert(text.begin(), '-');
  // Sign and commas count towards the width: -1234 in "#,###" needs six cells and comes out as
  // "%-1,234".
  if (text.size() > mask.size()) return "%" + text;
  return std::string(mask.size() - text.size(), ' ') + text;
}

Console::Console(platform::Machine& machine, uint16_t dataSegment) : machine_(machine), dataSegment_(dataSegment) {}

void Console::SetColours(int16_t foreground, int16_t background) {
  foreground_ = foreground;
  background_ = background;
}

screen::VideoPage Console::ActivePage() {
  return screen::ReadActivePage(machine_, screen::VideoSegmentOfCrtc(machine_.memory()));
}

void Console::CursorPosition(uint16_t& row, uint16_t& column) {
  Regs r{.ax = 0x0F00};
  machine_.interrupt(0x10, r);
  // Function 0Fh returns the active page in BH, where function 03h expects it.
  Regs c{.ax = 0x0300, .bx = static_cast<uint16_t>(r.bh() << 8)};
  machine_.interrupt(0x10, c);
  row = c.dh();
  column = c.dl();
}

void Console::SetCursor(uint16_t row, uint16_t column) {
  Regs r{.ax = 0x0F00};
  machine_.interrupt(0x10, r);
  Regs c{.ax = 0x0200, .bx = static_cast<uint16_t>(r.bh() << 8), .dx = static_cast<uint16_t>((row << 8) | column)};
  machine_.interrupt(0x10, c);
}

void Console::MoveCursor(int16_t row, int16_t column) {
  // Callers count from 1 and the BIOS from 0; anything below 1 is taken as 1.
  SetCursor(static_cast<uint16_t>(std::max<int16_t>(row, 1) - 1),
            static_cast<uint16_t>(std::max<int16_t>(column, 1) - 1));
}

void Console::Clear() {
  const screen::VideoPage page = ActivePage();
  const uint16_t cell = static_cast<uint16_t>((attribute() << 8) | ' ');
  const uint32_t cells = static_cast<uint32_t>(std::min(kTextWindowRows, page.rows) * page.columns);
  for (uint32_t i = 0; i < cells; ++i) machine_.memory().write16(page.segment, static_cast<uint16_t>(2 * i), cell);
  SetCursor(0, 0);
}

void Console::Print(const std::string& text, bool lineBreak) {
  const screen::VideoPage page = ActivePage();
  uint16_t row = 0, column = 0;
  CursorPosition(row, column);
  const uint32_t end = static_cast<uint32_t>(page.rows) * page.columns;
  // The position is a cell index, two bytes to a cell: row 2, column 5 of an 80-column page is
  // cell 165, bytes 330 and 331.
  uint32_t at = static_cast<uint32_t>(row) * page.columns + column;
  for (const char c : text) {
    if (at >= end) break;
    machine_.memory().write8(page.segment, static_cast<uint16_t>(2 * at), static_cast<uint8_t>(c));
    machine_.memory().write8(page.segment, static_cast<uint16_t>(2 * at + 1), attribute());
    ++at;
  }
  if (lineBreak) at = (at / page.columns + 1) * page.columns;
  // Nothing scrolls: text that fills the page leaves the cursor on the last cell, 1999 on an 80 by
  // 25 page.
  at = std::min(at, end - 1);
  SetCursor(static_cast<uint16_t>(at / page.columns), static_cast<uint16_t>(at % page.columns));
}

void Console::Beep() {
  // Function 06h writes the character in DL, here the bell.
  Regs r{.ax = 0x0600, .dx = 0x0007};
  machine_.interrupt(0x21, r);
}

uint8_t Console::ReadAttribute(int16_t row, int16_t column) {
  const screen::VideoPage page = ActivePage();
  // Row and column count from 1 and are not clamped, so they must lie on the page.
  const auto at = static_cast<uint32_t>((row - 1) * page.columns + (column - 1));
  return machine_.memory().read8(page.segment, static_cast<uint16_t>(2 * at + 1));
}

Regs Console::Dos(Regs regs) {
  machine_.interrupt(0x21, regs);
  return regs;
}

std::string Console::CurrentDirectory() {
  const Regs drive = Dos({.ax = 0x1900});
  std::string text{static_cast<char>('A' + drive.al()), ':', '\\'};
  machine_.memory().write8(dataSegment_, kConsolePathOffset, 0);
  // DL = 0 asks for the current drive. The reply has neither drive letter nor leading backslash,
  // so both are already in the text, which is also the result on failure.
  const Regs reply = Dos({.ax = 0x4700, .dx = 0, .si = kConsolePathOffset, .ds = dataSegment_});
  if (reply.carry()) return text;
  for (uint16_t i = 0; i < kConsolePathSize; ++i) {
    const uint8_t b = machine_.memory().read8(dataSegment_, static_cast<uint16_t>(kConsolePathOffset + i));
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

std::string Console::FoundName(const Regs& reply) {
  if (reply.carry()) return "";
  std::string name;
  for (uint16_t i = 0; i < kFindNameSize; ++i) {
    const uint8_t b =
        machine_.memory().read8(dataSegment_, static_cast<uint16_t>(kConsoleDtaOffset + kFindNameOffset + i));
    if (b == 0) break;
    name += static_cast<char>(b);
  }
  return name;
}

std::string Console::DirectorySearch(const std::string& pattern) {
  const size_t length = std::min<size_t>(pattern.size(), kConsolePatternSize - 1);
  // A pattern longer than 127 characters is cut to leave room for its zero.
  machine_.memory().writeBlock(dataSegment_, kConsolePatternOffset, pattern.data(), static_cast<uint32_t>(length));
  machine_.memory().write8(dataSegment_, static_cast<uint16_t>(kConsolePatternOffset + length), 0);
  // DOS writes the find record to the current transfer address, so this must come before the
  // search.
  Dos({.ax = 0x1A00, .dx = kConsoleDtaOffset, .ds = dataSegment_});
  return FoundName(Dos({.ax = 0x4E00, .cx = 0, .dx = kConsolePatternOffset, .ds = dataSegment_}));
}

std::string Console::DirectorySearchNext() {
  // Set again in case another call moved the transfer address since the last search.
  Dos({.ax = 0x1A00, .dx = kConsoleDtaOffset, .ds = dataSegment_});
  return FoundName(Dos({.ax = 0x4F00, .ds = dataSegment_}));
}

std::string Console::ReadKey() {
  // Function 01h only looks; function 00h removes the key but would wait for one, hence the poll
  // first.
  Regs poll{.ax = 0x0100};
  machine_.interrupt(0x16, poll);
  if (poll.zero()) return "";
  Regs key{.ax = 0x0000};
  machine_.interrupt(0x16, key);
  if (key.al() != 0) return std::string(1, static_cast<char>(key.al()));
  // The braces build a two-character string; a C string starting with zero would come out empty.
  return std::string{'\0', static_cast<char>(key.ah())};
}

}  // namespace player
