// Disk accesses that can meet a device failure, and INT 24h.
#include <cerrno>
#include <optional>

#include "platform/dos/services.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The INT 24h code of a host errno that means the device failed.
std::optional<uint8_t> criticalCodeOf(int hostErrno, uint8_t area) {
  switch (hostErrno) {
    case EROFS: return 0x00;  // write protected
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return 0x02;  // not ready
    case EMEDIUMTYPE: return 0x07;
    case EIO: return area == 3 ? 0x0B : 0x0C;  // read fault in data, else general failure
    case ESTALE:
    case EREMOTEIO:
    case ETIMEDOUT:
    case ENOTCONN:
    case EHOSTDOWN: return 0x0C;
    default: return std::nullopt;
  }
}

// Each call uses up one queued entry of the function, oldest first. An emptied queue stays in the
// map and counts as no entry.
template <class Queue>
std::optional<typename Queue::mapped_type::value_type> take(Queue& q, uint8_t function) {
  const auto it = q.find(function);
  if (it == q.end() || it->second.empty()) return std::nullopt;
  auto v = it->second.front();
  it->second.pop_front();
  return v;
}

}  // namespace

// Runs the access until it succeeds, fails with an errno that is no device failure, or is ended by
// an exception. After a retry op runs again from its start, and a fault can keep it from running
// at all, so op must be repeatable and leave nothing half done.
int DosServices::diskAccess(int driveNumber, uint8_t area, const std::function<int()>& op) {
  const Drive* d = drive(driveNumber);
  for (;;) {
    // Faults are looked for anew in each round, so a retry can meet the next queued one.
    std::optional<CriticalFault> fault = take(criticalFaults_, function_);
    if (!fault && d != nullptr && d->mount.notReady) fault = CriticalFault{};
    if (!fault) {
      const std::optional<int> injected = take(hostFaults_, function_);
      // A queued errno stands in for op, which is not run in this round.
      const int e = injected ? *injected : op();
      if (e == 0) return 0;
      // An errno such as EACCES has no INT 24h code and goes back to the caller, who turns it into
      // a DOS error.
      const std::optional<uint8_t> code = criticalCodeOf(e, area);
      if (!code) return e;
      fault = CriticalFault{*code, 0, kAllowAll};
    }
    switch (raiseCritical(driveNumber, area, *fault)) {
      case kCriticalIgnore: throw CriticalIgnored{};
      case kCriticalRetry: continue;
      case kCriticalAbort: machine_.terminate(kExitCriticalAbort);
      default: throw DosFailure{doserr::kFailedThroughCritical};
    }
  }
}

uint8_t DosServices::raiseCritical(int driveNumber, uint8_t area, const CriticalFault& fault) {
  const bool dos3 = config_.versionMajor >= 3;
  const uint8_t allowed = dos3 ? static_cast<uint8_t>(fault.allowed & kAllowAll) : 0;
  // Recorded before the interrupt, so the error is in place while the handler runs. Without a code
  // of its own, not ready (02h) becomes 13h + 02h = 15h.
  recordError(fault.extendedError != 0 ? fault.extendedError
                                       : static_cast<uint16_t>(doserr::kCriticalBase + fault.code));
  Regs r;
  r.setAh(static_cast<uint8_t>(allowed | ((area & 3) << 1)));  // bit 7 clear: a disk
  r.setAl(static_cast<uint8_t>(driveNumber));
  r.di = fault.code;
  r.bp = deviceHeader_.segment;
  r.si = deviceHeader_.offset;
  r.flags = kInterruptFlag;
  {
    // The destructor clears the flag even when the interrupt is left by an exception.
    struct InHandler {
      bool& flag;
      explicit InHandler(bool& f) : flag(f) { flag = true; }
      ~InHandler() { flag = false; }
    } inHandler(inCritical_);
    machine_.interrupt(0x24, r);
  }
  uint8_t answer = r.al() > kCriticalFail ? kCriticalFail : r.al();
  // The order of these tests matters: a refused ignore or retry first becomes fail, and the last
  // test turns fail into abort where fail is not allowed either. Before version 3 ignore and retry
  // pass unchecked, but fail still becomes abort.
  if (dos3 && answer == kCriticalIgnore && (allowed & kAllowIgnore) == 0) answer = kCriticalFail;
  if (dos3 && answer == kCriticalRetry && (allowed & kAllowRetry) == 0) answer = kCriticalFail;
  // Ends the loop in diskAccess for a handler that answers retry without end.
  if (answer == kCriticalRetry && ++retries_ > kMaxCriticalRetries) answer = kCriticalFail;
  if (answer == kCriticalFail && (!dos3 || (allowed & kAllowFail) == 0)) answer = kCriticalAbort;
  return answer;
}

}  // namespace platform
