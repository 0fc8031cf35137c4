#pragma once
// The emulated DOS: INT 21h over host folders mounted as drives, the
// critical-error interrupt (24h), Ctrl-C (23h), the program's PSP and
// environment.
//
// Register conventions are DOS's own: functions that can fail clear the
// carry flag on success and set it with an error code in AX on failure;
// function 59h then gives the extended error (the real condition, which may
// be more precise than the code in AX, e.g. 20h for a sharing violation
// reported as 05h by an open).
//
// Buffers: DOS writes into the program's buffers only within their segment.
// A read (3Fh) gives at most the bytes left up to the segment's end; the
// directory text (47h) and the find record (4Eh, 4Fh) wrap at the end of
// their segment, as the 8086's string moves do.
//
// Critical errors. A disk access that meets a device failure (a drive
// mounted not ready, an EIO-like error of the host, or a fault armed by a
// test) raises INT 24h through the vector table with AH bit 7 clear (disk),
// AH bits 3-5 the allowed answers, bits 1-2 the disk area, AL the drive
// (0 = A:), DI the error code (00h..0Ch), BP:SI a device header. Inside the
// handler only functions 01h-0Ch, 30h and 59h may be used; others fail
// with carry and AX = 0001h and leave the extended error alone. The answer
// in AL:
//   0 ignore  the failed access is taken to have read nothing and the call
//             goes on: a read gives 0 bytes (AX = 0, carry clear), an open
//             a handle on which every read gives 0 bytes, a change of
//             directory succeeds but leaves the directory as it was, a
//             search finds nothing (02h from 4Eh, 12h from 4Fh).
//   1 retry   the access is repeated; an armed fault is used up once it has
//             been raised, so the repeat succeeds on a working drive. At
//             most kMaxCriticalRetries retries per request: the next retry
//             answer counts as fail (so a drive that is never ready ends).
//   2 abort   the program ends (Machine::terminate(kExitCriticalAbort)).
//   3 fail    the call returns carry with a code valid for the function
//             (05h for open and read, 03h for change directory and find
//             first, 12h for find next, 06h for close); 59h gives 53h.
// Any other AL counts as fail. On DOS 3 and later an answer that is not
// allowed becomes fail (ignore, retry) or abort (fail). DOS 2 passes no
// allowed bits: it takes ignore and retry, and fail becomes abort.
// The machine's default INT 24h answers fail (abort on DOS 2): there is no
// command interpreter to ask the user.
#include <cstdint>
#include <memory>

#include "platform/dos/config.h"
#include "platform/regs.h"

namespace platform {

class Machine;

// INT 24h answers (AL on return).
inline constexpr uint8_t kCriticalIgnore = 0, kCriticalRetry = 1, kCriticalAbort = 2, kCriticalFail = 3;
// Allowed-answer bits of AH on entry to INT 24h.
inline constexpr uint8_t kAllowFail = 0x08, kAllowRetry = 0x10, kAllowIgnore = 0x20;
inline constexpr uint8_t kAllowAll = kAllowFail | kAllowRetry | kAllowIgnore;
inline constexpr int kMaxCriticalRetries = 16;

// Exit codes as function 4Dh would report them: termination type in the
// high byte, the return code (0) in the low byte.
inline constexpr int kExitCtrlC = 0x0100;          // the default INT 23h handler
inline constexpr int kExitCriticalAbort = 0x0200;  // abort answered to INT 24h

// A critical error armed by a test.
struct CriticalFault {
  uint8_t code = 0x02;          // DI's low byte: 00h..0Ch (any byte is passed on)
  uint16_t extendedError = 0;   // what 59h reports meanwhile; 0 means 13h + code
  uint8_t allowed = kAllowAll;  // AH bits 3-5 on DOS 3 and later
};

class DosKernel {
 public:
  DosKernel(Machine& machine, const DosConfig& config);
  ~DosKernel();
  DosKernel(const DosKernel&) = delete;
  DosKernel& operator=(const DosKernel&) = delete;

  uint16_t pspSegment() const;

  // Faults for tests, each for the next request of INT 21h function
  // `function` (AH); several armed for one function are used in order.
  //
  // A critical error is raised at that request's first disk access:
  // functions 3Bh, 3Dh, 3Eh (on a file), 3Fh (on a file), 4Eh, 4Fh.
  // Other functions are refused with std::invalid_argument.
  void injectCriticalError(uint8_t function, uint8_t code);
  void injectCriticalError(uint8_t function, const CriticalFault& fault);
  // The request fails at once: carry set, AX the function's own code for it
  // (05h for 20h and 21h on an open), 59h gives `extendedError` with its
  // class, action and locus. For functions that report errors through the
  // carry flag (3Bh 3Dh 3Eh 3Fh 42h 47h 48h 49h 4Eh 4Fh); others are
  // refused with std::invalid_argument.
  void injectExtendedError(uint8_t function, uint16_t extendedError);
  // The request's first disk access fails on the host with this errno
  // (EIO becomes a critical error, EACCES access denied, ...). Same
  // functions as injectCriticalError.
  void injectHostError(uint8_t function, int hostErrno);
  void clearInjectedFaults();

 private:
  std::unique_ptr<class DosServices> services_;
};

}  // namespace platform
