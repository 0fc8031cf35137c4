#pragma once
// A song kept in time while no device plays it: from a moment on, the
// frames the clock has moved by since, rendered in blocks as they fall due.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace host {

class SilentTime {
 public:
  static constexpr uint32_t kBlock = 4096;

  void start(std::chrono::steady_clock::time_point from) {
    from_ = from;
    frames_ = 0;
  }
  // Calls render(n) until `rate` frames a second since the start are done.
  template <class Render>
  void catchUp(uint32_t rate, Render&& render) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from_).count();
    const auto due = static_cast<uint64_t>(std::max(seconds, 0.0) * rate);
    while (frames_ < due) {
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(due - frames_, kBlock));
      render(n);
      frames_ += n;
    }
  }

 private:
  std::chrono::steady_clock::time_point from_{};
  uint64_t frames_ = 0;
};

}  // namespace host
