#pragma once
// The video BIOS (INT 10h) and the display adapter's ports and modes.
//
// INT 10h functions: 00h set a text mode (0-3 on a colour controller, 7 on
// a mono one), 01h cursor shape, 02h/03h cursor position of a page, 05h
// active page, 0Eh teletype output (what DOS writes to the console goes
// this way), 0Fh current mode, 12h BL = 10h EGA information and 1A00h
// display combination where the adapter's BIOS has them. Everything the
// BIOS keeps lives in the BIOS data area, where the program may read it.
#include <cstdint>

#include "platform/regs.h"
#include "platform/service_table.h"
#include "platform/bios/video_adapter.h"

namespace platform {

class Machine;

class VideoBios {
 public:
  VideoBios(Machine& machine, Adapter adapter);

  Adapter adapter() const { return adapter_; }
  // Text modes the tests (and the machine at start) use: 80x25 by default,
  // 40x25 on a colour controller, and 80x43 (EGA, VGA) and 80x50 (VGA).
  // Sets the BIOS data area as INT 10h function 00h would and clears the
  // pages. A mode the adapter does not have throws std::invalid_argument.
  void setTextMode(uint8_t columns, uint8_t rows);
  // Selects the displayed page as INT 10h 05h does; false (and nothing
  // changes) when the mode has no such page.
  bool setActivePage(uint8_t page);
  // Teletype output at the cursor of `page`, as INT 10h 0Eh: the character
  // is written (its cell keeps its attribute) and the cursor advances,
  // wrapping at the end of a row; CR, LF, BS and BEL (the machine's bell)
  // act; a line feed on the last row scrolls the page up one row, the new
  // row blank in the attribute found at the cursor.
  void teletype(uint8_t character, uint8_t page);

  uint16_t videoSegment() const;  // B000h on a mono controller, else B800h
  uint16_t statusPort() const { return statusPortOf(adapter_); }
  uint8_t videoMode() const;
  uint8_t columns() const;
  uint8_t rows() const;
  uint16_t pageSize() const;  // bytes per page (0040:004Ch)
  uint8_t pageCount() const;  // pages of the current mode
  uint8_t activePage() const;
  uint32_t pageAddress(uint8_t page) const;  // linear address of a page
  uint32_t activePageAddress() const;        // linear address of the active page
  // BIOS cursor of the active page, 0-based, and its shape (start, end line).
  uint8_t cursorRow() const;
  uint8_t cursorColumn() const;
  uint8_t cursorStartLine() const;
  uint8_t cursorEndLine() const;
  bool cursorVisible() const;  // start line without bit 5 (CH = 20h hides it)

 private:
  void service(Regs& r);
  void setMode(Regs& r);
  void setCursorShape(Regs& r);
  void setCursorPosition(Regs& r);
  void readCursor(Regs& r);
  void selectPage(Regs& r);
  void writeTeletype(Regs& r);
  void readMode(Regs& r);
  void egaInformation(Regs& r);
  void displayCombination(Regs& r);
  void applyMode(uint8_t mode, uint8_t columns, uint8_t rows, bool clear);
  uint16_t cursorWordOffset(uint8_t page) const;

  static const ServiceTable<VideoBios> kFunctions;

  Machine& machine_;
  Adapter adapter_;
  uint32_t statusReads_ = 0;
};

}  // namespace platform
