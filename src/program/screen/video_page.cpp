// The active display page and the text buffer, read from the BIOS.
#include "program/screen/video_page.h"

#include "platform/bios/data_area.h"
#include "platform/memory_map.h"

namespace screen {

namespace {
constexpr uint8_t kMonoCrtcLow = 0xB4;  // low byte of CRTC port 3B4h
constexpr int kRowsBeforeTheEga = 25;
}  // namespace

uint16_t VideoSegmentOfCrtc(const platform::Memory& memory) {
  // The low byte is enough, as 3B4h and 3D4h differ only there. Any value but B4h, zero included,
  // selects the colour segment.
  return memory.read8(platform::kBiosDataSegment, platform::bda::kCrtcPort) == kMonoCrtcLow
             ? platform::kMonoVideoSegment
             : platform::kColourVideoSegment;
}

VideoPage ReadActivePage(platform::Machine& machine, uint16_t videoSegment) {
  platform::Regs r;
  r.ax = 0x0F00;
  machine.interrupt(0x10, r);
  const platform::Memory& memory = machine.memory();
  const uint16_t pageSize = memory.read16(platform::kBiosDataSegment, platform::bda::kPageSize);
  VideoPage page;
  page.number = r.bh();
  page.columns = r.ah();
  // The page size is in bytes and a paragraph is 16 of them, so page 1 with 4096-byte pages starts
  // 256 paragraphs on: B900h for a buffer at B800h.
  page.segment = static_cast<uint16_t>(videoSegment + page.number * (pageSize / 16));
  const uint8_t rowsMinusOne = memory.read8(platform::kBiosDataSegment, platform::bda::kRowsMinusOne);
  // The byte holds the last row's index, so 49 means 50 rows.
  page.rows = rowsMinusOne == 0 ? kRowsBeforeTheEga : rowsMinusOne + 1;
  return page;
}

}  // namespace screen
