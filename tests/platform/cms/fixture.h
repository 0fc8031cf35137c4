#pragma once
// A machine with the CMS driver, a song buffer and a PlayStatus word in
// emulated memory, a recording chip bus, and the virtual clock.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/cms/chip_bus.h"
#include "platform/cms/driver.h"
#include "platform/cms/song.h"
#include "platform/machine.h"

namespace cms_test {

inline constexpr uint16_t kSongSegment = 0x5000;
inline constexpr uint16_t kStatusSegment = 0x6000;
inline constexpr uint16_t kStatusOffset = 0x0010;

// A song file: the 128-byte header, then the stream as given.
inline std::vector<uint8_t> SongBytes(uint16_t tickRate, std::initializer_list<uint8_t> stream, uint8_t version = 1) {
  std::vector<uint8_t> bytes(platform::kSongHeaderBytes, 0);
  bytes[0] = 'C';
  bytes[1] = 'M';
  bytes[2] = version;
  bytes[4] = static_cast<uint8_t>(tickRate);
  bytes[5] = static_cast<uint8_t>(tickRate >> 8);
  bytes.insert(bytes.end(), stream);
  return bytes;
}

struct Rig {
  explicit Rig(uint32_t sampleRate = 44100, uint8_t vector = 0x80,
               platform::CmsRendering rendering = platform::CmsRendering::MachinePump)
      : machine(configFor(sampleRate, vector, rendering)) {
    machine.cms()->setChipBus(&bus);
  }
  static platform::MachineConfig configFor(uint32_t sampleRate, uint8_t vector, platform::CmsRendering rendering) {
    platform::MachineConfig c;
    c.cms.vector = vector;
    c.cms.sampleRate = sampleRate;
    c.cms.rendering = rendering;
    return c;
  }

  platform::Regs call(uint16_t ax) {
    platform::Regs r;
    r.ax = ax;
    r.bx = kStatusOffset;
    r.es = kStatusSegment;
    r.cx = kSongSegment;
    machine.interrupt(machine.cms()->vectorNumber(), r);
    return r;
  }
  void load(const std::vector<uint8_t>& song) {
    machine.memory().writeBlock(kSongSegment, 0, song.data(), static_cast<uint32_t>(song.size()));
  }
  // Loads the song, sets PlayStatus to 0 as the program does, and plays it.
  uint16_t play(const std::vector<uint8_t>& song, uint8_t repeats = 1) {
    load(song);
    machine.memory().write16(kStatusSegment, kStatusOffset, 0);
    return call(static_cast<uint16_t>(0x0100 | repeats)).ax;
  }
  uint16_t status() const { return machine.memory().read16(kStatusSegment, kStatusOffset); }
  void advanceMicros(uint64_t micros) {
    machine.virtualClock()->advanceMicros(micros);
    machine.pump();
  }
  // Moves the clock on to `micros` since the machine was built.
  void at(uint64_t micros) { advanceMicros(micros - machine.virtualClock()->nowMicros()); }

  platform::Machine machine;
  platform::RecordingChipBus bus;
};

}  // namespace cms_test
