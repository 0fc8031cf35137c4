#pragma once
// Console services: the text output, directory and keyboard services
// through which the player writes its bars, status line and song texts.
// Text goes straight into the active display page at the BIOS cursor; the
// console keeps no cursor of its own.
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "program/screen/video_page.h"

namespace player {

// Where the console keeps its DOS buffers in the program's data segment.
inline constexpr uint16_t kConsoleDtaOffset = 0x8810;      // 43-byte find record
inline constexpr uint16_t kConsolePatternOffset = 0x8840;  // search pattern, ASCIZ
inline constexpr uint16_t kConsolePatternSize = 0x80;
inline constexpr uint16_t kConsolePathOffset = 0x88C0;  // 64-byte buffer of function 47h
inline constexpr uint16_t kConsolePathSize = 64;

// Attribute byte of a foreground 0..31 (16 and up blink) on a background 0..7.
uint8_t AttributeOf(int16_t foreground, int16_t background);
// A blank (or the minus sign), the digits, one blank.
std::string FormatNumber(int16_t value);
// Right-aligned in a field as wide as the mask ("###", "##,###"); a comma
// in the mask groups the digits by three. A number that does not fit is
// written in full after a "%".
std::string FormatMasked(const std::string& mask, int64_t value);

class Console {
 public:
  Console(platform::Machine& machine, uint16_t dataSegment);

  void SetColours(int16_t foreground, int16_t background);
  uint8_t attribute() const { return AttributeOf(foreground_, background_); }
  // Rows 1 to 24 become blanks in the current attribute; row 25 stays.
  void Clear();
  void MoveCursor(int16_t row, int16_t column);
  // Writes from the cursor and moves it on; a text never runs past the
  // last cell of the page.
  void Print(const std::string& text, bool lineBreak = false);
  void PrintNumber(int16_t value) { Print(FormatNumber(value)); }
  void PrintMasked(const std::string& mask, int64_t value) { Print(FormatMasked(mask, value)); }
  void Beep();
  uint8_t ReadAttribute(int16_t row, int16_t column);
  // "C:\" at the root, "C:\SONGS\NEW" below it.
  std::string CurrentDirectory();
  // Normal and read-only files only; the empty string when no (more)
  // names match.
  std::string DirectorySearch(const std::string& pattern);
  std::string DirectorySearchNext();
  // The empty string when no key waits, else the character, or a zero
  // character and the scan code.
  std::string ReadKey();

 private:
  screen::VideoPage ActivePage();
  void CursorPosition(uint16_t& row, uint16_t& column);  // 0-based
  void SetCursor(uint16_t row, uint16_t column);
  platform::Regs Dos(platform::Regs regs);
  std::string FoundName(const platform::Regs& reply);

  platform::Machine& machine_;
  uint16_t dataSegment_;
  int16_t foreground_ = 7;
  int16_t background_ = 0;
};

}  // namespace player
