#pragma once
// The resident CMS sound driver: a block of memory with its signature, one
// vector in 80h..BFh, and the sequencer that plays the song data.
//
// Requests by AX: 00FFh version (AH major, AL minor); 01xxh play, repeat
// count in AL (0: until stopped), ES:BX the program's PlayStatus word, CX
// the segment of the song data at offset 0; 0200h pause, 0300h resume,
// 0400h stop. Anything else answers FFFFh. Only AX changes.
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/cms/chip_bus.h"
#include "platform/cms/config.h"
#include "platform/cms/sequencer.h"
#include "platform/regs.h"

namespace platform {

class Machine;

inline constexpr uint16_t kCmsDriverVersion = 0x0100;  // 1.0
inline constexpr uint16_t kCmsEntryOffset = 0x0200;    // the service's address in the resident block
inline constexpr uint16_t kCmsUnknownRequest = 0xFFFF;

class CmsDriver {
 public:
  CmsDriver(Machine& machine, const CmsConfig& config);
  ~CmsDriver();
  CmsDriver(const CmsDriver&) = delete;
  CmsDriver& operator=(const CmsDriver&) = delete;

  uint8_t vectorNumber() const { return vector_; }
  // An audio thread renders through this when the config says External.
  CmsSequencer& sequencer() { return sequencer_; }
  // Where the machine's pump renders to; null: nowhere (silent, timed).
  void setChipBus(ChipBus* bus) { bus_ = bus ? bus : &noChips_; }
  // Called after every play, pause, resume and stop request, on the
  // machine's thread: an audio device wakes up here when a song starts.
  void setRequestHook(std::function<void()> hook) { requestHook_ = std::move(hook); }

 private:
  using Handler = uint16_t (CmsDriver::*)(const Regs&);
  struct Request {
    uint16_t ax;
    uint16_t mask;  // the bits of AX that select it
    Handler handler;
  };
  static const Request kRequests[];

  void service(Regs& r);
  uint16_t version(const Regs& r);
  uint16_t play(const Regs& r);
  uint16_t pause(const Regs& r);
  uint16_t resume(const Regs& r);
  uint16_t stop(const Regs& r);

  // Renders up to the machine clock's time (pump rendering only).
  void catchUp();
  // PlayStatus follows the sequencer, written only here and in requests.
  void reportStatus();
  void writeStatus(uint16_t value);

  Machine& machine_;
  CmsConfig config_;
  uint8_t vector_;
  CmsSequencer sequencer_;
  NullChipBus noChips_;
  ChipBus* bus_ = &noChips_;
  uint64_t renderedTo_ = 0;  // output samples since the clock's zero
  std::function<void()> requestHook_;
  FarPtr statusAt_{};
  bool statusShown_ = false;  // PlayStatus holds non-zero
};

}  // namespace platform
