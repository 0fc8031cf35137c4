/*
 * Serves INT 21h requests for the emulated program. service() looks AH up in a fixed table, runs
 * the handler found there and turns what it throws into registers. A DosFailure goes to fail(),
 * which records the precise condition for function 59h and then reduces it to a code the function
 * may report; a CriticalIgnored runs the function's ignore handler instead. Armed faults wait in
 * queues by function number, and service() itself takes the extended errors before the handler
 * runs. DosKernel is the thin outer class that hands calls to DosServices.
 */
#include "platform/dos/kernel.h"

#include <stdexcept>

#include "platform/dos/services.h"
#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

DosKernel::DosKernel(Machine& machine, const DosConfig& config)
    : services_(std::make_unique<DosServices>(machine, config)) {}

// Defined here, where DosServices is a complete type: the unique_ptr could not destroy it from the
// header, which only declares it.
DosKernel::~DosKernel() = default;

uint16_t DosKernel::pspSegment() const { return kProgramSegment; }

// The short form leaves the other members of CriticalFault at their defaults: extendedError 0 and
// every answer bit set.
void DosKernel::injectCriticalError(uint8_t function, uint8_t code) {
  CriticalFault f;
  f.code = code;
  services_->injectCritical(function, f);
}

void DosKernel::injectCriticalError(uint8_t function, const CriticalFault& fault) {
  services_->injectCritical(function, fault);
}

void DosKernel::injectExtendedError(uint8_t function, uint16_t extendedError) {
  services_->injectExtended(function, extendedError);
}

void DosKernel::injectHostError(uint8_t function, int hostErrno) { services_->injectHost(function, hostErrno); }

void DosKernel::clearInjectedFaults() { services_->clearFaults(); }

// The dispatcher: AH picks a small handler from the table.

const std::array<DosFunction, 25> DosServices::kFunctions = {{
    {0x01, &DosServices::readCharEcho, "", 0, 1, false, nullptr},
    {0x02, &DosServices::writeChar, "", 0, 1, false, nullptr},
    {0x06, &DosServices::directConsole, "", 0, 1, false, nullptr},
    {0x07, &DosServices::readCharRaw, "", 0, 1, false, nullptr},
    {0x08, &DosServices::readChar, "", 0, 1, false, nullptr},
    {0x0B, &DosServices::inputStatus, "", 0, 1, false, nullptr},
    {0x19, &DosServices::currentDrive, "", 0, 1, false, nullptr},
    {0x1A, &DosServices::setTransferArea, "", 0, 1, false, nullptr},
    {0x25, &DosServices::setVector, "", 0, 1, false, nullptr},
    {0x2F, &DosServices::transferArea, "", 0, 2, false, nullptr},
    {0x30, &DosServices::version, "", 0, 2, false, nullptr},
    {0x35, &DosServices::getVector, "", 0, 2, false, nullptr},
    {0x3B, &DosServices::changeDirectory, "\x03", 0x03, 2, true, &DosServices::changeIgnored},
    {0x3D, &DosServices::openFile, "\x01\x02\x03\x04\x05\x0C", 0x05, 2, true, &DosServices::openIgnored},
    {0x3E, &DosServices::closeFile, "\x06", 0x06, 2, true, &DosServices::closeIgnored},
    {0x3F, &DosServices::readFile, "\x05\x06", 0x05, 2, true, &DosServices::readIgnored},
    {0x42, &DosServices::movePointer, "\x01\x06", 0x06, 2, false, nullptr},
    {0x47, &DosServices::currentDirectory, "\x0F", 0x0F, 2, false, nullptr},
    {0x48, &DosServices::allocateMemory, "\x07\x08", 0x08, 2, false, nullptr},
    {0x49, &DosServices::freeMemory, "\x07\x09", 0x09, 2, false, nullptr},
    {0x4C, &DosServices::terminateProgram, "", 0, 2, false, nullptr},
    {0x4E, &DosServices::findFirst, "\x02\x03\x12", 0x03, 2, true, &DosServices::findFirstIgnored},
    {0x4F, &DosServices::findNext, "\x12", 0x12, 2, true, &DosServices::findNextIgnored},
    {0x59, &DosServices::extendedError, "", 0, 3, false, nullptr},
    {0x62, &DosServices::pspAddress, "", 0, 3, false, nullptr},
}};

// A function newer than the configured DOS counts as unknown: with major version 2, 59h and 62h
// give null although the table has them.
const DosFunction* DosServices::function(uint8_t number) const {
  for (const DosFunction& f : kFunctions)
    if (f.number == number) return config_.versionMajor >= f.since ? &f : nullptr;
  return nullptr;
}

