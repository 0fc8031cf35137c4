/*
 * Sends INT 21h requests for the toolkit's routines and records failures as error numbers. A
 * critical error reaches the handler while CallDos is still running; the handler sets
 * criticalFlag_, which DosRequest tests and clears once DOS returns. EnterDosFrame must run first,
 * because it fetches the DOS version that the handler and RefineOpenFailure test.
 */
#include "program/dos/call_frame.h"

#include "program/dos/error_codes.h"

namespace dos {

namespace {
constexpr uint8_t kCriticalVector = 0x24;
constexpr uint16_t kExtendedSharing = 0x20;
constexpr uint16_t kExtendedLock = 0x21;
constexpr uint16_t kAccessDenied = 5;
}  // namespace

CallFrame::CallFrame(platform::Machine& machine, uint16_t dataSegment) : machine_(machine), dataSegment_(dataSegment) {
  handler_ = machine_.addService([this](platform::Regs& r) { CriticalErrorHandler(r); });
}

// The service captures this, so it must not outlive the frame.
CallFrame::~CallFrame() { machine_.detachService(handler_); }

platform::Regs CallFrame::CallDos(platform::Regs regs) {
  regs.setCarry(false);
  machine_.interrupt(0x21, regs);
  return regs;
}

void CallFrame::EnterDosFrame() {
  resumePoint_ = true;
  // The old vector is read before the new one is set; otherwise LeaveDosFrame would restore our
  // own handler.
  const platform::Regs found = CallDos({.ax = 0x3500 | kCriticalVector});
  savedCriticalVector_ = {found.es, found.bx};
  CallDos({.ax = 0x2500 | kCriticalVector, .dx = handler_.offset, .ds = handler_.segment});
  dosMajor_ = CallDos({.ax = 0x3000}).al();
  errorNumber_ = 0;
  criticalFlag_ = 0;
}

void CallFrame::LeaveDosFrame() {
  CallDos({.ax = 0x2500 | kCriticalVector, .dx = savedCriticalVector_.offset, .ds = savedCriticalVector_.segment});
  resumePoint_ = false;
}

DosReply CallFrame::DosRequest(platform::Regs regs) {
  DosReply reply{CallDos(regs)};
  if ((criticalFlag_ & 1) == 0) return reply;
  // Cleared here so that the routine's next request is not abandoned for this error.
  criticalFlag_ = 0;
  if (!resumePoint_) {
    reply.regs.setCarry(true);
    return reply;
  }
  reply.abandoned = true;
  return reply;
}

void CallFrame::CloseStrayHandle(const DosReply& open) {
  if (open.abandoned && !open.failed()) DosRequest({.ax = 0x3E00, .bx = open.regs.ax});
}

void CallFrame::CriticalErrorHandler(platform::Regs& regs) {
  machine_.sti();
  bool recorded = false;
  if (dosMajor_ >= 3) {
    const ExtendedError e = ReadExtendedError();
    if (e.folded) {
      MapDosError(e.code);
      recorded = true;
    }
  }
  // DI's low byte holds the critical-error code: 2 becomes error number 71.
  if (!recorded) MapCriticalError(static_cast<uint8_t>(regs.di));
  criticalFlag_ |= 1;
  regs.setAl(0);  // ignore: DOS finishes the request, DosRequest abandons the routine
}

void CallFrame::MapDosError(uint16_t code) { errorNumber_ = DosErrorNumber(code); }

void CallFrame::MapCriticalError(uint16_t code) { errorNumber_ = CriticalErrorNumber(code); }

ExtendedError CallFrame::ReadExtendedError() {
  // Uses CallDos because DosRequest would test and clear criticalFlag_.
  const uint16_t code = CallDos({.ax = 0x5900, .bx = 0}).ax;
  if (code == kExtendedSharing) return {kSharingViolation, true};
  if (code == kExtendedLock) return {kLockViolation, true};
  return {code, false};
}

uint16_t CallFrame::RefineOpenFailure(uint16_t code) {
  // Code 5 may hide a sharing violation: extended error 32 turns it into 31, which maps to 86.
  if (code != kAccessDenied || dosMajor_ < 3) return code;
  const ExtendedError e = ReadExtendedError();
  return e.folded ? e.code : kAccessDenied;
}

bool CallFrame::MakeDosName(const std::string& text) {
  if (text.empty() || text.size() > kMaxNameLength) return false;
  platform::Memory& m = machine_.memory();
  m.writeBlock(dataSegment_, kNameBufferOffset, text.data(), static_cast<uint32_t>(text.size()));
  // A 64-character name puts its 0 at 0140h, the buffer's last byte.
  m.write8(dataSegment_, static_cast<uint16_t>(kNameBufferOffset + text.size()), 0);
  return true;
}

}  // namespace dos
