#pragma once
// Threads of our own (the audio device's, the recorder's writer) must never
// take the signals that the terminal waits for on its descriptor: a thread
// inherits the mask of the one that makes it, so threads are made while
// this holds every signal but the faults blocked.
#include <signal.h>

namespace host {

class WorkerSignalMask {
 public:
  WorkerSignalMask() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~WorkerSignalMask() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace host
