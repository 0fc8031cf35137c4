#pragma once
// The emulated PC that the program runs on. The program reaches it only
// through interrupts with a register block, memory by segment:offset, port
// I/O and CLI/STI. Its core (memory, vectors, services, ports, clock, idle
// wait) lives here; each device has a folder: bios/, mouse/, dos/, cms/.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/machine_config.h"
#include "platform/memory.h"
#include "platform/regs.h"

namespace platform {

class VideoBios;
class KeyboardBios;
class MouseDriver;
class DosKernel;
class CmsDriver;

using Service = std::function<void(Regs&)>;

// Thrown by Machine::terminate: unwinds to whoever started the program.
struct ProgramExit {
  int code;
};

// One traced event of port I/O, video memory or the interrupt flag, with
// the interrupt flag as it was at that moment (for Cli and Sti: after it).
struct TraceEvent {
  enum class Kind { PortRead, PortWrite, VideoRead, VideoWrite, Cli, Sti };
  Kind kind;
  uint32_t where;  // port number, or linear address of video memory
  uint8_t value;   // port value (0 for memory)
  bool word;       // 16-bit memory access
  bool interruptsEnabled;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Clock& clock() { return *clock_; }
  // The machine's own clock when it was built without one, else null.
  VirtualClock* virtualClock() { return ownClock_.get(); }

  // Interrupt vectors and native services.
  FarPtr vector(uint8_t n) const;
  void setVector(uint8_t n, FarPtr to);
  void attachService(FarPtr at, Service service);
  void detachService(FarPtr at);
  FarPtr addService(Service service);  // at a fresh address in the service segment
  bool hasService(FarPtr at) const;
  // INT n: runs the service at vector n's address; no service there acts
  // as IRET. Outside events are applied before and after.
  void interrupt(uint8_t n, Regs& regs);

  // Ports and the interrupt flag.
  using PortReader = std::function<uint8_t()>;
  using PortWriter = std::function<void(uint8_t)>;
  void mapPort(uint16_t port, PortReader reader, PortWriter writer = {});
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);
  void cli();
  void sti();  // also a point at which outside events are applied
  bool interruptsEnabled() const { return interruptsEnabled_; }

  // Tests: record port I/O, video-memory accesses (by the program, through
  // Memory's segment:offset calls; not the devices' own peeks and pokes)
  // and CLI/STI, in order.
  void startTrace();
  std::vector<TraceEvent> stopTrace();

  // Outside events (keys, mouse, time, the driver's status) are applied
  // here only; devices add what they do at such a point.
  void pump();
  void addPumpHook(std::function<void()> hook);
  // Hands an event over from any thread (an audio thread, a signal-free
  // host thread); it is applied at the next pump, in the order posted.
  void post(std::function<void()> event);

  // Time is lazy: the tick count at 0040:006Ch is brought up to date at
  // every pump (so before and after every service call), the only points
  // at which the program can see it. Between them nothing the program can
  // see changes with time alone, unless a device runs on the clock: a song
  // playing, whose end the program must see within a tick. While one does,
  // timed() is true and the host's idle returns at every timer tick (or
  // only from the tick at which the end could first be heard, when the
  // host knows it); while none does, the host may wait for input without a
  // deadline.
  void addTimedCheck(std::function<bool()> running);
  bool timed() const;

  // A keyboard poll that found nothing: the host waits for input here, a
  // test plays its next script step.
  void idle();
  void setIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }
  void bell();
  void setBellHook(std::function<void()> hook) { bellHook_ = std::move(hook); }

  // Ends the program with a DOS exit code; unwinds to the starter.
  [[noreturn]] void terminate(int exitCode);

  // Devices.
  VideoBios& video() { return *video_; }
  const VideoBios& video() const { return *video_; }
  KeyboardBios& keyboard() { return *keyboard_; }
  MouseDriver* mouse() { return mouse_.get(); }  // null without a mouse driver
  DosKernel& dos() { return *dos_; }
  CmsDriver* cms() { return cms_.get(); }  // null without the sound driver

 private:
  static uint32_t key(FarPtr p) { return (static_cast<uint32_t>(p.segment) << 16) | p.offset; }
  void trace(TraceEvent::Kind kind, uint32_t where, uint8_t value, bool word);

  MachineConfig config_;
  Memory memory_;
  std::unique_ptr<VirtualClock> ownClock_;
  Clock* clock_;
  std::unordered_map<uint32_t, Service> services_;
  uint16_t nextServiceOffset_ = 0x0100;
  std::unordered_map<uint16_t, std::pair<PortReader, PortWriter>> ports_;
  bool interruptsEnabled_ = true;
  bool tracing_ = false;
  std::vector<TraceEvent> trace_;
  std::vector<std::function<void()>> pumpHooks_;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
  std::atomic<bool> anyPosted_{false};
  std::vector<std::function<bool()>> timedChecks_;
  std::function<void()> idleHook_;
  std::function<void()> bellHook_;
  int depth_ = 0;

  std::unique_ptr<VideoBios> video_;
  std::unique_ptr<KeyboardBios> keyboard_;
  std::unique_ptr<MouseDriver> mouse_;
  std::unique_ptr<DosKernel> dos_;
  std::unique_ptr<CmsDriver> cms_;
};

}  // namespace platform
