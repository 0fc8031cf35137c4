// What a program waiting for a key costs the host while the machine is
// timed (a song playing): the list picker's loop (INT 16h 01h, then INT 33h
// 03h, over and over) on a machine with a real clock and the idle waiter
// returning at every timer tick as its idle hook, with nothing to read, for
// five seconds of real time. Prints CPU time over wall time. (With nothing
// timed the host waits for input alone: bench/host/idle.cpp.)
#include <time.h>

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/idle_wait.h"
#include "platform/machine.h"

namespace {

double seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void measure(const char* label, bool soundDriver) {
  platform::RealClock clock;
  platform::MachineConfig config;
  config.clock = &clock;
  if (!soundDriver) config.cms.vector.reset();
  platform::Machine machine(config);
  platform::IdleWaiter waiter;
  machine.setIdleHook([&] { waiter.waitForNextTick(machine.clock()); });

  const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const uint64_t end = clock.nowMicros() + 5'000'000;
  uint64_t passes = 0;
  while (clock.nowMicros() < end) {
    platform::Regs key;
    key.ax = 0x0100;
    machine.interrupt(0x16, key);
    platform::Regs mouse;
    mouse.ax = 0x0003;
    machine.interrupt(0x33, mouse);
    ++passes;
  }
  const double wall = seconds(CLOCK_MONOTONIC) - wall0, cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  std::printf("%-28s %6.3f s wall  %8.5f s CPU  %6.3f%% of a core  %llu passes (%.1f/s)\n", label, wall, cpu,
              100.0 * cpu / wall, static_cast<unsigned long long>(passes), static_cast<double>(passes) / wall);
}

}  // namespace

int main() {
  measure("keyboard poll loop", false);
  measure("... with the sound driver", true);
  return 0;
}
