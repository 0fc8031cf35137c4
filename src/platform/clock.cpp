/*
 * Converts between microseconds and timer ticks in integers: elapsedTicks rounds down and
 * tickStartMicros rounds up, so a tick's start converts back to that tick. The clocks below count
 * in the same microseconds, and RealClock leaves out held time by moving its start.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {
// ticks = micros * kPit / kMicrosPerTickUnit, split so that no product
// leaves 64 bits.
constexpr uint64_t kPit = 1193180;
constexpr uint64_t kMicrosPerTickUnit = 65536ull * 1000000ull;
}  // namespace

uint64_t elapsedTicks(uint64_t micros) {
  const uint64_t q = micros / kMicrosPerTickUnit, r = micros % kMicrosPerTickUnit;
  return q * kPit + r * kPit / kMicrosPerTickUnit;
}

uint64_t tickStartMicros(uint64_t tick) {
  const uint64_t q = tick / kPit, r = tick % kPit;
  // Rounded down, a start would fall in the tick before: tick 1 begins at 54,925.49 and gives
  // 54,926.
  return q * kMicrosPerTickUnit + (r * kMicrosPerTickUnit + kPit - 1) / kPit;
}

uint32_t ticksAt(uint64_t micros) { return static_cast<uint32_t>(elapsedTicks(micros) % kTicksPerDay); }

uint64_t microsOfTick(uint32_t tick) { return tickStartMicros(tick); }

void VirtualClock::advanceTicks(uint32_t n) {
  const uint64_t target = tickStartMicros(elapsedTicks(now_) + n);
  // With n = 0 the target may lie behind now_, and time must not go back.
  if (target > now_) now_ = target;
}

namespace {
int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RealClock::RealClock() : start_(steadyMicros()) {}

uint64_t RealClock::nowMicros() const {
  return static_cast<uint64_t>((heldAt_ >= 0 ? heldAt_ : steadyMicros()) - start_);
}

void RealClock::hold() {
  if (heldAt_ < 0) heldAt_ = steadyMicros();
}

void RealClock::release() {
  if (heldAt_ < 0) return;
  start_ += steadyMicros() - heldAt_;
  heldAt_ = -1;
}

}  // namespace platform
