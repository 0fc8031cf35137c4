#include <gtest/gtest.h>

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

TEST(Machine, AddressesWrapAtOneMegabyte) {
  platform::Machine m;
  m.memory().write8(0xFFFF, 0x0010, 0xAB);  // FFFF:0010 is 0000:0000
  EXPECT_EQ(m.memory().read8(0, 0), 0xAB);
  m.memory().write16(0x0000, 0xFFFF, 0xBEEF);  // the high byte goes to offset 0000h of the segment
  EXPECT_EQ(m.memory().read8(0, 0xFFFF), 0xEF);
  EXPECT_EQ(m.memory().read8(0, 0), 0xBE);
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

}  // namespace
