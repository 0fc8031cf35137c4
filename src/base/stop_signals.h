#pragma once
// The signals that end a writing program (SIGTERM, SIGINT, SIGHUP), held
// back while it writes a file and read from a descriptor instead, so that
// it can remove what it had begun and end with 128 + the signal. SIGPIPE
// is held back too: a reader that goes away is a write error, not death.
#include <signal.h>

namespace base {

class StopSignals {
 public:
  StopSignals();
  // Lets the signals through again; one that was taken is used up.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop signal waits (-1 when none could be made).
  int fd() const { return fd_; }
  // The stop signal that came (taken, and remembered), or 0.
  int take();

 private:
  int fd_ = -1;
  int taken_ = 0;
  sigset_t saved_{};
};

}  // namespace base