// The first rule that fits decides. An open that meets 20h does not list 20h but does list 05h, so
// AX gets 05h while 59h still gives 20h.
uint16_t DosServices::reportedCode(const DosFunction& f, uint16_t extended) {
  const auto has = [&](uint16_t c) {
    // Larger codes are turned away before the cast, which would cut 0105h to 05h and find it in a
    // list.
    return c <= 0xFF && f.errors.find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (has(extended)) return extended;
  const bool locked = extended == doserr::kSharingViolation || extended == doserr::kLockViolation;
  if (locked && has(doserr::kAccessDenied)) return doserr::kAccessDenied;
  if (extended == doserr::kInvalidDrive && has(doserr::kPathNotFound)) return doserr::kPathNotFound;
  // Device failures have their own code, which can differ from the fallback below: for find first
  // it is 03h, while other unlisted conditions end as 12h, the last in its list.
  const bool device = extended == doserr::kFailedThroughCritical ||
                      (extended >= doserr::kCriticalBase && extended <= doserr::kCriticalBase + 0x0C);
  if (device) return f.failCode;
  if (f.errors.empty()) return extended;
  return static_cast<uint8_t>(f.errors.back());
}

void DosServices::fail(Regs& r, const DosFunction& f, uint16_t extended) {
  recordError(extended);
  r.ax = reportedCode(f, extended);
  r.setCarry(true);
}

void DosServices::service(Regs& r) {
  const uint8_t ah = r.ah();
  // Inside INT 24h DOS is not re-entrant: only character I/O, the version
  // and the extended error may be asked for.
  const bool allowedInCritical = (ah >= 0x01 && ah <= 0x0C) || ah == 0x30 || ah == 0x59;
  // The test goes by number alone, so a number in the range that the table lacks passes here and
  // fails at the lookup below.
  if (inCritical_ && !allowedInCritical) {
    r.ax = doserr::kInvalidFunction;
    r.setCarry(true);
    return;
  }
  const DosFunction* f = function(ah);
  if (f == nullptr) {
    // A bad request from inside the INT 24h handler leaves the error record as it is, so a later
    // 59h still describes the running failure.
    if (!inCritical_) recordError(doserr::kInvalidFunction);
    r.ax = doserr::kInvalidFunction;
    r.setCarry(true);
    return;
  }
  // Returning here leaves function_, retries_ and listingCache_ to the interrupted request, and
  // takes no armed error from the queue.
  if (inCritical_) {  // a nested request must not disturb the running one
    (this->*f->handler)(r);
    return;
  }
  function_ = ah;
  retries_ = 0;
  listingCache_.clear();
  // Functions with an empty error list do not report through carry, so they leave the caller's
  // flag as it was.
  if (!f->errors.empty()) r.setCarry(false);
  try {
    // The armed code is removed before it is thrown, so it strikes one request, and the handler
    // does not run at all.
    if (auto it = extendedFaults_.find(ah); it != extendedFaults_.end() && !it->second.empty()) {
      const uint16_t code = it->second.front();
      it->second.pop_front();
      throw DosFailure{code};
    }
    (this->*f->handler)(r);
  } catch (const DosFailure& failure) {
    fail(r, *f, failure.code);
  } catch (const CriticalIgnored&) {
    // The catch clauses of the outer try do not cover what is thrown in here, and an ignore
    // handler may itself fail, as a search that then finds nothing does. Only the disk functions
    // of the table have such a handler; for the others the pointer is null, so they must not raise
    // CriticalIgnored.
    try {
      (this->*f->ignored)(r);
    } catch (const DosFailure& failure) {
      fail(r, *f, failure.code);
    }
  }
  listingCache_.clear();
}

void DosServices::injectCritical(uint8_t function, const CriticalFault& fault) {
  for (const DosFunction& f : kFunctions)
    if (f.number == function && f.disk) {
      criticalFaults_[function].push_back(fault);
      return;
    }
  throw std::invalid_argument("critical errors are raised only by functions that touch the disk");
}

// Functions with an empty error list are refused because fail() would set a carry flag that
// service() does not clear for them.
void DosServices::injectExtended(uint8_t function, uint16_t code) {
  for (const DosFunction& f : kFunctions)
    if (f.number == function && !f.errors.empty()) {
      extendedFaults_[function].push_back(code);
      return;
    }
  throw std::invalid_argument("only functions that report errors through the carry flag can fail");
}

void DosServices::injectHost(uint8_t function, int hostErrno) {
  for (const DosFunction& f : kFunctions)
    if (f.number == function && f.disk) {
      hostFaults_[function].push_back(hostErrno);
      return;
    }
  throw std::invalid_argument("host errors are met only by functions that touch the disk");
}

void DosServices::clearFaults() {
  criticalFaults_.clear();
  extendedFaults_.clear();
  hostFaults_.clear();
}

// Functions without a family of their own.

void DosServices::currentDrive(Regs& r) { r.setAl(static_cast<uint8_t>(currentDrive_)); }

void DosServices::setTransferArea(Regs& r) { dta_ = {r.ds, r.dx}; }

void DosServices::transferArea(Regs& r) {
  r.es = dta_.segment;
  r.bx = dta_.offset;
}

void DosServices::setVector(Regs& r) { machine_.setVector(r.al(), {r.ds, r.dx}); }

void DosServices::getVector(Regs& r) {
  const FarPtr v = machine_.vector(r.al());
  r.es = v.segment;
  r.bx = v.offset;
}

// Major goes in the low byte and minor in the high one: 3 and 30 give AX = 1E03h.
void DosServices::version(Regs& r) {
  r.setAl(config_.versionMajor);
  r.setAh(config_.versionMinor);
  r.bx = 0;  // OEM 00h, serial number BL:CX 0
  r.cx = 0;
}

void DosServices::terminateProgram(Regs& r) { machine_.terminate(r.al()); }

// CL keeps the caller's value. Reading does not clear the record, so asking twice in a row gives
// the same answer.
void DosServices::extendedError(Regs& r) {
  r.ax = lastError_.code;
  r.setBh(lastError_.errorClass);
  r.setBl(lastError_.action);
  r.setCh(lastError_.locus);
}

void DosServices::pspAddress(Regs& r) { r.bx = kProgramSegment; }

}  // namespace platform
