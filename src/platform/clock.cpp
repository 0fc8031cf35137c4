#include "platform/clock.h"

#include <chrono>

namespace platform {

uint32_t ticksAt(uint64_t micros) {
  // Ticks = micros * 1193180 / (65536 * 1e6), exact in integers; the BIOS
  // count rolls over after 1800B0h ticks (a day).
  // (64 bits hold micros * 1193180 for half a year of uptime.)
  const uint64_t t = micros * 1193180ull / (65536ull * 1000000ull);
  return static_cast<uint32_t>(t % 0x1800B0u);
}

uint64_t microsOfTick(uint32_t tick) {
  // Smallest micros with ticksAt(micros) >= tick.
  const uint64_t num = static_cast<uint64_t>(tick) * 65536ull * 1000000ull;
  return (num + 1193180u - 1) / 1193180u;
}

void VirtualClock::advanceTicks(uint32_t n) {
  const uint64_t elapsedTicks = now_ * 1193180ull / (65536ull * 1000000ull);
  const uint64_t num = (elapsedTicks + n) * 65536ull * 1000000ull;
  now_ = (num + 1193180u - 1) / 1193180u;
}

namespace {
int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RealClock::RealClock() : start_(steadyMicros()) {}

uint64_t RealClock::nowMicros() const { return static_cast<uint64_t>(steadyMicros() - start_); }

}  // namespace platform
