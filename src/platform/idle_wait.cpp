/*
 * Blocks a thread in ppoll on an eventfd and the watched descriptors and sorts the outcome into a
 * Result. wake adds to the eventfd's counter, which stays readable until a wait drains it, so a
 * wake-up needs no lock and is kept between waits. The clock-based waits only work out a timeout
 * and end in waitFor. watched_ and fds_ have no lock of their own, so watch, unwatch and the waits
 * must not overlap.
 */
#include "platform/idle_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace platform {

IdleWaiter::IdleWaiter() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

IdleWaiter::~IdleWaiter() { close(wakeFd_); }

void IdleWaiter::watch(int fd) {
  if (std::find(watched_.begin(), watched_.end(), fd) == watched_.end()) watched_.push_back(fd);
}

void IdleWaiter::unwatch(int fd) { std::erase(watched_, fd); }

void IdleWaiter::wake() {
  const uint64_t one = 1;
  // Only write(2): safe in a signal handler. A full counter already wakes.
  [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool IdleWaiter::Result::isReadable(int fd) const {
  return std::find(readable.begin(), readable.end(), fd) != readable.end();
}

IdleWaiter::Result IdleWaiter::waitFor(std::chrono::microseconds timeout) {
  // Kept from wait to wait: no allocation once it has room.
  std::vector<pollfd>& fds = fds_;
  fds.clear();
  fds.push_back({wakeFd_, POLLIN, 0});
  for (int fd : watched_) fds.push_back({fd, POLLIN, 0});

  timespec ts{};
  const timespec* tsp = nullptr;
  if (timeout.count() >= 0) {
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000);
    // A timeout of 1,500,000 microseconds becomes 1 s and 500,000,000 ns.
    ts.tv_nsec = static_cast<long>(timeout.count() % 1'000'000 * 1000);
    tsp = &ts;
  }
  Result r;
  const int n = ppoll(fds.data(), fds.size(), tsp, nullptr);
  if (n < 0) {
    r.interrupted = errno == EINTR;
    if (!r.interrupted) throw std::system_error(errno, std::generic_category(), "ppoll");
    return r;
  }
  if (n == 0) {
    r.timedOut = true;
    return r;
  }
  if (fds[0].revents & POLLIN) {
    uint64_t count;
    // One read sets the counter back to 0, so several wakes before it end a single wait.
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    r.woken = true;
  }
  for (size_t i = 1; i < fds.size(); ++i)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) r.readable.push_back(fds[i].fd);
  return r;
}

IdleWaiter::Result IdleWaiter::waitUntil(const Clock& clock, uint64_t deadlineMicros) {
  const uint64_t now = clock.nowMicros();
  // Both values are unsigned, so a deadline already past would wrap to a huge wait; 0 makes ppoll
  // return at once.
  const auto left = deadlineMicros > now ? static_cast<int64_t>(deadlineMicros - now) : 0;
  return waitFor(std::chrono::microseconds(left));
}

IdleWaiter::Result IdleWaiter::waitForNextTick(const Clock& clock) {
  return waitUntil(clock, nextTickMicros(clock.nowMicros()));
}

}  // namespace platform
