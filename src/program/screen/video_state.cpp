// Adapter detection and the video state it fills; the display pages as
// the BIOS reports them on each call.
#include "platform/memory_map.h"
#include "program/screen/screen.h"

namespace screen {

namespace {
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
  videoSegment_ = VideoSegmentOfCrtc(machine_.memory());
  const bool monoCrtc = videoSegment_ == platform::kMonoVideoSegment;
  if (monoCrtc) {
    // A Hercules card toggles its vertical sync bit; an MDA keeps it.
    const uint8_t first = machine_.in(kMonoStatusPort)&0x80;
    for (int i = 0; i < kHerculesSyncReads; ++i)
      if ((machine_.in(kMonoStatusPort)&0x80) != first) return 2;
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

VideoPage Screen::ActivePage() { return ReadActivePage(machine_, videoSegment_); }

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
