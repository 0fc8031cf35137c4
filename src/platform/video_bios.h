#pragma once
// The video BIOS (INT 10h) and the display adapter's ports and modes.
#include <cstdint>

#include "platform/regs.h"
#include "platform/video_adapter.h"

namespace platform {

class Machine;

class VideoBios {
 public:
  VideoBios(Machine& machine, Adapter adapter);

  Adapter adapter() const { return adapter_; }
  // Text modes the tests (and the machine at start) use: 80x25 by default,
  // 40x25, and 80x43/80x50 on EGA/VGA. Sets the BIOS data area as INT 10h
  // function 00h would and clears the pages.
  void setTextMode(uint8_t columns, uint8_t rows);

  uint16_t videoSegment() const;  // B000h on a mono controller, else B800h
  uint8_t columns() const;
  uint8_t rows() const;
  uint8_t activePage() const;
  uint32_t activePageAddress() const;  // linear address of the active page
  // BIOS cursor of the active page, 0-based, and its shape (start, end line).
  uint8_t cursorRow() const;
  uint8_t cursorColumn() const;
  uint8_t cursorStartLine() const;
  uint8_t cursorEndLine() const;

 private:
  void service(Regs& r);

  Machine& machine_;
  Adapter adapter_;
};

}  // namespace platform
