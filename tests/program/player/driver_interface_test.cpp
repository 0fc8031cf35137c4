/*
 * Checks how a driver call carries registers from the in block through a software interrupt to the
 * out block. The fixture installs a service at vector 90h that records what it receives and then
 * changes some registers, so a test can compare both directions.
 */
#include "program/player/driver_interface.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

using platform::Regs;

class DriverCall : public ::testing::Test {
 protected:
  DriverCall() {
    h.machine().setVector(0x90, h.machine().addService([this](Regs& r) {
      // Recorded before the changes below, so seen holds the registers as the caller loaded them.
      seen.push_back(r);
      r.ax = 0x1234;
      r.bx = 0xBEEF;
      r.flags = 0xFFFF;
    }));
  }
  harness::Harness h;
  std::vector<Regs> seen;
  player::DriverRegs regs;
};

TEST_F(DriverCall, LoadsTheInBlockAndStoresEverythingInTheOutBlock) {
  regs.in = {.ax = 0x0103,
             .bx = 0x8800,
             .cx = 0x2000,
             .dx = 1,
             .bp = 2,
             .si = 3,
             .di = 4,
             .flags = 0xFFFF,
             .ds = 0x1111,
             .es = 0x2222};
  EXPECT_EQ(player::CallDriver(h.machine(), 0x90, regs, 0x0400, 0x0500), 0x1234);
  ASSERT_EQ(seen.size(), 1u);
  const Regs expected{.ax = 0x0103,
                      .bx = 0x8800,
                      .cx = 0x2000,
                      .dx = 1,
                      .bp = 2,
                      .si = 3,
                      .di = 4,
                      .flags = 0x0FD5,
                      .ds = 0x1111,
                      .es = 0x2222};
  EXPECT_EQ(seen[0], expected);
  EXPECT_EQ(regs.out.bx, 0xBEEF);
  EXPECT_EQ(regs.out.flags, 0xFFFF);
  EXPECT_EQ(regs.out.cx, 0x2000);
}

TEST_F(DriverCall, SegmentFieldsOfFFFFhKeepTheCurrentSegments) {
  regs.in.ds = 0xFFFF;
  regs.in.es = 0xFFFF;
  player::CallDriver(h.machine(), 0x90, regs, 0x0400, 0x0500);
  EXPECT_EQ(seen[0].ds, 0x0400);
  EXPECT_EQ(seen[0].es, 0x0500);
  // The marker stays in the block, so a later call again takes the segments passed to it.
  EXPECT_EQ(regs.in.ds, 0xFFFF);
}

TEST_F(DriverCall, LaterCallsCarryTheFieldsOfEarlierOnes) {
  regs.in = {.ax = 0x0101, .bx = 0x8800, .cx = 0x2000, .es = 0x0400};
  player::CallDriver(h.machine(), 0x90, regs, 0, 0);
  // Only ax is set anew: bx is still 8800h in the second call, although the first returned BEEFh,
  // because results go to the out block alone.
  regs.in.ax = 0x0200;
  player::CallDriver(h.machine(), 0x90, regs, 0, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].ax, 0x0200);
  EXPECT_EQ(seen[1].bx, 0x8800);
  EXPECT_EQ(seen[1].cx, 0x2000);
  EXPECT_EQ(seen[1].es, 0x0400);
}

}  // namespace
