/*
 * Checks the emulated video adapters as a DOS program meets them: through INT 10h, the status
 * ports, the BIOS data area at segment 0x40 and video memory. Tests build a Machine, for a chosen
 * adapter where withAdapter() is used, and compare what the calls return with what they leave in
 * memory. detect() runs a whole detection sequence, and the parameterised tests hold its answer
 * against the table of adapters at the end of that suite. The teletype and cursor tests depend on
 * call order, as each call starts from the cursor and cells the previous one left.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/bios/data_area.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "platform/bios/video.h"
#include "support/harness.h"

namespace {

using platform::Adapter;
using platform::Machine;
using platform::MachineConfig;
using platform::Regs;

MachineConfig withAdapter(Adapter a) {
  MachineConfig c;
  c.adapter = a;
  c.cms.vector.reset();
  return c;
}

// The screen toolkit's probe sequence, written out here so that the models
// are checked against the calls a detecting program makes.
struct Detected {
  int code;
  uint16_t segment;
  uint16_t snowPort;
};

// The order of the probes matters, since each one relies on the earlier ones having ruled adapters
// out. The Hercules test comes first on a mono port, then VGA, then EGA. What is left is a plain
// mono card, or on a colour port a CGA or an MCGA.
Detected detect(Machine& m) {
  Detected d{0, 0xB800, 0};
  // Returns a copy of d with the code filled in, keeping the segment and snow port found so far.
  auto settle = [&](int code) {
    d.code = code;
    return d;
  };
  // The low byte of the controller's port is enough: 0xB4 from 0x3B4 is mono, 0xD4 from 0x3D4 is
  // colour.
  const uint8_t crtc = m.memory().read8(0x0040, 0x0063);
  const bool mono = crtc == 0xB4;
  if (mono) {
    d.segment = 0xB000;
    // A Hercules card toggles bit 7 of this port and the other mono adapters hold it still, so one
    // change within the 32768 reads decides.
    const uint8_t first = m.in(0x3BA) & 0x80;
    for (int i = 0; i < 32768; ++i)
      if ((m.in(0x3BA) & 0x80) != first) return settle(2);
  }
  Regs r;
  r.ax = 0x1A00;
  m.interrupt(0x10, r);
  // A BIOS that has this function answers 0x1A in AL. Without it AL keeps the 0 it was called
  // with.
  if (r.al() == 0x1A) {
    if (r.bl() == 0x07) return settle(mono ? 6 : 11);
    if (r.bl() == 0x08) return settle(mono ? 6 : 7);
  }
  r = Regs{};
  r.ax = 0x1200;
  r.bx = 0x0010;
  m.interrupt(0x10, r);
  // BL goes in as 0x10 and comes back as the memory size, 0 to 3, so an unchanged BL means there
  // is no EGA BIOS.
  if (r.bl() != 0x10) {
    // Both switch bits set together count as code 10 on a colour display. With a mono display the
    // probe goes on to the tests below.
    if ((r.cl() & 0x06) == 0x06) {
      if (r.bh() == 0) return settle(10);
    } else {
      return settle(r.bh() == 0 ? 5 : 4);
    }
  }
  if (mono) return settle(1);
  // Asked again because the EGA call has replaced the registers. VGA has already returned, so an
  // answer now means an MCGA, and none means a CGA, the one case that gets a snow port.
  r = Regs{};
  r.ax = 0x1A00;
  m.interrupt(0x10, r);
  if (r.al() == 0) {
    d.snowPort = 0x3DA;
    return settle(3);
  }
  return settle(r.bl() == 0x0B ? 8 : 9);
}

struct AdapterCase {
  Adapter adapter;
  int code;
  uint16_t crtcPort;
  uint8_t mode;
};

class EachAdapter : public ::testing::TestWithParam<AdapterCase> {};

// The adapter's traits show up in three places that must agree: the detected code, the machine's
// own segment and the BIOS data. Offset 0x84 holds the last row's number, hence 24 for 25 rows.
TEST_P(EachAdapter, DetectionReachesItsCodeAndTheBiosDataMatches) {
  const AdapterCase& c = GetParam();
  Machine m(withAdapter(c.adapter));
  const Detected d = detect(m);
  EXPECT_EQ(d.code, c.code);
  EXPECT_EQ(d.segment, c.crtcPort == 0x3B4 ? 0xB000 : 0xB800);
  EXPECT_EQ(d.snowPort, c.code == 3 ? 0x3DA : 0);
  EXPECT_EQ(m.video().videoSegment(), d.segment);

  auto& mem = m.memory();
  EXPECT_EQ(mem.read16(0x40, 0x63), c.crtcPort);
  EXPECT_EQ(mem.read8(0x40, 0x49), c.mode);
  EXPECT_EQ(mem.read16(0x40, 0x4A), 80);
  EXPECT_EQ(mem.read16(0x40, 0x4C), 4096);
  EXPECT_EQ(mem.read8(0x40, 0x84), 24);
  Regs r;
  r.ax = 0x0F00;
  m.interrupt(0x10, r);
  EXPECT_EQ(r.al(), c.mode);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 0);
}

// The registers go in with odd values such as 0xABCD, so that a call which should do nothing
// cannot pass by returning zeros.
TEST_P(EachAdapter, UnsupportedCallsLeaveTheRegistersAsTheyWere) {
  const AdapterCase& c = GetParam();
  Machine m(withAdapter(c.adapter));
  const auto& t = platform::traitsOf(c.adapter);
  Regs dcc;
  dcc.ax = 0x1A00;
  dcc.bx = 0x1234;
  const Regs dccIn = dcc;
  m.interrupt(0x10, dcc);
  if (!t.displayCombination)
    EXPECT_EQ(dcc, dccIn);
  else
    EXPECT_EQ(dcc.al(), 0x1A);

  Regs ega;
  ega.ax = 0x1200;
  ega.bx = 0xFF10;
  ega.cx = 0xABCD;
  const Regs egaIn = ega;
  m.interrupt(0x10, ega);
  if (!t.egaInformation) {
    EXPECT_EQ(ega, egaIn);
  } else {
    EXPECT_EQ(ega.bh(), c.crtcPort == 0x3B4 ? 1 : 0);
    EXPECT_EQ(ega.bl(), 3);  // 256K
    EXPECT_EQ(ega.ch(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, EachAdapter,
    ::testing::Values(AdapterCase{Adapter::Mda, 1, 0x3B4, 7}, AdapterCase{Adapter::Hercules, 2, 0x3B4, 7},
                      AdapterCase{Adapter::Cga, 3, 0x3D4, 3}, AdapterCase{Adapter::EgaMono, 4, 0x3B4, 7},
                      AdapterCase{Adapter::EgaColour, 5, 0x3D4, 3}, AdapterCase{Adapter::VgaMono, 6, 0x3B4, 7},
                      AdapterCase{Adapter::VgaColour, 7, 0x3D4, 3}, AdapterCase{Adapter::McgaAnalogMono, 8, 0x3D4, 3},
                      AdapterCase{Adapter::McgaColour, 9, 0x3D4, 3},
                      AdapterCase{Adapter::EgaColourSwitches, 10, 0x3D4, 3},
                      AdapterCase{Adapter::VgaAnalogMonoOnColour, 11, 0x3D4, 3}),
    [](const auto& p) { return harness::adapterTestName(p.param.adapter); });

}  // namespace

namespace {

// Reads a status port n times.
std::vector<uint8_t> readPort(Machine& m, uint16_t port, int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(m.in(port));
  return v;
}

TEST(StatusPort, ColourRetraceBitAlternatesOnEveryReadAndVerticalRetraceComesEachFrame) {
  for (Adapter a : {Adapter::Cga, Adapter::EgaColour, Adapter::VgaColour, Adapter::McgaColour}) {
    SCOPED_TRACE(std::string(platform::adapterName(a)));
    Machine m(withAdapter(a));
    const auto v = readPort(m, 0x3DA, 64);
    int vertical = 0;
    for (size_t i = 1; i < v.size(); ++i) {
      // Polling loops that wait for the bit to change need no clock: the next read always differs
      // from the one before.
      EXPECT_NE(v[i] & 1, v[i - 1] & 1) << "read " << i;
      if (v[i] & 0x08) {
        ++vertical;
        EXPECT_EQ(v[i] & 1, 1) << "vertical retrace is a retrace";
      }
    }
    EXPECT_GE(vertical, 3);
    EXPECT_EQ(m.in(0x3BA), 0xFF) << "no mono controller";
  }
}

TEST(StatusPort, Bit7OfTheMonoPortTogglesOnlyOnAHerculesCard) {
  for (Adapter a : {Adapter::Mda, Adapter::Hercules, Adapter::EgaMono, Adapter::VgaMono}) {
    SCOPED_TRACE(std::string(platform::adapterName(a)));
    Machine m(withAdapter(a));
    // One read for the first value and 32768 more, the same number that detect() allows itself.
    const auto v = readPort(m, 0x3BA, 32769);
    bool changed = false;
    for (uint8_t x : v) changed |= (x & 0x80) != (v[0] & 0x80);
    EXPECT_EQ(changed, a == Adapter::Hercules);
    EXPECT_EQ(m.in(0x3DA), 0xFF) << "no colour controller";
  }
}

TEST(StatusPort, ASnowSafeWriteIsSeenAsWaitCliAccessSti) {
  Machine m(withAdapter(Adapter::Cga));
  m.startTrace();
  // First waits for any retrace under way to end, then for a new one to begin, so the write gets a
  // whole retrace. Interrupts go off before the second wait, as a handler running between the last
  // read and the write would use up that time.
  while (m.in(0x3DA) & 1) {
  }
  m.cli();
  while (!(m.in(0x3DA) & 1)) {
  }
  m.memory().write16(0xB800, 0x0002, 0x1F41);
  m.sti();
  m.memory().write8(0xB800, 0x0004, 0x42);  // a plain access, interrupts on
  const auto t = m.stopTrace();

  using K = platform::TraceEvent::Kind;
  ASSERT_GE(t.size(), 5u);
  // i walks the trace in step with the code above: reads with the bit set, one read with it clear,
  // Cli, reads up to the first with the bit set, then the write at 0xB800 * 16 + 2 = 0xB8002. The
  // final size check proves that nothing else was recorded.
  size_t i = 0;
  while (t[i].kind == K::PortRead && (t[i].value & 1)) ++i;
  ASSERT_EQ(t[i].kind, K::PortRead);
  EXPECT_EQ(t[i].where, 0x3DAu);
  EXPECT_TRUE(t[i].interruptsEnabled);
  ASSERT_EQ(t[++i].kind, K::Cli);
  EXPECT_FALSE(t[i].interruptsEnabled);
  while (t[i + 1].kind == K::PortRead) EXPECT_FALSE(t[++i].interruptsEnabled);
  EXPECT_EQ(t[i].value & 1, 1);
  ++i;
  EXPECT_EQ(t[i].kind, K::VideoWrite);
  EXPECT_EQ(t[i].where, 0xB8002u);
  EXPECT_TRUE(t[i].word);
  EXPECT_FALSE(t[i].interruptsEnabled);
  EXPECT_EQ(t[++i].kind, K::Sti);
  EXPECT_TRUE(t[i].interruptsEnabled);
  EXPECT_EQ(t[++i].kind, K::VideoWrite);
  EXPECT_FALSE(t[i].word);
  EXPECT_TRUE(t[i].interruptsEnabled);
  EXPECT_EQ(t.size(), i + 1);
  EXPECT_EQ(m.memory().read16(0xB800, 2), 0x1F41);
}

Regs int10(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  m.interrupt(0x10, r);
  return r;
}

// A cursor word holds the row in its high byte and the column in its low byte, and the words start
// at 0x50 with two bytes a page, which puts page 3 at 0x56. The shape is one word for all pages,
// and bit 5 of its high byte hides the cursor.
TEST(VideoBios, CursorPositionsAndShapeLiveInTheBiosDataArea) {
  Machine m;
  int10(m, 0x0200, 0x0000, 0, 0x0C22);  // page 0: row 12, column 34
  int10(m, 0x0200, 0x0300, 0, 0x0105);  // page 3
  int10(m, 0x0100, 0, 0x2000);          // hidden
  EXPECT_EQ(m.memory().read16(0x40, 0x50), 0x0C22);
  EXPECT_EQ(m.memory().read16(0x40, 0x56), 0x0105);
  EXPECT_EQ(m.memory().read16(0x40, 0x60), 0x2000);
  EXPECT_FALSE(m.video().cursorVisible());

  Regs r = int10(m, 0x0300, 0x0300);
  EXPECT_EQ(r.dx, 0x0105);
  EXPECT_EQ(r.cx, 0x2000);
  int10(m, 0x0100, 0, 0x060D);
  r = int10(m, 0x0300, 0x0000);
  EXPECT_EQ(r.dx, 0x0C22);
  EXPECT_EQ(r.cx, 0x060D);
  EXPECT_TRUE(m.video().cursorVisible());
  EXPECT_EQ(m.video().cursorRow(), 12);
  EXPECT_EQ(m.video().cursorColumn(), 34);
}

TEST(VideoBios, ActivePageMovesTheDisplayedPageAndItsCursor) {
  Machine m;
  // Page 2 gets its cursor before it is shown, and switching to it must bring that position out.
  int10(m, 0x0200, 0x0200, 0, 0x0304);
  int10(m, 0x0502);
  EXPECT_EQ(m.memory().read8(0x40, 0x62), 2);
  EXPECT_EQ(m.memory().read16(0x40, 0x4E), 2 * 4096);
  EXPECT_EQ(m.video().activePageAddress(), 0xB8000u + 2 * 4096);
  EXPECT_EQ(int10(m, 0x0F00).bh(), 2);
  EXPECT_EQ(m.video().cursorRow(), 3);
  EXPECT_EQ(m.video().cursorColumn(), 4);

  int10(m, 0x0508);  // no such page: nothing changes
  EXPECT_EQ(m.video().activePage(), 2);

  Machine mda(withAdapter(Adapter::Mda));  // one page of 4 KiB
  EXPECT_FALSE(mda.video().setActivePage(1));
  EXPECT_EQ(mda.video().pageCount(), 1);
  // A page of 80x25 takes 4096 bytes, so 16 KiB holds four.
  Machine cga(withAdapter(Adapter::Cga));  // 16 KiB
  EXPECT_EQ(cga.video().pageCount(), 4);
}

struct ModeCase {
  Adapter adapter;
  uint8_t columns, rows;
  bool supported;
  uint8_t mode;
  uint16_t pageSize;
};

TEST(VideoBios, TextModesSetTheBiosDataAndRejectWhatTheAdapterLacks) {
  // Page sizes are the cells' bytes rounded up to a power of two: 80 x 43 x 2 = 6880 gives 8192,
  // and 40 x 25 x 2 = 2000 gives 2048. In unsupported cases the mode and page size are not read.
  const ModeCase cases[] = {
      {Adapter::VgaColour, 40, 25, true, 1, 2048}, {Adapter::VgaColour, 80, 43, true, 3, 8192},
      {Adapter::VgaColour, 80, 50, true, 3, 8192}, {Adapter::EgaColour, 80, 43, true, 3, 8192},
      {Adapter::EgaMono, 80, 43, true, 7, 8192},   {Adapter::Cga, 40, 25, true, 1, 2048},
      {Adapter::EgaColour, 80, 50, false, 0, 0},   {Adapter::Cga, 80, 43, false, 0, 0},
      {Adapter::Mda, 40, 25, false, 0, 0},         {Adapter::McgaColour, 80, 50, false, 0, 0},
      {Adapter::VgaColour, 132, 25, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(platform::adapterName(c.adapter)) + " " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows));
    Machine m(withAdapter(c.adapter));
    if (!c.supported) {
      EXPECT_THROW(m.video().setTextMode(c.columns, c.rows), std::invalid_argument);
      continue;
    }
    // Moves off page 0 and dirties its first cell, so that the checks for page 0 and a cleared
    // screen can fail.
    m.video().setActivePage(1);
    m.memory().write16(m.video().videoSegment(), 0, 0x1E41);
    m.video().setTextMode(c.columns, c.rows);
    EXPECT_EQ(m.memory().read8(0x40, 0x49), c.mode);
    EXPECT_EQ(m.memory().read16(0x40, 0x4A), c.columns);
    EXPECT_EQ(m.memory().read16(0x40, 0x4C), c.pageSize);
    EXPECT_EQ(m.memory().read8(0x40, 0x84), c.rows - 1);
    EXPECT_EQ(m.video().activePage(), 0);
    EXPECT_EQ(m.memory().read16(m.video().videoSegment(), 0), 0x0720) << "cleared";
    const Regs r = int10(m, 0x0F00);
    EXPECT_EQ(r.ah(), c.columns);
    EXPECT_EQ(r.al(), c.mode);
  }
}

TEST(VideoBios, SetModeFunctionKeepsMemoryWhenAskedAndIgnoresOtherModes) {
  Machine m;
  m.memory().write16(0xB800, 0, 0x1E41);
  // Bit 7 of the mode number asks for memory to be kept, so 0x81 is mode 1 without the clearing.
  int10(m, 0x0081);  // 40x25, memory kept
  EXPECT_EQ(m.video().columns(), 40);
  EXPECT_EQ(m.memory().read16(0xB800, 0), 0x1E41);
  int10(m, 0x0003);
  EXPECT_EQ(m.video().columns(), 80);
  EXPECT_EQ(m.memory().read16(0xB800, 0), 0x0720);
  int10(m, 0x0013);  // a graphics mode: not ours
  int10(m, 0x0007);  // mono mode on a colour controller
  EXPECT_EQ(m.video().videoMode(), 3);
}

}  // namespace

namespace {

TEST(VideoBios, TeletypeWritesAdvancesWrapsAndScrolls) {
  Machine m;
  int bells = 0;
  m.setBellHook([&] { ++bells; });
  auto& mem = m.memory();
  mem.write16(0xB800, 24 * 160 + 158, 0x1E41);  // 'Z' lands here later, in 1Eh
  mem.write16(0xB800, 24 * 160, 0x4F20);        // 'X' lands here; 4Fh then fills the new row
  int10(m, 0x0200, 0, 0, 0x1700);               // row 23, column 0
  // The bell rings without moving the cursor, the backspace steps back onto the 'i' and '!'
  // replaces it. The line feed from row 23 reaches row 24, the last one, without scrolling.
  for (char c : std::string("hi\x07\b!\r\nX")) int10(m, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)));
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(mem.read16(0xB800, 23 * 160), 0x0768);
  EXPECT_EQ(mem.read16(0xB800, 23 * 160 + 2), 0x0721) << "backspace, then overwritten";
  EXPECT_EQ(mem.read16(0xB800, 24 * 160), 0x4F58) << "keeps the cell's attribute";
  EXPECT_EQ(m.video().cursorRow(), 24);
  EXPECT_EQ(m.video().cursorColumn(), 1);

  int10(m, 0x0200, 0, 0, 0x184F);  // the last cell: writing there scrolls
  // 'Z' takes the 1Eh already in the last cell, then the cursor wraps to column 0 and the screen
  // scrolls. The new row takes its attribute from the cell at column 0, the 4Fh under 'X', and not
  // from the cell just written.
  int10(m, 0x0E00 | 'Z');
  EXPECT_EQ(mem.read16(0xB800, 23 * 160), 0x4F58) << "moved up a row";
  EXPECT_EQ(mem.read16(0xB800, 23 * 160 + 158), 0x1E5A);
  EXPECT_EQ(mem.read16(0xB800, 22 * 160), 0x0768);
  EXPECT_EQ(mem.read16(0xB800, 24 * 160), 0x4F20) << "new row in the attribute at the cursor";
  EXPECT_EQ(mem.read16(0xB800, 24 * 160 + 158), 0x4F20);
  EXPECT_EQ(m.video().cursorRow(), 24);
  EXPECT_EQ(m.video().cursorColumn(), 0);
}

}  // namespace
