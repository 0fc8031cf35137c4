/*
 * Provides the INT 10h text services and the screen geometry that other devices ask for. Its state
 * lives in the BIOS data area rather than in members, so every query reads emulated memory and
 * sees what the program wrote there. The constructor stores the controller port, sets 80x25 and
 * then installs the service; the video segment, page addresses and cursor follow from those stored
 * values.
 */
#include "platform/video_bios.h"

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

namespace {
// The analog mono models are not listed, so they use the colour port and buffer.
bool monoController(Adapter a) {
  return a == Adapter::Mda || a == Adapter::Hercules || a == Adapter::EgaMono || a == Adapter::VgaMono;
}
}  // namespace

VideoBios::VideoBios(Machine& machine, Adapter adapter) : machine_(machine), adapter_(adapter) {
  Memory& m = machine_.memory();
  // Must precede setTextMode, which picks the buffer to clear by reading this port back through
  // videoSegment.
  m.write16(kBiosDataSegment, bda::kCrtcPort, monoController(adapter) ? 0x3B4 : 0x3D4);
  setTextMode(80, 25);
  machine_.setVector(0x10, machine_.addService([this](Regs& r) { service(r); }));
}

void VideoBios::setTextMode(uint8_t columns, uint8_t rows) {
  Memory& m = machine_.memory();
  const bool mono = monoController(adapter_);
  // Mono controllers get mode 7 whatever the column count.
  m.write8(kBiosDataSegment, bda::kVideoMode, mono ? 7 : (columns == 40 ? 1 : 3));
  m.write16(kBiosDataSegment, bda::kColumns, columns);
  const uint16_t pageBytes = static_cast<uint16_t>(columns * rows * 2);
  // Rounds the page up to 2, 4 or 8 KiB: 80x25 needs 4000 bytes and gets 4096, 40x25 needs 2000
  // and gets 2048, 80x50 needs 8000 and gets 8192.
  const uint16_t pageSize = pageBytes <= 2048 ? 2048 : pageBytes <= 4096 ? 4096 : 8192;
  m.write16(kBiosDataSegment, bda::kPageSize, pageSize);
  m.write16(kBiosDataSegment, bda::kPageStart, 0);
  for (int p = 0; p < 8; ++p) m.write16(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPositions + 2 * p), 0);
  m.write8(kBiosDataSegment, bda::kCursorStartLine, mono ? 11 : 6);
  m.write8(kBiosDataSegment, bda::kCursorEndLine, mono ? 12 : 7);
  m.write8(kBiosDataSegment, bda::kActivePage, 0);
  // Stored one less than the count, so 25 rows are kept as 24 and rows() adds the one back.
  m.write8(kBiosDataSegment, bda::kRowsMinusOne, static_cast<uint8_t>(rows - 1));
  m.write16(kBiosDataSegment, bda::kCharHeight, static_cast<uint16_t>(rows > 25 ? 8 : (mono ? 14 : 16)));
  const uint32_t base = linearAddress(videoSegment(), 0);
  // Fills 32 KiB, not just the active page, with blanks of attribute 07h. poke16 keeps the fill
  // out of the trace.
  for (uint32_t i = 0; i < 0x8000; i += 2) m.poke16(base + i, 0x0720);
}

uint16_t VideoBios::videoSegment() const {
  return machine_.memory().read16(kBiosDataSegment, bda::kCrtcPort) == 0x3B4 ? kMonoVideoSegment
                                                                              : kColourVideoSegment;
}
uint8_t VideoBios::columns() const { return machine_.memory().read8(kBiosDataSegment, bda::kColumns); }
uint8_t VideoBios::rows() const {
  return static_cast<uint8_t>(machine_.memory().read8(kBiosDataSegment, bda::kRowsMinusOne) + 1);
}
uint8_t VideoBios::activePage() const { return machine_.memory().read8(kBiosDataSegment, bda::kActivePage); }
uint32_t VideoBios::activePageAddress() const {
  const uint16_t pageSize = machine_.memory().read16(kBiosDataSegment, bda::kPageSize);
  // Page 1 of an 80x25 colour screen starts at B8000h + 1 * 4096 = B9000h.
  return linearAddress(videoSegment(), 0) + static_cast<uint32_t>(activePage()) * pageSize;
}
uint8_t VideoBios::cursorColumn() const {
  // Each page has a word here, column in the low byte and row in the high byte, the same layout as
  // DX in functions 02h and 03h.
  return machine_.memory().read8(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPositions + 2 * activePage()));
}
uint8_t VideoBios::cursorRow() const {
  return machine_.memory().read8(kBiosDataSegment,
                                 static_cast<uint16_t>(bda::kCursorPositions + 2 * activePage() + 1));
}
uint8_t VideoBios::cursorStartLine() const {
  return machine_.memory().read8(kBiosDataSegment, bda::kCursorStartLine);
}
uint8_t VideoBios::cursorEndLine() const { return machine_.memory().read8(kBiosDataSegment, bda::kCursorEndLine); }

void VideoBios::service(Regs& r) {
  Memory& m = machine_.memory();
  switch (r.ah()) {
    case 0x01:  // cursor shape
      // The shape is one pair of bytes shared by all pages, unlike the position.
      m.write8(kBiosDataSegment, bda::kCursorStartLine, r.ch());
      m.write8(kBiosDataSegment, bda::kCursorEndLine, r.cl());
      break;
    case 0x02:  // set cursor position of page BH
      // There are eight position words; a higher page number is ignored so the write stays inside
      // them.
      if (r.bh() < 8) m.write16(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPositions + 2 * r.bh()), r.dx);
      break;
    case 0x03:  // read cursor position and shape of page BH
      // For a page above 7, DX keeps the caller's value, but the shape below is still returned.
      if (r.bh() < 8) r.dx = m.read16(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPositions + 2 * r.bh()));
      r.setCh(m.read8(kBiosDataSegment, bda::kCursorStartLine));
      r.setCl(m.read8(kBiosDataSegment, bda::kCursorEndLine));
      break;
    case 0x0F:  // current mode
      r.setAl(m.read8(kBiosDataSegment, bda::kVideoMode));
      // The column count replaces the function number in AH.
      r.setAh(m.read8(kBiosDataSegment, bda::kColumns));
      r.setBh(activePage());
      break;
    default:
      break;
  }
}

}  // namespace platform
