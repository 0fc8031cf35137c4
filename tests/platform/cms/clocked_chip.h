/*
 * Turns register writes into left and right levels, one clock cycle per call. A write changes
 * state at the current cycle; tick then runs the events due there, mixes the six channels and
 * moves the clock on, so writes for a cycle must come before its tick. Events are found by
 * equality with the clock, so no cycle can be skipped. Tone half cycles also drive the two noise
 * generators at rate 3 and the envelopes on internal clock.
 */
#pragma once
// One chip stepped a clock cycle at a time, straight from the description
// of the chip: the slow, plain model that the chip's rendering is checked
// against. It shares the noise register and the envelope generator, whose
// steps are tested on their own.
#include <array>
#include <cstdint>

#include "platform/cms/chip.h"

namespace cms_test {

class ClockedChip {
 public:
  ClockedChip() {
    for (int c = 0; c < 6; ++c) next_[c] = half(c);
  }

  uint64_t now() const { return now_; }

  // A register write at the current cycle, before its events.
  void write(uint8_t reg, uint8_t value) {
    // The clock comes before the new value is loaded below, so the old settings decide whether
    // this write steps the envelope.
    if ((reg == 0x18 || reg == 0x19) && env_[reg - 0x18].enabled() && env_[reg - 0x18].external())
      env_[reg - 0x18].step();
    if (reg < 0x06) {
      amplitude_[reg] = value;
    } else if (reg >= 0x08 && reg < 0x0E) {
      Tone& t = tones_[reg - 0x08];
      t.nextN = value;
      // Octave 5 then n 255 gives a delay of 2: the next half cycle end loads the octave, the one
      // after it n. In the other order the delay is 1 and both load together.
      t.nDelay = t.octaveWaits ? 2 : 1;
    } else if (reg >= 0x10 && reg < 0x13) {
      for (int k = 0; k < 2; ++k) {
        Tone& t = tones_[2 * (reg - 0x10) + k];
        t.nextOctave = (value >> (4 * k)) & 7;
        t.octaveWaits = true;
      }
    } else if (reg == 0x14) {
      toneEnable_ = value & 0x3F;
    } else if (reg == 0x15) {
      noiseEnable_ = value & 0x3F;
    } else if (reg == 0x16) {
      for (int g = 0; g < 2; ++g) {
        const int rate = (value >> (4 * g)) & 3;
        // At rate 3 the due time stands still and falls behind the clock; without a fresh one the
        // equality test in tick would not match again.
        if (rate_[g] == 3 && rate < 3) due_[g] = now_ + (256u << rate);
        rate_[g] = rate;
      }
    } else if (reg == 0x18 || reg == 0x19) {
      env_[reg - 0x18].write(value);
    } else if (reg == 0x1C) {
      soundOn_ = (value & 1) != 0;
      const bool sync = (value & 2) != 0;
      for (int c = 0; c < 6 && sync; ++c) {
        tones_[c].high = false;
        next_[c] = platform::kCmsNever;
      }
      // Just the change from sync on to off releases the counters; a repeated 0x01 leaves the
      // phases alone.
      for (int c = 0; c < 6 && !sync && sync_; ++c) {
        Tone& t = tones_[c];
        if (t.octaveWaits) t.octave = t.nextOctave;
        if (t.nDelay != 0) t.n = t.nextN;
        t.octaveWaits = false;
        t.nDelay = 0;
        t.high = true;
        next_[c] = now_ + half(c);
      }
      sync_ = sync;
    }
  }

  // The events of the current cycle; then the output (left, right) until
  // the next cycle's events, and on to it.
  void tick(float& left, float& right) {
    for (int c = 0; c < 6; ++c) {
      if (next_[c] != now_) continue;
      Tone& t = tones_[c];
      t.high = !t.high;
      if (t.octaveWaits) {
        t.octave = t.nextOctave;
        t.octaveWaits = false;
      }
      if (t.nDelay != 0 && --t.nDelay == 0) t.n = t.nextN;
      // Computed after the loads, so the half cycle that starts here already has the new values.
      next_[c] = now_ + half(c);
      if ((c == 0 || c == 3) && rate_[c / 3] == 3) noise_[c / 3].shift();
      platform::CmsEnvelope& env = env_[c / 3];
      if ((c == 1 || c == 4) && env.enabled() && !env.external()) env.step();
    }
    for (int g = 0; g < 2; ++g)
      if (rate_[g] < 3 && due_[g] == now_) {
        noise_[g].shift();
        due_[g] += 256u << rate_[g];
      }
    left = right = 0;
    for (int c = 0; c < 6 && soundOn_; ++c) {
      const bool tone = (toneEnable_ >> c) & 1, noise = (noiseEnable_ >> c) & 1;
      const bool high = tones_[c].high, bit = noise_[c / 3].out;
      const float gate = tone && noise ? (high ? (bit ? 1.0f : 0.5f) : 0.0f) : tone ? high : noise ? bit : 1.0f;
      const platform::CmsEnvelope& env = env_[c / 3];
      const uint8_t a = amplitude_[c];
      // Bit 0 of the amplitude is dropped under an envelope: 15 at level 15 gives 14 * 15 / 16 =
      // 13.125.
      if (c % 3 == 2 && env.enabled()) {
        left += gate * static_cast<float>((a & 0x0E) * env.left()) / 16.0f;
        right += gate * static_cast<float>(((a >> 4) & 0x0E) * env.right()) / 16.0f;
      } else {
        left += gate * static_cast<float>(a & 0x0F);
        right += gate * static_cast<float>(a >> 4);
      }
    }
    ++now_;
  }

 private:
  struct Tone {
    uint8_t n = 0, octave = 0, nextN = 0, nextOctave = 0, nDelay = 0;
    bool octaveWaits = false, high = false;
  };
  uint64_t half(int c) const { return static_cast<uint64_t>(511 - tones_[c].n) << (8 - tones_[c].octave); }

  uint64_t now_ = 0;
  std::array<Tone, 6> tones_{};
  std::array<uint64_t, 6> next_{};
  std::array<platform::CmsNoise, 2> noise_{};
  std::array<int, 2> rate_{};
  std::array<uint64_t, 2> due_{256, 256};
  std::array<platform::CmsEnvelope, 2> env_{};
  std::array<uint8_t, 6> amplitude_{};
  uint8_t toneEnable_ = 0, noiseEnable_ = 0;
  bool soundOn_ = false, sync_ = false;
};

}  // namespace cms_test
