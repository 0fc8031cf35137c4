#pragma once
// The machine's sense of time: real in the host, virtual in tests.
#include <cstdint>

namespace platform {

// Timer ticks of the BIOS: 1,193,180 / 65,536 per second.
inline constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.2065 Hz
// The BIOS tick count at 0040:006Ch starts again from 0 after a day.
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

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

// Monotonic real time, from when it was made, less the time it was held:
// a machine that is not running (its process suspended) sees none pass.
// Read and held on one thread.
class RealClock final : public Clock {
 public:
  RealClock();
  uint64_t nowMicros() const override;
  // Stands still from now until release(), then goes on from where it
  // stood. Holding a held clock changes nothing.
  void hold();
  void release();

 private:
  int64_t start_;
  int64_t heldAt_ = -1;  // the real time it stands at, -1 when running
};

// Ticks since switch-on, without the daily wrap, and the time at which a
// tick begins: the smallest time t with elapsedTicks(t) >= tick. Both are
// exact in integers for any 64-bit time.
uint64_t elapsedTicks(uint64_t micros);
uint64_t tickStartMicros(uint64_t tick);
// When the tick after the one running at `micros` begins (a host's idle
// deadline).
inline uint64_t nextTickMicros(uint64_t micros) { return tickStartMicros(elapsedTicks(micros) + 1); }

// BIOS tick count at a given time (wraps after a day), and the time at
// which tick number `tick` since switch-on begins (not a wrapped count: a
// deadline for the next tick is nextTickMicros).
uint32_t ticksAt(uint64_t micros);
uint64_t microsOfTick(uint32_t tick);

}  // namespace platform
