#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/bios/keyboard.h"
#include "platform/machine.h"
#include "support/harness.h"

namespace {

using platform::Machine;
using platform::Regs;

uint32_t biosTicks(Machine& m) {
  return m.memory().read16(0x40, 0x6C) | (static_cast<uint32_t>(m.memory().read16(0x40, 0x6E)) << 16);
}

TEST(Clock, TicksRunAt18Point2065Hertz) {
  EXPECT_EQ(platform::elapsedTicks(65'536'000'000ull), 1'193'180u);  // exactly
  EXPECT_EQ(platform::elapsedTicks(65'535'999'999ull), 1'193'179u);
  EXPECT_NEAR(static_cast<double>(platform::tickStartMicros(182065)), 10'000e6, 0.02e6);  // 182065 ticks ~ 10 000 s
  EXPECT_EQ(platform::elapsedTicks(3'600'000'000ull), 65543u);                            // an hour
  EXPECT_EQ(platform::elapsedTicks(54'925ull), 0u);
  EXPECT_EQ(platform::elapsedTicks(54'926ull), 1u);  // the first tick starts at 54925.4 us
  for (uint64_t tick : {1ull, 2ull, 1000ull, 0x1800B0ull, 123456789ull}) {
    const uint64_t t = platform::tickStartMicros(tick);
    EXPECT_EQ(platform::elapsedTicks(t), tick);
    EXPECT_EQ(platform::elapsedTicks(t - 1), tick - 1);
  }
  // Exact far beyond 64-bit products of the naive formula (a year of uptime).
  const uint64_t year = 365ull * 86'400'000'000ull;
  EXPECT_EQ(platform::elapsedTicks(year), 574'159'614u);
  EXPECT_EQ(platform::nextTickMicros(0), platform::tickStartMicros(1));
}

TEST(Clock, BiosCountFollowsTheVirtualClockAndWrapsAfterADay) {
  Machine m;
  EXPECT_EQ(biosTicks(m), 0u);
  m.virtualClock()->advanceTicks(5);
  EXPECT_EQ(biosTicks(m), 0u) << "applied only at an event point";
  m.pump();
  EXPECT_EQ(biosTicks(m), 5u);
  m.virtualClock()->advanceMicros(10'000'000'000ull - m.virtualClock()->nowMicros());
  Regs r;
  m.interrupt(0x60, r);  // any service call is an event point
  EXPECT_EQ(biosTicks(m), 182064u);
  m.virtualClock()->advanceMicros(86'400'000'000ull);
  m.sti();
  const uint64_t total = platform::elapsedTicks(m.clock().nowMicros());
  ASSERT_GT(total, 0x1800B0u);
  EXPECT_EQ(biosTicks(m), total % 0x1800B0u);
  EXPECT_LT(biosTicks(m), 0x1800B0u);
}

TEST(Keyboard, ReadWaitsAndPeekReportsWithTheZeroFlag) {
  harness::Harness h;
  h.key(0x011B).key(0x3B00);
  h.run([](Machine& m) {
    Regs r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);  // idle plays the first step
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.ax, 0x011B);
    r = Regs{};
    r.ax = 0x0100;
    m.interrupt(0x16, r);  // still there: a peek does not take it
    EXPECT_EQ(r.ax, 0x011B);
    EXPECT_EQ(m.keyboard().pending(), 1u);
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x011B);
    r.ax = 0x0000;
    m.interrupt(0x16, r);  // waits: idle plays the second step
    EXPECT_EQ(r.ax, 0x3B00);
  });
  EXPECT_EQ(h.stepsLeft(), 0u);
  Regs r;
  r.ax = 0x0100;
  r.flags = 0;
  EXPECT_THROW(h.machine().interrupt(0x16, r), harness::ScriptExhausted);
}

// The PC's type-ahead buffer: a ring of 16 words that holds 15 keys. A key
// typed into a full buffer is not taken; the ones before it keep their order.
TEST(Keyboard, TheBufferHoldsFifteenKeys) {
  Machine m;
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(m.keyboard().push(static_cast<uint16_t>(0x1E00 + i))) << i;
  EXPECT_TRUE(m.keyboard().full());
  EXPECT_FALSE(m.keyboard().push(0x2D00));
  EXPECT_EQ(m.keyboard().pending(), 15u);
  Regs r;
  r.ax = 0x0000;
  m.interrupt(0x16, r);
  EXPECT_EQ(r.ax, 0x1E00);
  EXPECT_TRUE(m.keyboard().push(0x2D00));  // room for one again
  for (uint16_t i = 1; i < 15; ++i) {
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x1E00 + i);
  }
  r.ax = 0x0000;
  m.interrupt(0x16, r);
  EXPECT_EQ(r.ax, 0x2D00);
}

TEST(Keyboard, CtrlBreakEmptiesTheBufferCallsInt1BAndStoresZero) {
  Machine m;
  int breaks = 0;
  m.setVector(0x1B, m.addService([&](Regs&) { ++breaks; }));
  for (int i = 0; i < 15; ++i) m.keyboard().push(0x1E61);  // full: Ctrl-Break still gets in
  m.keyboard().ctrlBreak();
  EXPECT_EQ(breaks, 1);
  Regs r;
  r.ax = 0x0100;
  m.interrupt(0x16, r);
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax, 0x0000);
  EXPECT_EQ(m.keyboard().pending(), 1u);
}

}  // namespace
