#include "base/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

namespace base {

namespace {

// The stop signals that would end the program now: one that its parent
// told it to ignore (nohup) stays ignored.
sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, s);
  }
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t held = stopSet();
  sigaddset(&held, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
  const sigset_t stops = stopSet();
  fd_ = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  if (fd_ >= 0) ::close(fd_);
  // A SIGPIPE of a write that failed is done with: it must not end the
  // program once it is let through.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t waiting;
  if (!sigismember(&saved_, SIGPIPE) && sigpending(&waiting) == 0 && sigismember(&waiting, SIGPIPE)) {
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int StopSignals::take() {
  if (taken_ != 0 || fd_ < 0) return taken_;
  signalfd_siginfo info;
  if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) taken_ = static_cast<int>(info.ssi_signo);
  return taken_;
}

}  // namespace base
