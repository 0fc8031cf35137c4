/*
 * Carries out the INT 10h text functions by reading and writing the BIOS data area and video
 * memory of the emulated machine. Calls enter through service, which dispatches on AH to handlers
 * that share their helpers with the public methods. Mode, size, page and cursors are read back
 * from emulated memory at each use, so a program's own writes there take effect at once. The
 * object itself holds just the adapter and a count of status port reads. applyMode lays down a
 * complete mode, and the constructor runs it before INT 10h can be called.
 */
#include "platform/bios/video.h"

#include <stdexcept>
#include <string>

#include "platform/bios/data_area.h"
#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

namespace {
// The mode numbers setTextMode picks from. Function 00h also takes 0 and 2 on a colour controller
// and stores them as given.
constexpr uint8_t kMonoMode = 7, kColour40Mode = 1, kColour80Mode = 3;
constexpr uint8_t kCursorHidden = 0x20;
}  // namespace

// The key is AH alone; the handlers for 12h and 1Ah check their subfunction in BL or AL
// themselves.
const ServiceTable<VideoBios> VideoBios::kFunctions{
    {0x00, &VideoBios::setMode},    {0x01, &VideoBios::setCursorShape}, {0x02, &VideoBios::setCursorPosition},
    {0x03, &VideoBios::readCursor}, {0x05, &VideoBios::selectPage},     {0x0E, &VideoBios::writeTeletype},
    {0x0F, &VideoBios::readMode},   {0x12, &VideoBios::egaInformation}, {0x1A, &VideoBios::displayCombination},
};

// The port and interrupt handlers capture this, so the object must stay at its address for as long
// as the machine may call them.
VideoBios::VideoBios(Machine& machine, Adapter adapter) : machine_(machine), adapter_(adapter) {
  const AdapterTraits& t = traitsOf(adapter_);
  // The port depends on the adapter alone, so it is written once here and applyMode leaves it
  // untouched.
  machine_.memory().write16(kBiosDataSegment, bda::kCrtcPort, t.monoController ? 0x3B4 : 0x3D4);
  // The status port runs on by itself: every read sees the display a little further on.
  machine_.mapPort(statusPort(), [this] { return statusPortValue(adapter_, statusReads_++); });
  // Every adapter accepts 80x25, so this cannot throw. It gives the data area valid sizes before
  // the interrupt is hooked.
  setTextMode(80, 25);
  machine_.setVector(0x10, machine_.addService([this](Regs& r) { service(r); }));
}

void VideoBios::service(Regs& r) { kFunctions.dispatch(*this, r.ah(), r); }

void VideoBios::setTextMode(uint8_t columns, uint8_t rows) {
  const AdapterTraits& t = traitsOf(adapter_);
  const bool ok = (columns == 80 && rows == 25) || (columns == 40 && rows == 25 && t.fortyColumns) ||
                  (columns == 80 && rows == 43 && t.rows43) || (columns == 80 && rows == 50 && t.rows50);
  // Refused before anything is written, so a failed call leaves the current mode as it was.
  if (!ok)
    throw std::invalid_argument("text mode " + std::to_string(columns) + "x" + std::to_string(rows) + " on " +
                                std::string(adapterName(adapter_)));
  // The number does not tell the row count: 80x43 and 80x50 are also stored as mode 3 or 7, and
  // only the rows field differs.
  const uint8_t mode = t.monoController ? kMonoMode : columns == 40 ? kColour40Mode : kColour80Mode;
  applyMode(mode, columns, rows, true);
}

// Does not check the mode against the adapter; both callers do that first. Cursors and active page
// are reset even when clear is false and the text stays.
void VideoBios::applyMode(uint8_t mode, uint8_t columns, uint8_t rows, bool clear) {
  Memory& m = machine_.memory();
  const AdapterTraits& t = traitsOf(adapter_);
  m.write8(kBiosDataSegment, bda::kVideoMode, mode);
  m.write16(kBiosDataSegment, bda::kColumns, columns);
  // A page is the screen's bytes rounded up to 2 KiB.
  const uint16_t pageBytes = static_cast<uint16_t>(columns * rows * 2);
  // 80x25 needs 4000 bytes and gets 4096, 40x25 needs 2000 and gets 2048, and 80x43 and 80x50 both
  // get 8192.
  m.write16(kBiosDataSegment, bda::kPageSize, static_cast<uint16_t>((pageBytes + 0x7FF) & ~0x7FF));
  m.write16(kBiosDataSegment, bda::kPageStart, 0);
  for (uint8_t p = 0; p < 8; ++p) m.write16(kBiosDataSegment, cursorWordOffset(p), 0);
  const bool tall = rows > 25;  // an 8-line font
  const bool monoCell = t.monoController && !tall;
  m.write8(kBiosDataSegment, bda::kCursorStartLine, monoCell ? 11 : 6);
  m.write8(kBiosDataSegment, bda::kCursorEndLine, monoCell ? 12 : 7);
  m.write8(kBiosDataSegment, bda::kActivePage, 0);
  m.write8(kBiosDataSegment, bda::kRowsMinusOne, static_cast<uint8_t>(rows - 1));
  m.write16(kBiosDataSegment, bda::kCharHeight, tall ? 8 : t.charHeight);
  if (clear) {
    const uint32_t base = linearAddress(videoSegment(), 0);
    // Each word is a blank, 20h, in the low byte and attribute 07h in the high byte. The loop
    // covers all text memory, so hidden pages are cleared as well.
    for (uint32_t i = 0; i < t.textMemory; i += 2) m.poke16(base + i, 0x0720);
  }
}

