/*
 * Tests a waiter that sleeps until another thread wakes it, a watched descriptor becomes readable
 * or its deadline passes, and that reports which of these happened. A negative time waits without
 * a deadline, and a wake is kept until a wait has reported it.
 */
#include "platform/idle_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using platform::IdleWaiter;
using namespace std::chrono_literals;

struct Pipe {
  // Read end first, write end second; both are closed with the object.
  int fd[2];
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
};

TEST(IdleWaiter, AWakeFromAnotherThreadEndsAWaitWithoutDeadline) {
  IdleWaiter w;
  Pipe p;
  w.watch(p.fd[0]);
  std::thread t([&] {
    std::this_thread::sleep_for(5ms);
    w.wake();
  });
  const auto r = w.waitFor(-1us);
  t.join();
  EXPECT_TRUE(r.woken);
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(r.readable.empty());
  // Consumed: the next wait runs to its deadline.
  EXPECT_TRUE(w.waitFor(1ms).timedOut);
}

TEST(IdleWaiter, AWakeBeforeTheWaitIsNotLost) {
  IdleWaiter w;
  w.wake();
  // Two wakes before a wait count as one: the first wait takes both, and the next finds nothing.
  w.wake();
  const auto r = w.waitFor(-1us);
  EXPECT_TRUE(r.woken);
  EXPECT_TRUE(w.waitFor(0us).timedOut);
}

TEST(IdleWaiter, AReadableDescriptorEndsTheWaitAndIsReported) {
  IdleWaiter w;
  Pipe a, b;
  w.watch(a.fd[0]);
  w.watch(b.fd[0]);
  w.watch(b.fd[0]);  // once is enough
  ASSERT_EQ(write(b.fd[1], "k", 1), 1);
  const auto r = w.waitFor(-1us);
  EXPECT_FALSE(r.woken);
  EXPECT_EQ(r.readable, std::vector<int>{b.fd[0]});
  EXPECT_TRUE(r.isReadable(b.fd[0]));
  EXPECT_FALSE(r.isReadable(a.fd[0]));
  // The byte is still unread, so the descriptor stays readable; only unwatching it explains the
  // timeout.
  w.unwatch(b.fd[0]);
  EXPECT_TRUE(w.waitFor(0us).timedOut) << "no longer watched";
}

TEST(IdleWaiter, APassedDeadlineOnlyCollectsWhatIsReady) {
  IdleWaiter w;
  platform::VirtualClock clock;
  clock.advanceMicros(1000);
  // The clock already stands at 1000, so a deadline of 10 has passed.
  EXPECT_TRUE(w.waitUntil(clock, 10).timedOut);
  w.wake();
  EXPECT_TRUE(w.waitUntil(clock, 10).woken);
}

TEST(IdleWaiter, WaitsUntilTheNextTickOfARealClock) {
  IdleWaiter w;
  platform::RealClock clock;
  const uint32_t before = platform::ticksAt(clock.nowMicros());
  const auto r = w.waitForNextTick(clock);
  EXPECT_TRUE(r.timedOut);
  EXPECT_GT(platform::ticksAt(clock.nowMicros()), before);
}

}  // namespace
