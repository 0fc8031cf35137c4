/*
 * Runs the core of the emulated PC: interrupts go through the vector table in emulated memory to
 * native C++ services, and port I/O goes to mapped callbacks. An interrupt call applies pending
 * events, reads the vector, runs the service found under that address and applies events again.
 * Posted events take effect only in pump(), which runs them first and then the hooks in the order
 * they were added. The constructor registers the tick-count hook before it builds the devices, so
 * the count is already current when later hooks run.
 */
#include "platform/machine.h"

#include "platform/bios/data_area.h"
#include "platform/cms/driver.h"
#include "platform/dos/kernel.h"
#include "platform/bios/keyboard.h"
#include "platform/memory_map.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"

namespace platform {

Machine::Machine(const MachineConfig& config) : config_(config) {
  if (config_.clock) {
    clock_ = config_.clock;
  } else {
    ownClock_ = std::make_unique<VirtualClock>();
    clock_ = ownClock_.get();
  }
  // The timer tick count follows the clock at every event point.
  addPumpHook([this] {
    const uint32_t t = ticksAt(clock_->nowMicros());
    const uint32_t a = linearAddress(kBiosDataSegment, bda::kTickCount);
    memory_.poke16(a, static_cast<uint16_t>(t));
    memory_.poke16(a + 2, static_cast<uint16_t>(t >> 16));
  });
  video_ = std::make_unique<VideoBios>(*this, config_.adapter);
  keyboard_ = std::make_unique<KeyboardBios>(*this);
  mouse_ = installMouseDriver(*this, config_.mouse);
  dos_ = std::make_unique<DosKernel>(*this, config_.dos);
  if (config_.cms.vector) {
    cms_ = std::make_unique<CmsDriver>(*this, config_.cms);
    addTimedCheck([this] { return cms_->sequencer().playing(); });
  }
  // Puts the current tick count into memory before the first interrupt.
  pump();
}

Machine::~Machine() = default;

FarPtr Machine::vector(uint8_t n) const {
  // A vector is two words at 0000:4n, offset first and then segment: for n = 33h the offset is at
  // 00CCh and the segment at 00CEh.
  return {memory_.read16(0, static_cast<uint16_t>(4 * n + 2)), memory_.read16(0, static_cast<uint16_t>(4 * n))};
}

void Machine::setVector(uint8_t n, FarPtr to) {
  memory_.write16(0, static_cast<uint16_t>(4 * n), to.offset);
  memory_.write16(0, static_cast<uint16_t>(4 * n + 2), to.segment);
}

// The key is the exact segment:offset pair, not the linear address, so a vector must hold the same
// pair to reach the service. Attaching at a used address replaces the old service.
void Machine::attachService(FarPtr at, Service service) { services_[key(at)] = std::move(service); }

void Machine::detachService(FarPtr at) { services_.erase(key(at)); }

bool Machine::hasService(FarPtr at) const { return services_.count(key(at)) != 0; }

FarPtr Machine::addService(Service service) {
  const FarPtr at{kServiceSegment, nextServiceOffset_};
  nextServiceOffset_ = static_cast<uint16_t>(nextServiceOffset_ + 0x10);
  // An IRET byte at the address, as a real handler would start somewhere.
  memory_.poke(linearAddress(at.segment, at.offset), 0xCF);
  attachService(at, std::move(service));
  return at;
}

void Machine::interrupt(uint8_t n, Regs& regs) {
  pump();
  const FarPtr at = vector(n);
  const auto it = services_.find(key(at));
  if (it != services_.end()) {
    // Copy: the service may replace itself (a program re-hooking a vector).
    const Service service = it->second;
    ++depth_;
    // A destructor restores the depth because terminate() leaves a service by throwing
    // ProgramExit; the pump after the call is then skipped.
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    service(regs);
  }
  pump();
}

void Machine::mapPort(uint16_t port, PortReader reader, PortWriter writer) {
  ports_[port] = {std::move(reader), std::move(writer)};
}

uint8_t Machine::in(uint16_t port) {
  const auto it = ports_.find(port);
  // A port that is not mapped, or is mapped without a reader, reads as FFh.
  const uint8_t v = (it != ports_.end() && it->second.first) ? it->second.first() : 0xFF;
  if (tracing_) trace(TraceEvent::Kind::PortRead, port, v, false);
  return v;
}

void Machine::out(uint16_t port, uint8_t value) {
  // Recorded before the writer runs, so whatever the writer itself traces comes later in the list.
  if (tracing_) trace(TraceEvent::Kind::PortWrite, port, value, false);
  const auto it = ports_.find(port);
  if (it != ports_.end() && it->second.second) it->second.second(value);
}

void Machine::cli() {
  interruptsEnabled_ = false;
  if (tracing_) trace(TraceEvent::Kind::Cli, 0, 0, false);
}

void Machine::sti() {
  interruptsEnabled_ = true;
  if (tracing_) trace(TraceEvent::Kind::Sti, 0, 0, false);
  pump();
}

// Video memory is watched only while tracing: every access would pay for
// the watcher otherwise.
void Machine::startTrace() {
  trace_.clear();
  tracing_ = true;
  memory_.setVideoWatcher([this](const MemoryAccess& a) {
    trace(a.write ? TraceEvent::Kind::VideoWrite : TraceEvent::Kind::VideoRead, a.address, 0, a.word);
  });
}

std::vector<TraceEvent> Machine::stopTrace() {
  tracing_ = false;
  memory_.setVideoWatcher(nullptr);
  return std::move(trace_);
}

void Machine::trace(TraceEvent::Kind kind, uint32_t where, uint8_t value, bool word) {
  trace_.push_back({kind, where, value, word, interruptsEnabled_});
}

void Machine::pump() {
  // The flag is cleared before the list is taken: an event posted in between sets it again, so the
  // next pump at worst finds an empty list and no event is left waiting.
  if (anyPosted_.exchange(false)) {
    std::vector<std::function<void()>> events;
    {
      const std::lock_guard<std::mutex> lock(postedMutex_);
      events.swap(posted_);
    }
    // Run without the lock held, so an event may itself call post(); what it posts waits for the
    // next pump.
    for (auto& event : events) event();
  }
  for (auto& hook : pumpHooks_) hook();
}

void Machine::post(std::function<void()> event) {
  const std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.push_back(std::move(event));
  anyPosted_.store(true);
}

void Machine::addPumpHook(std::function<void()> hook) { pumpHooks_.push_back(std::move(hook)); }

void Machine::addTimedCheck(std::function<bool()> running) { timedChecks_.push_back(std::move(running)); }

bool Machine::timed() const {
  for (const auto& running : timedChecks_)
    if (running()) return true;
  return false;
}

void Machine::idle() {
  if (idleHook_) idleHook_();
  pump();
}

void Machine::bell() {
  if (bellHook_) bellHook_();
}

void Machine::terminate(int exitCode) { throw ProgramExit{exitCode}; }

}  // namespace platform
