#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/cms/fixture.h"
#include "platform/machine.h"
#include "support/harness.h"

namespace {

using platform::FarPtr;
using platform::Regs;

TEST(Machine, InterruptRunsTheServiceAtTheVectorAndFallsBackToIret) {
  platform::Machine m;
  const FarPtr at = m.addService([](Regs& r) { r.ax = 0x1234; });
  m.setVector(0x60, at);
  Regs r;
  m.interrupt(0x60, r);
  EXPECT_EQ(r.ax, 0x1234);

  m.setVector(0x61, {0x9000, 0x0000});  // nothing installed there
  Regs before;
  before.ax = 7;
  before.flags = 0x0041;
  Regs after = before;
  m.interrupt(0x61, after);
  EXPECT_EQ(after, before);
}

TEST(Machine, VectorsAreWordsInTheTableAProgramCanRewrite) {
  platform::Machine m;
  int calls = 0;
  const FarPtr hook = m.addService([&](Regs&) { ++calls; });
  // Hooking by hand: offset then segment at 4 * n, as a program would poke them.
  m.memory().write16(0, 4 * 0x23, hook.offset);
  m.memory().write16(0, 4 * 0x23 + 2, hook.segment);
  EXPECT_EQ(m.vector(0x23), hook);
  Regs r;
  m.interrupt(0x23, r);
  EXPECT_EQ(calls, 1);
  // The BIOS services sit at addresses of their own, with an IRET byte there.
  const FarPtr video = m.vector(0x10);
  EXPECT_TRUE(m.hasService(video));
  EXPECT_EQ(m.memory().read8(video.segment, video.offset), 0xCF);
  m.setVector(0x10, {0, 0});
  Regs mode;
  mode.ax = 0x0F00;
  m.interrupt(0x10, mode);
  EXPECT_EQ(mode.ax, 0x0F00) << "unhooked: acts as IRET";
}

TEST(Machine, AServiceMayReplaceItselfAndNestWhileItRuns) {
  platform::Machine m;
  std::vector<std::string> calls;
  const FarPtr at = m.addService([](Regs&) {});
  // The running service puts another at its own address, then calls through
  // its vector: the new one answers, and the old one finishes its call with
  // its own state intact (ASan sees a use of the replaced one).
  const std::string tag(64, 'o');  // captured state too large to be stored inline
  m.attachService(at, [&m, &calls, at, tag](Regs& r) {
    m.attachService(at, [&calls](Regs& inner) {
      calls.push_back("new");
      inner.bx = 2;
    });
    Regs nested;
    m.interrupt(0x60, nested);
    calls.push_back(tag.substr(0, 3) + std::to_string(nested.bx));
    r.ax = 1;
  });
  m.setVector(0x60, at);
  Regs r;
  m.interrupt(0x60, r);
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"new", "ooo2"}));
  m.interrupt(0x60, r);
  EXPECT_EQ(calls.back(), "new");
}

TEST(Machine, PostedEventsWaitForTheNextEventPoint) {
  platform::Machine m;
  int applied = 0;
  std::thread([&] { m.post([&] { ++applied; }); }).join();
  EXPECT_EQ(applied, 0);
  m.cli();
  EXPECT_EQ(applied, 0);
  m.sti();
  EXPECT_EQ(applied, 1);
  m.post([&] { ++applied; });
  Regs r;
  m.interrupt(0x60, r);
  EXPECT_EQ(applied, 2);
}

TEST(Machine, AddressesWrapAtOneMegabyte) {
  platform::Machine m;
  m.memory().write8(0xFFFF, 0x0010, 0xAB);  // FFFF:0010 is 0000:0000
  EXPECT_EQ(m.memory().read8(0, 0), 0xAB);
  m.memory().write16(0x0000, 0xFFFF, 0xBEEF);  // the high byte goes to offset 0000h of the segment
  EXPECT_EQ(m.memory().read8(0, 0xFFFF), 0xEF);
  EXPECT_EQ(m.memory().read8(0, 0), 0xBE);
  // Block copies wrap byte by byte too: FFFF:000E is the last two bytes.
  m.memory().writeBlock(0xFFFF, 0x000E, "ABCD", 4);
  EXPECT_EQ(m.memory().peek(0xFFFFF), 'B');
  EXPECT_EQ(m.memory().peek(0x00001), 'D');
  char back[5] = {};
  m.memory().readBlock(0xFFFF, 0x000E, back, 4);
  EXPECT_STREQ(back, "ABCD");
}

TEST(Harness, ExhaustedScriptFailsCleanly) {
  harness::Harness h;
  h.key(harness::keys::kEnter);
  auto program = [](platform::Machine& m) {
    for (;;) {
      Regs r;
      r.ax = 0x0000;
      m.interrupt(0x16, r);
    }
  };
  EXPECT_THROW(h.run(program), harness::ScriptExhausted);
}

TEST(Harness, AProgramThatNeverPollsTheKeyboardFailsInsteadOfHanging) {
  harness::Harness h;
  h.setSpinLimit(10'000);
  auto program = [](platform::Machine& m) {
    for (;;) {
      Regs r;
      r.ax = 0x0003;
      m.interrupt(0x33, r);  // waits for a click that no script step gives
    }
  };
  EXPECT_THROW(h.run(program), harness::ProgramSpins);
}

TEST(Harness, RunReturnsTheExitCodeAndTheScreenReadsBack) {
  harness::Harness h;
  h.pokeCell(1, 1, 'H', 0x1F);
  h.pokeCell(25, 80, 'Z', 0x07);
  EXPECT_EQ(h.run([](platform::Machine& m) { m.terminate(3); }), 3);
  const auto rows = h.screenRows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "H" + std::string(79, ' '));
  EXPECT_EQ(rows[24], std::string(79, ' ') + "Z");
  EXPECT_EQ(h.screenText().size(), 25u * 81u);
  EXPECT_EQ(h.rowAttributesHex(1).substr(0, 4), "1F07");
}

// The host keeps to the timer ticks only while the machine is timed: from
// a play until the song has ended (PlayStatus 0 at the pump of the tick
// after its end) or is stopped; paused, it still counts.
TEST(Machine, IsTimedWhileASongPlays) {
  cms_test::Rig rig;
  EXPECT_FALSE(rig.machine.timed());
  // One second at 10 song ticks a second.
  const auto song = cms_test::SongBytes(10, {0x00, 0x11, 0x44, 0x22, 0x08, 0x44, 0xFF});
  ASSERT_EQ(rig.play(song), 0);
  EXPECT_TRUE(rig.machine.timed());
  rig.at(999'000);
  EXPECT_TRUE(rig.machine.timed());
  rig.at(1'000'000 + platform::tickStartMicros(1));
  EXPECT_EQ(rig.status(), 0);
  EXPECT_FALSE(rig.machine.timed());

  ASSERT_EQ(rig.play(song), 0);
  rig.call(0x0200);
  EXPECT_TRUE(rig.machine.timed());
  rig.call(0x0400);
  EXPECT_FALSE(rig.machine.timed());
  EXPECT_FALSE(platform::Machine{}.timed());  // the sound driver alone times nothing
}

}  // namespace
