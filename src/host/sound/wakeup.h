#pragma once
// One thread sleeps until another says there is something to do: an
// eventfd. signal() never blocks nor takes a lock (an audio callback may
// call it); wait() sleeps until signalled or the time is up, and takes
// every signal given so far.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace host {

class Wakeup {
 public:
  Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::runtime_error("no eventfd for a worker thread");
  }
  ~Wakeup() { close(fd_); }
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  void signal() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
  }
  // A negative timeout waits for ever. True when signalled.
  bool wait(std::chrono::milliseconds timeout) const {
    pollfd p{fd_, POLLIN, 0};
    const int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
    if (poll(&p, 1, ms) <= 0) return false;
    uint64_t count = 0;
    return read(fd_, &count, sizeof count) == sizeof count;
  }

 private:
  int fd_;
};

}  // namespace host
