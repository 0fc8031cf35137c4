// DOS writes into the program's buffers only inside the buffer's own
// segment: a transfer that would run past offset FFFFh never spills into the
// next segment.
#include <gtest/gtest.h>

#include "platform/dos/fixture.h"
#include "support/harness.h"

namespace {

using dostest::DosRig;
using platform::Regs;

constexpr uint16_t kBufferSegment = 0x5000;  // free memory, away from the PSP and the environment
// 1000h paragraphs are 64 KiB, so offset 0 here is the byte right after FFFFh in the buffer's
// segment.
constexpr uint16_t kNextSegment = kBufferSegment + 0x1000;

// Fills the segment after the buffer's with a mark and tells whether it is
// still there.
struct Guard {
  platform::Memory& m;
  explicit Guard(platform::Memory& memory) : m(memory) {
    // Only the first 512 bytes are marked, where a spill would begin. Make the guard before the
    // call under test, since this overwrites what is there.
    for (uint32_t i = 0; i < 0x200; ++i) m.write8(kNextSegment, static_cast<uint16_t>(i), 0xA5);
  }
  bool intact() const {
    for (uint32_t i = 0; i < 0x200; ++i)
      if (m.read8(kNextSegment, static_cast<uint16_t>(i)) != 0xA5) return false;
    return true;
  }
};

Regs at(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.ds = kBufferSegment;
  return r;
}

TEST(DosBounds, AReadStopsAtTheEndOfTheBuffersSegment) {
  DosRig d;
  d.tree.file("BIG.CMS", std::string(0x20000, 'x'));
  struct Case {
    uint16_t offset, count, read;
  };
  // The room left is 10000h less the offset: FF00h leaves 100h and 8001h leaves 7FFFh, while 8000h
  // bytes at 8000h just fit. The file has 20000h bytes, so its end never cuts a read short.
  for (const Case& c : {Case{0xFF00, 0xFFFF, 0x0100}, Case{0xFFFF, 2, 1}, Case{0x0000, 0xFFFF, 0xFFFF},
                        Case{0x8000, 0x8000, 0x8000}, Case{0x8001, 0x8000, 0x7FFF}}) {
    Guard guard(d.m().memory());
    const int h = d.open("BIG.CMS");
    ASSERT_GT(h, 0);
    const Regs r = d.call(at(0x3F00, static_cast<uint16_t>(h), c.count, c.offset));
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.ax, c.read) << std::hex << c.offset << " " << c.count;
    EXPECT_TRUE(guard.intact()) << std::hex << c.offset << " " << c.count;
    // The file pointer moved by what was read, no more.
    const Regs where = d.call(0x4201, static_cast<uint16_t>(h), 0, 0);
    // Moving by 0 from the current position returns that position; it is below 10000h in each
    // case, so AX holds all of it.
    EXPECT_EQ(where.ax, c.read);
    d.call(0x3E00, static_cast<uint16_t>(h));
  }
}

TEST(DosBounds, ConsoleReadStopsAtTheEndOfTheBuffersSegment) {
  harness::Harness h;
  h.text("hello").key(harness::keys::kEnter);
  Regs r;
  bool intact = false;
  h.run([&](platform::Machine& m) {
    Guard guard(m.memory());
    // Handle 0 is standard input. From FFFDh only three bytes are left, so three of the typed
    // characters fit.
    r = at(0x3F00, 0, 0xFFFF, 0xFFFD);
    m.interrupt(0x21, r);
    // Checked in here, while the machine is at hand; the results go to outer variables for the
    // checks after the run.
    intact = guard.intact();
    m.terminate(0);
  });
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 3);
  EXPECT_TRUE(intact);
}

TEST(DosBounds, CurrentDirectoryWrapsInsideTheSegment) {
  DosRig d;
  d.tree.dir("MUSIC/ROCKSONG/LIVE");
  ASSERT_EQ(d.chdir("MUSIC\\ROCKSONG\\LIVE"), 0);
  Guard guard(d.m().memory());
  Regs r = at(0x4700, 0, 0, 0);
  // Eight bytes fit from FFF8h to FFFFh, so "MUSIC\RO" lies there and the other twelve, with the
  // closing zero, start again at offset 0.
  r.si = 0xFFF8;
  r = d.call(r);
  ASSERT_FALSE(r.carry());
  EXPECT_TRUE(guard.intact());
  std::string text;
  for (uint16_t i = 0; i < 20; ++i)
    text += static_cast<char>(d.m().memory().read8(kBufferSegment, static_cast<uint16_t>(0xFFF8 + i)));
  EXPECT_EQ(text, std::string("MUSIC\\ROCKSONG\\LIVE\0", 20));
}

TEST(DosBounds, AFindRecordAtTheEndOfTheSegmentWrapsAndTheSearchGoesOn) {
  DosRig d;
  d.tree.file("ONE.CMS", "1");
  d.tree.file("TWO.CMS", "22");
  Guard guard(d.m().memory());
  // Only the first 16 bytes of the record lie before the wrap. The size at 1Ah lands at offset
  // 000Ah and the name at 1Eh at 000Eh, which is why the sums are cast back to 16 bits.
  const uint16_t dta = 0xFFF0;
  Regs set = at(0x1A00, 0, 0, dta);
  d.call(set);
  const auto name = [&] {
    std::string s;
    for (uint16_t i = 0; i < 12; ++i) {
      const uint8_t c = d.m().memory().read8(kBufferSegment, static_cast<uint16_t>(dta + 0x1E + i));
      if (c == 0) break;
      s += static_cast<char>(c);
    }
    return s;
  };
  d.putName("*.CMS");
  Regs r = d.call(0x4E00, 0, 0, DosRig::kName);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(name(), "ONE.CMS");
  r = d.call(0x4F00);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(name(), "TWO.CMS");
  EXPECT_EQ(d.m().memory().read16(kBufferSegment, static_cast<uint16_t>(dta + 0x1A)), 2);
  // Both files have been given, so a third search must fail instead of starting over.
  EXPECT_TRUE(d.call(0x4F00).carry());
  EXPECT_TRUE(guard.intact());
}

}  // namespace
