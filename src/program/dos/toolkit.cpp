/*
 * Ties a do-nothing Ctrl-Break service to the toolkit's lifetime and passes the last DOS error
 * through to the call frame, which holds the number.
 */
#include "program/dos/toolkit.h"

namespace dos {

DosToolkit::DosToolkit(platform::Machine& machine, uint16_t dataSegment)
    : machine_(machine), dataSegment_(dataSegment), frame_(machine, dataSegment) {
  breakHandler_ = machine_.addService([](platform::Regs&) {});  // IRET
}

// The machine is held by reference and used here, so it must outlive the toolkit.
DosToolkit::~DosToolkit() { machine_.detachService(breakHandler_); }

// Error 2, like any nonzero number, gives -1; 0 gives 0.
int16_t DosToolkit::LastDosFailed() const { return frame_.errorNumber() != 0 ? -1 : 0; }

int16_t DosToolkit::LastDosError() const { return static_cast<int16_t>(frame_.errorNumber()); }

void DosToolkit::SetDosError(int16_t number) { frame_.setErrorNumber(static_cast<uint16_t>(number)); }

}  // namespace dos
