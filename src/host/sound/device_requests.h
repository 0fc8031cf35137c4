#pragma once
// What a sound device's own thread is asked from any other (a driver
// request, job control, the end), without waiting, and what it found when
// no device could be had, for the message after the screen is restored.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "host/sound/wakeup.h"

namespace host {

class DeviceRequests {
 public:
  // From any thread; never waits.
  void wake() {
    requested_.store(true, std::memory_order_release);
    wakeup_.signal();
  }
  // Wakes the thread with nothing asked: it steps once more.
  void poke() { wakeup_.signal(); }
  void suspend() {
    suspended_.store(true, std::memory_order_release);
    wakeup_.signal();
  }
  void resume() {
    suspended_.store(false, std::memory_order_release);
    wake();
  }
  void stop() {
    stopping_.store(true, std::memory_order_release);
    wakeup_.signal();
  }
  void signal() const { wakeup_.signal(); }

  // The device's thread: sleeps until asked or the time is up.
  void wait(std::chrono::milliseconds timeout) const { wakeup_.wait(timeout); }
  bool takeRequested() { return requested_.exchange(false, std::memory_order_acq_rel); }
  bool suspended() const { return suspended_.load(std::memory_order_acquire); }
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  // Why the first try for a device failed, else why one went away.
  std::string missing() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return missing_.empty() ? lost_ : missing_;
  }
  void noteMissing(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (missing_.empty()) missing_ = why;
  }
  void noteLost(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lost_ = why;
  }

 private:
  Wakeup wakeup_;
  std::atomic<bool> requested_{false};  // a request came since the thread looked
  std::atomic<bool> suspended_{false};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;  // never taken by a render
  std::string missing_;
  std::string lost_;
};

}  // namespace host
