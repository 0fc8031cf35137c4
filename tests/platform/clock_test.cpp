#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A held clock stands still, however long it is held, and goes on from
// there: the time held is never seen (a suspended player's song stays).
TEST(RealClock, StandsStillWhileHeldAndGoesOnFromThere) {
  using namespace std::chrono_literals;
  platform::RealClock clock;
  clock.hold();
  const uint64_t held = clock.nowMicros();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(clock.nowMicros(), held);
  clock.hold();  // again: still from the first
  EXPECT_EQ(clock.nowMicros(), held);
  clock.release();
  const uint64_t after = clock.nowMicros();
  EXPECT_GE(after, held);
  EXPECT_LT(after - held, 50'000u) << "the 50 ms held counted";
  clock.release();  // not held: nothing changes
  std::this_thread::sleep_for(2ms);
  EXPECT_GT(clock.nowMicros(), after);
}

}  // namespace
