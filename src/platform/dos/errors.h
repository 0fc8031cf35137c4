#pragma once
// DOS error codes, the extended-error record of function 59h, and the
// failure that a function's handler throws to its dispatcher.
#include <cstdint>

namespace platform {

namespace doserr {
inline constexpr uint16_t kInvalidFunction = 0x01, kFileNotFound = 0x02, kPathNotFound = 0x03, kTooManyOpenFiles = 0x04,
                          kAccessDenied = 0x05, kInvalidHandle = 0x06, kArenaTrashed = 0x07, kNotEnoughMemory = 0x08,
                          kInvalidBlock = 0x09, kInvalidAccess = 0x0C, kInvalidDrive = 0x0F, kNoMoreFiles = 0x12,
                          kCriticalBase = 0x13,  // 13h + INT 24h code, 13h..1Fh
    kSharingViolation = 0x20, kLockViolation = 0x21, kFailedThroughCritical = 0x53;
}  // namespace doserr

struct ExtendedError {
  uint16_t code = 0;
  uint8_t errorClass = 0, action = 0, locus = 0;
};

// The class, action and locus DOS gives with an extended error code.
ExtendedError describeError(uint16_t code);

// Thrown by a function's handler; the dispatcher sets carry, AX and the
// extended error.
struct DosFailure {
  uint16_t code;  // the extended error
};

}  // namespace platform
