#pragma once
// The machine's sense of time: real in the host, virtual in tests.
#include <cstdint>

namespace platform {

// Timer ticks of the BIOS: 1,193,180 / 65,536 per second.
inline constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.2065 Hz

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since the machine was switched on.
  virtual uint64_t nowMicros() const = 0;
};

// Time that moves only when told to.
class VirtualClock final : public Clock {
 public:
  uint64_t nowMicros() const override { return now_; }
  void advanceMicros(uint64_t micros) { now_ += micros; }
  // Moves on by n timer ticks (to the start of the n-th tick from now).
  void advanceTicks(uint32_t n);

 private:
  uint64_t now_ = 0;
};

// Monotonic real time, from when it was made.
class RealClock final : public Clock {
 public:
  RealClock();
  uint64_t nowMicros() const override;

 private:
  int64_t start_;
};

// BIOS tick count at a given time, and the time at which a tick begins.
uint32_t ticksAt(uint64_t micros);
uint64_t microsOfTick(uint32_t tick);

}  // namespace platform
