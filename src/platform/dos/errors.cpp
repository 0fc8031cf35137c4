/*
 * Maps an extended error code to the class, action and locus that go with it. It keeps no state:
 * one switch picks the values for codes with a case of their own, a range test catches the
 * remaining INT 24h failures, and whatever is left gets a general answer.
 */
#include "platform/dos/errors.h"

namespace platform {

namespace {

// Classes, actions and loci of extended errors.
enum : uint8_t {
  kOutOfResource = 0x01,
  kAuthorization = 0x03,
  kHardware = 0x05,
  kApplication = 0x07,
  kNotFound = 0x08,
  kLocked = 0x0A,
  kMedia = 0x0B,
  kUnknownClass = 0x0D,
  kTemporary = 0x02
};
enum : uint8_t {
  kRetry = 0x01,
  kDelayRetry = 0x02,
  kUser = 0x03,
  kAbortCleanup = 0x04,
  kAbortNow = 0x05,
  kRetryAfterUser = 0x07
};
enum : uint8_t { kLocusUnknown = 0x01, kLocusDisk = 0x02, kLocusMemory = 0x05 };

}  // namespace

ExtendedError describeError(uint16_t code) {
  using namespace doserr;
  // Every record but the one for 0 carries the caller's code unchanged, even a code without a
  // case.
  auto e = [code](uint8_t c, uint8_t a, uint8_t l) { return ExtendedError{code, c, a, l}; };
  switch (code) {
    // No error: all fields stay zero.
    case 0: return {};
    case kFileNotFound:
    case kPathNotFound:
    case kNoMoreFiles:
    case kInvalidDrive: return e(kNotFound, kUser, kLocusDisk);
    case kTooManyOpenFiles: return e(kOutOfResource, kAbortCleanup, kLocusUnknown);
    case kAccessDenied: return e(kAuthorization, kUser, kLocusDisk);
    case kArenaTrashed: return e(kApplication, kAbortNow, kLocusMemory);
    case kNotEnoughMemory: return e(kOutOfResource, kAbortCleanup, kLocusMemory);
    case kInvalidBlock: return e(kApplication, kAbortCleanup, kLocusMemory);
    case kSharingViolation:
    case kLockViolation: return e(kLocked, kDelayRetry, kLocusDisk);
    case kFailedThroughCritical: return e(kUnknownClass, kAbortCleanup, kLocusUnknown);
    case kCriticalBase + 0x00: return e(kMedia, kRetryAfterUser, kLocusDisk);      // write protected
    case kCriticalBase + 0x02: return e(kTemporary, kRetryAfterUser, kLocusDisk);  // not ready
    case kCriticalBase + 0x07: return e(kMedia, kRetryAfterUser, kLocusDisk);      // unknown media
    default: break;
  }
  // Covers 14h to 1Fh without the cases above; 13h itself has its own case. A read fault, 0Bh,
  // arrives as 13h + 0Bh = 1Eh and is a hardware error.
  if (code > kCriticalBase && code <= kCriticalBase + 0x0C) return e(kHardware, kAbortCleanup, kLocusDisk);
  // Known codes without a case end here too, such as kInvalidHandle.
  return e(kApplication, kAbortCleanup, kLocusUnknown);
}

}  // namespace platform
