// Adapter detection and the video state it fills; the display pages as
// the BIOS reports them on each call.
#include "program/screen/screen.h"

namespace screen {

namespace {
constexpr uint8_t kMonoCrtcLow = 0xB4;     // low byte of CRTC port 3B4h
constexpr uint16_t kMonoStatusPort = 0x3BA;
constexpr uint16_t kColourStatusPort = 0x3DA;
constexpr int kHerculesSyncReads = 32768;  // reads after the first one
}  // namespace

int16_t Screen::VideoInit() {
  if (adapterCode_ == 0) adapterCode_ = DetectAdapter();
  return adapterCode_;
}

void Screen::EnsureVideo() {
  if (videoSegment_ == 0) VideoInit();
}

// The probes run in this order; the first that settles a code ends them.
int16_t Screen::DetectAdapter() {
  platform::Memory& memory = machine_.memory();
  videoSegment_ = bios::kColourSegment;
  const bool monoCrtc = memory.read8(bios::kDataSegment, bios::kCrtcPort) == kMonoCrtcLow;
  if (monoCrtc) {
    videoSegment_ = bios::kMonoSegment;
    // A Hercules card toggles its vertical sync bit; an MDA keeps it.
    const uint8_t first = machine_.in(kMonoStatusPort) & 0x80;
    for (int i = 0; i < kHerculesSyncReads; ++i)
      if ((machine_.in(kMonoStatusPort) & 0x80) != first) return 2;
  }

  platform::Regs r;
  r.ax = 0x1A00;  // read display combination (VGA, MCGA)
  Int(0x10, r);
  if (r.al() == 0x1A) {
    if (r.bl() == 0x07) return monoCrtc ? 6 : 11;  // analog mono display
    if (r.bl() == 0x08) return monoCrtc ? 6 : 7;   // analog colour display
  }

  r = {};
  r.ax = 0x1200;  // EGA information
  r.bx = 0x0010;
  Int(0x10, r);
  if (r.bl() != 0x10) {
    const bool switchBits = (r.cl() & 0x06) == 0x06;
    if (!switchBits) return r.bh() == 0 ? 5 : 4;
    if (r.bh() == 0) return 10;
  }

  if (monoCrtc) return 1;

  r = {};
  r.ax = 0x1A00;
  Int(0x10, r);
  if (r.al() == 0) {  // neither EGA nor VGA/MCGA answers: a CGA, which snows
    snowPort_ = kColourStatusPort;
    return 3;
  }
  snowPort_ = 0;
  return r.bl() == 0x0B ? 8 : 9;
}

VideoPage Screen::ActivePage() {
  platform::Regs r;
  r.ax = 0x0F00;
  Int(0x10, r);
  platform::Memory& memory = machine_.memory();
  const uint16_t pageSize = memory.read16(bios::kDataSegment, bios::kPageSize);
  VideoPage page;
  page.number = r.bh();
  page.columns = r.ah();
  page.segment = static_cast<uint16_t>(videoSegment_ + page.number * (pageSize / 16));
  // BIOSes before the EGA leave the row count at 0: those show 25 rows.
  const uint8_t rowsMinusOne = memory.read8(bios::kDataSegment, bios::kRowsMinusOne);
  page.rows = rowsMinusOne == 0 ? 25 : rowsMinusOne + 1;
  return page;
}

platform::Regs Screen::ReadCursor(const VideoPage& page) {
  platform::Regs r;
  r.ax = 0x0300;
  r.setBh(page.number);
  Int(0x10, r);
  return r;
}

VideoPage Screen::PageZero() {
  VideoPage page = ActivePage();
  page.number = 0;
  page.segment = videoSegment_;
  return page;
}

}  // namespace screen