uint16_t VideoBios::cursorWordOffset(uint8_t page) const {
  // There are eight cursor words, and the mask keeps any page number inside them: page 9 uses the
  // word of page 1, at 52h.
  return static_cast<uint16_t>(bda::kCursorPositions + 2 * (page & 7));
}

bool VideoBios::setActivePage(uint8_t page) {
  if (page >= pageCount()) return false;
  Memory& m = machine_.memory();
  m.write8(kBiosDataSegment, bda::kActivePage, page);
  // In bytes from the start of video memory: page 2 of 80x25 starts at 2 * 4096 = 2000h.
  m.write16(kBiosDataSegment, bda::kPageStart, static_cast<uint16_t>(page * pageSize()));
  return true;
}

// 00h: AL = mode, bit 7 keeps video memory. Only the text modes of the
// adapter's controller; anything else is ignored.
void VideoBios::setMode(Regs& r) {
  const uint8_t mode = r.al() & 0x7F;
  const bool clear = (r.al() & 0x80) == 0;
  const AdapterTraits& t = traitsOf(adapter_);
  // A mono controller takes mode 7 and nothing else, a colour controller 0 to 3. Returning here
  // leaves the data area and the screen unchanged.
  if (t.monoController ? mode != kMonoMode : mode > kColour80Mode) return;
  const uint8_t columns = mode <= kColour40Mode && !t.monoController ? 40 : 80;
  if (columns == 40 && !t.fortyColumns) return;
  // This function has 25 rows only, so it also ends an 80x43 or 80x50 setting. AL = 83h sets mode
  // 3 and keeps the text; bit 7 is not stored with the mode.
  applyMode(mode, columns, 25, clear);
}

// 01h: CH = start line (bit 5 hides the cursor), CL = end line.
void VideoBios::setCursorShape(Regs& r) {
  Memory& m = machine_.memory();
  m.write8(kBiosDataSegment, bda::kCursorStartLine, r.ch());
  m.write8(kBiosDataSegment, bda::kCursorEndLine, r.cl());
}

// 02h: BH = page, DH = row, DL = column.
void VideoBios::setCursorPosition(Regs& r) {
  // DX already has the layout of the cursor word, row high and column low, so it is stored as it
  // is.
  machine_.memory().write16(kBiosDataSegment, cursorWordOffset(r.bh()), r.dx);
}

// 03h: for page BH: CH/CL = shape, DH/DL = row/column.
void VideoBios::readCursor(Regs& r) {
  Memory& m = machine_.memory();
  r.dx = m.read16(kBiosDataSegment, cursorWordOffset(r.bh()));
  // The shape is shared by all pages; only the position belongs to the page in BH.
  r.setCh(m.read8(kBiosDataSegment, bda::kCursorStartLine));
  r.setCl(m.read8(kBiosDataSegment, bda::kCursorEndLine));
}

// 05h: AL = page to display.
void VideoBios::selectPage(Regs& r) { setActivePage(r.al()); }

// 0Eh: AL = character, BH = page.
void VideoBios::writeTeletype(Regs& r) { teletype(r.al(), r.bh()); }

