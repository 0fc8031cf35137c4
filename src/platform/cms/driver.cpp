/*
 * Answers the program's software interrupt requests and keeps the song in step with the machine
 * clock. The constructor plants the signature and an entry point in memory, aims the vector at it
 * and hooks the pump. Each request, and each pump pass, first renders up to the present, so a
 * handler changes the sequencer at the right sample. The pump pass then clears PlayStatus once the
 * sequencer has stopped playing.
 */
#include "platform/cms/driver.h"

#include <algorithm>

#include "platform/cms/signature.h"
#include "platform/cms/song.h"
#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

namespace {

constexpr uint8_t kIret = 0xCF;
constexpr uint32_t kMaxSpan = 1u << 20;  // samples per render call when the clock has jumped far

// Whole seconds and the remainder are scaled apart so the product stays within 64 bits at large
// clock values. At 44100, 1,500,000 microseconds give 44100 + 22050 = 66150.
uint64_t samplesAt(uint64_t micros, uint32_t rate) {
  return micros / 1'000'000 * rate + micros % 1'000'000 * rate / 1'000'000;
}

}  // namespace

// Play masks out AL, which carries the repeat count: 0103h matches 0100h. The others need all of
// AX to match.
const CmsDriver::Request CmsDriver::kRequests[] = {
    {0x00FF, 0xFFFF, &CmsDriver::version}, {0x0100, 0xFF00, &CmsDriver::play}, {0x0200, 0xFFFF, &CmsDriver::pause},
    {0x0300, 0xFFFF, &CmsDriver::resume},  {0x0400, 0xFFFF, &CmsDriver::stop},
};

CmsDriver::CmsDriver(Machine& machine, const CmsConfig& config)
    : machine_(machine),
      config_(config),
      vector_(config.vector.value_or(kCmsFirstVector)),
      sequencer_(config.sampleRate),
      renderedTo_(samplesAt(machine.clock().nowMicros(), config.sampleRate)) {
  machine_.memory().writeBlock(kCmsDriverSegment, kCmsSignatureOffset, kCmsSignature.data(),
                               static_cast<uint32_t>(kCmsSignature.size()));
  const FarPtr entry{kCmsDriverSegment, kCmsEntryOffset};
  machine_.memory().write8(entry.segment, entry.offset, kIret);
  machine_.attachService(entry, [this](Regs& r) { service(r); });
  machine_.setVector(vector_, entry);
  machine_.addPumpHook([this] {
    catchUp();
    reportStatus();
  });
}

CmsDriver::~CmsDriver() = default;

void CmsDriver::service(Regs& r) {
  catchUp();  // a request acts at the current sample
  for (const Request& request : kRequests) {
    if ((r.ax & request.mask) == request.ax) {
      r.ax = (this->*request.handler)(r);
      // Runs after the handler, so the sequencer already holds the new state; a refused play gets
      // here too.
      if (requestHook_ && request.handler != &CmsDriver::version) requestHook_();
      return;
    }
  }
  r.ax = kCmsUnknownRequest;
}

uint16_t CmsDriver::version(const Regs&) { return kCmsDriverVersion; }

uint16_t CmsDriver::play(const Regs& r) {
  SongCheck check = checkSong(machine_.memory(), r.cx);
  if (check.fault != SongFault::None) {
    // Nothing plays after a refused song, and PlayStatus says so.
    sequencer_.stop();
    writeStatus(0);
    return static_cast<uint16_t>(check.fault);
  }
  sequencer_.play(std::move(check.song), r.al());
  const FarPtr at{r.es, r.bx};
  // Must come before statusAt_ changes, because writeStatus writes through it.
  if (statusShown_ && !(at == statusAt_)) writeStatus(0);  // the old word is no longer kept
  statusAt_ = at;
  statusShown_ = false;
  writeStatus(1);
  return 0;
}

uint16_t CmsDriver::pause(const Regs&) {
  sequencer_.pause();
  return 0;
}

uint16_t CmsDriver::resume(const Regs&) {
  sequencer_.resume();
  return 0;
}

uint16_t CmsDriver::stop(const Regs&) {
  sequencer_.stop();
  writeStatus(0);
  return 0;
}

void CmsDriver::catchUp() {
  if (config_.rendering != CmsRendering::MachinePump) return;
  const uint64_t target = samplesAt(machine_.clock().nowMicros(), config_.sampleRate);
  // Always at least one call: writes due at the current sample (a play's
  // reset, a pause's silence) land now even when no time has passed.
  do {
    // A clock 3,000,000 samples ahead takes three passes: 1,048,576 twice, then 902,848.
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(target > renderedTo_ ? target - renderedTo_ : 0, kMaxSpan));
    sequencer_.render(n, *bus_);
    renderedTo_ += n;
  } while (renderedTo_ < target);
}

void CmsDriver::reportStatus() {
  if (statusShown_ && !sequencer_.playing()) writeStatus(0);
}

void CmsDriver::writeStatus(uint16_t value) {
  // Zero is written only over a non-zero status, so a stop before any play leaves memory
  // untouched.
  if (value == 0 && !statusShown_) return;
  machine_.memory().write16(statusAt_.segment, statusAt_.offset, value);
  statusShown_ = value != 0;
}

}  // namespace platform
