#pragma once
// Waiting without spinning, for the host's idle hook.
//
// An IdleWaiter blocks the calling thread (in poll(2)) until the first of:
//   - one of the watched file descriptors is readable (or hung up, or in
//     error): the terminal, say;
//   - wake() is called, from any thread or from a signal handler: an audio
//     thread that has news for the machine, say (post the news with
//     Machine::post, then wake());
//   - the deadline passes: the start of the next BIOS timer tick while the
//     machine is timed (a song playing), the next frame, a key sequence's
//     end; with nothing timed there is none (a negative timeout);
//   - a signal interrupts the wait (SIGWINCH, SIGINT: the caller then looks
//     at the flags its handlers set).
// A wake() that comes while no one waits ends the next wait at once, so no
// wake-up is lost between two waits.
//
// The host's idle hook, in short:
//
//   platform::IdleWaiter waiter;
//   waiter.watch(terminalFd);
//   machine.setIdleHook([&] {
//     const auto r = machine.timed() ? waiter.waitForNextTick(machine.clock())
//                                    : waiter.waitFor(std::chrono::microseconds(-1));
//     if (r.isReadable(terminalFd)) readTerminal();  // keys and mouse into the machine
//   });
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform {

class IdleWaiter {
 public:
  // Throws std::system_error when the wake-up descriptor cannot be made.
  IdleWaiter();
  ~IdleWaiter();
  IdleWaiter(const IdleWaiter&) = delete;
  IdleWaiter& operator=(const IdleWaiter&) = delete;

  // Descriptors whose readability ends a wait. Not owned, never read.
  void watch(int fd);
  void unwatch(int fd);

  // Ends the current wait, or the next one. Thread-safe and async-signal-safe.
  void wake();

  struct Result {
    bool woken = false;         // wake() was called since the last wait
    bool timedOut = false;      // the deadline passed, nothing else happened
    bool interrupted = false;   // a signal arrived
    std::vector<int> readable;  // watched descriptors that are ready
    bool isReadable(int fd) const;
  };

  // Waits for at most `timeout`; a negative timeout waits without deadline.
  Result waitFor(std::chrono::microseconds timeout);
  // Waits until `clock` reads `deadlineMicros` (meant for a RealClock; a
  // deadline already reached only collects what is ready, without blocking).
  Result waitUntil(const Clock& clock, uint64_t deadlineMicros);
  // Waits until the next BIOS timer tick of `clock` begins.
  Result waitForNextTick(const Clock& clock);

 private:
  int wakeFd_;
  std::vector<int> watched_;
  std::vector<pollfd> fds_;  // the wait's descriptors
};

}  // namespace platform