// Reads the cursor word once, works out the new position in row and col, scrolls if needed and
// writes the word back at the end. BEL returns early and leaves the cursor alone.
void VideoBios::teletype(uint8_t character, uint8_t page) {
  Memory& m = machine_.memory();
  if (page >= pageCount()) page = activePage();
  const uint16_t at = cursorWordOffset(page);
  const uint16_t pos = m.read16(kBiosDataSegment, at);
  int row = pos >> 8, col = pos & 0xFF;
  const int cols = columns(), lastRow = rows() - 1;
  const uint32_t base = pageAddress(page);
  auto cell = [&](int r, int c) { return base + static_cast<uint32_t>((r * cols + c) * 2); };
  switch (character) {
    case 0x07: machine_.bell(); return;
    case 0x08:
      // Backspace only moves: the character stays, and at column 0 it does not climb to the row
      // above.
      if (col > 0) --col;
      break;
    case 0x0D: col = 0; break;
    // The column is kept, so a new line takes CR as well as LF.
    case 0x0A: ++row; break;
    default:
      m.poke(cell(row, col), character);
      // After column 79 of an 80-column row the cursor goes to column 0 of the next row, which may
      // lie below the screen until the scroll corrects it.
      if (++col >= cols) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row > lastRow) {
    row = lastRow;
    // Must be read before the last row is blanked. After a wrap col is 0, so the attribute comes
    // from the first cell of that row.
    const uint8_t attribute = m.peek(cell(row, col) + 1);
    // Copying from the top down reads each row before it is overwritten.
    for (int r = 0; r < lastRow; ++r)
      for (int c = 0; c < cols; ++c) m.poke16(cell(r, c), m.peek16(cell(r + 1, c)));
    for (int c = 0; c < cols; ++c) m.poke16(cell(lastRow, c), static_cast<uint16_t>(attribute << 8 | 0x20));
  }
  m.write16(kBiosDataSegment, at, static_cast<uint16_t>(row << 8 | col));
}

// 0Fh: AL = mode, AH = columns, BH = active page.
void VideoBios::readMode(Regs& r) {
  r.setAl(videoMode());
  r.setAh(columns());
  r.setBh(activePage());
}

// 12h, BL = 10h: BH colour/mono, BL memory, CH features, CL switches. No
// EGA BIOS: BL stays 10h.
void VideoBios::egaInformation(Regs& r) {
  const auto& info = traitsOf(adapter_).egaInformation;
  if (r.bl() != 0x10 || !info) return;
  r.setBh(info->mono);
  r.setBl(info->memory);
  r.setCh(info->features);
  r.setCl(info->switches);
}

// 1A00h: AL = 1Ah, BL active and BH alternate display code. Without it AX
// comes back as it went in.
void VideoBios::displayCombination(Regs& r) {
  const auto& dcc = traitsOf(adapter_).displayCombination;
  if (r.al() != 0x00 || !dcc) return;
  r.setAl(0x1A);
  r.setBl(dcc->active);
  r.setBh(dcc->alternate);
}

uint16_t VideoBios::videoSegment() const {
  return traitsOf(adapter_).monoController ? kMonoVideoSegment : kColourVideoSegment;
}
uint8_t VideoBios::videoMode() const { return machine_.memory().read8(kBiosDataSegment, bda::kVideoMode); }
// The field is a word, but the widest mode has 80 columns, so its low byte is enough.
uint8_t VideoBios::columns() const { return machine_.memory().read8(kBiosDataSegment, bda::kColumns); }
uint8_t VideoBios::rows() const {
  return static_cast<uint8_t>(machine_.memory().read8(kBiosDataSegment, bda::kRowsMinusOne) + 1);
}
uint16_t VideoBios::pageSize() const { return machine_.memory().read16(kBiosDataSegment, bda::kPageSize); }
// 80x25 gives 1 page on an MDA (1000h bytes), 4 on a CGA (4000h) and 8 on a VGA (8000h); 80x50 on
// a VGA gives 4. The result stays within 1 to 8, and a page size of 0 in the data area counts as
// one page instead of dividing by zero.
uint8_t VideoBios::pageCount() const {
  const uint16_t size = pageSize();
  const uint32_t pages = size ? traitsOf(adapter_).textMemory / size : 1;
  return static_cast<uint8_t>(pages == 0 ? 1 : pages > 8 ? 8 : pages);
}
uint8_t VideoBios::activePage() const { return machine_.memory().read8(kBiosDataSegment, bda::kActivePage); }
uint32_t VideoBios::pageAddress(uint8_t page) const {
  return linearAddress(videoSegment(), 0) + static_cast<uint32_t>(page & 7) * pageSize();
}
uint32_t VideoBios::activePageAddress() const { return pageAddress(activePage()); }
// The cast keeps the low byte of the cursor word, the column; cursorRow shifts the high byte down.
uint8_t VideoBios::cursorColumn() const {
  return static_cast<uint8_t>(machine_.memory().read16(kBiosDataSegment, cursorWordOffset(activePage())));
}
uint8_t VideoBios::cursorRow() const {
  return static_cast<uint8_t>(machine_.memory().read16(kBiosDataSegment, cursorWordOffset(activePage())) >> 8);
}
uint8_t VideoBios::cursorStartLine() const { return machine_.memory().read8(kBiosDataSegment, bda::kCursorStartLine); }
uint8_t VideoBios::cursorEndLine() const { return machine_.memory().read8(kBiosDataSegment, bda::kCursorEndLine); }
bool VideoBios::cursorVisible() const { return (cursorStartLine() & kCursorHidden) == 0; }

}  // namespace platform
