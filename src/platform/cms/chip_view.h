#pragma once
// What one chip was last told, and where its envelopes stand: a copy taken
// from the card, to be looked at away from the chips (a display). The
// chips themselves keep no such record; the card notes every write.
#include <array>
#include <cstdint>

#include "platform/cms/chip.h"
#include "platform/cms/chip_bus.h"

namespace platform {

struct CmsChipView {
  std::array<uint8_t, kCmsRegisters> registers{};  // the last value written to each
  std::array<uint8_t, 2> envelopeLeft{};           // envelope 0, 1 now: 0..15
  std::array<uint8_t, 2> envelopeRight{};

  bool soundOn() const { return (registers[kCmsControlRegister] & kCmsSoundEnable) != 0; }
  uint8_t amplitudeLeft(uint8_t c) const { return registers[c] & 0x0F; }
  uint8_t amplitudeRight(uint8_t c) const { return registers[c] >> 4; }
  uint8_t toneNumber(uint8_t c) const { return registers[0x08 + c]; }
  uint8_t octave(uint8_t c) const { return (registers[0x10 + c / 2] >> (4 * (c & 1))) & 7; }
  bool toneOn(uint8_t c) const { return ((registers[0x14] >> c) & 1) != 0; }
  bool noiseOn(uint8_t c) const { return ((registers[0x15] >> c) & 1) != 0; }
  // Generator 0 serves channels 0-2, generator 1 channels 3-5; rate 3
  // follows the tone of the group's first channel.
  uint8_t noiseRate(uint8_t g) const { return (registers[0x16] >> (4 * g)) & 3; }
  uint8_t envelopeControl(uint8_t g) const { return registers[0x18 + g]; }
  bool envelopeOn(uint8_t g) const { return (envelopeControl(g) & CmsEnvelope::kEnable) != 0; }
  uint8_t envelopeShape(uint8_t g) const { return (envelopeControl(g) >> 1) & 7; }
  // The envelope that shapes channel c now, or -1.
  int envelopeOf(uint8_t c) const {
    for (uint8_t g = 0; g < 2; ++g)
      if (CmsChip::kEnvelopeChannel[g] == c && envelopeOn(g)) return g;
    return -1;
  }
};

}  // namespace platform
