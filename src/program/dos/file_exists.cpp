#include "program/dos/error_codes.h"
#include "program/dos/toolkit.h"

namespace dos {

namespace {
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kFilesOnly = 0x27;  // read-only, hidden, system, archive: no directories or labels
}  // namespace

// The find record goes into scratchArea, which stays the transfer area:
// every other user of the transfer area sets its own first.
int16_t DosToolkit::FileExists(const std::string& name) {
  FrameScope scope(frame_);
  if (frame_.DosRequest({.ax = 0x1A00, .dx = kScratchAreaOffset, .ds = dataSegment_}).abandoned) return 0;
  if (!frame_.MakeDosName(name)) {
    frame_.MapDosError(kBadName);
    return 0;
  }
  const auto found = frame_.DosRequest({.ax = 0x4E00, .cx = kFilesOnly, .dx = kNameBufferOffset, .ds = dataSegment_});
  if (found.abandoned) return 0;
  if (!found.failed()) return -1;
  if (found.regs.ax != kFileNotFound) frame_.MapDosError(found.regs.ax);
  return 0;
}

}  // namespace dos
