#pragma once
// The CMS card as the driver's chip bus: both chips, summed, rendered as
// stereo samples at the output rate. Every register write acts at the
// sample the sequencer gives it; the chips' edges between writes fall
// between samples, band-limited. Samples go to a sink as they are made;
// nothing on this path allocates or locks.
#include <array>
#include <cstdint>

#include "platform/cms/band_limited.h"
#include "platform/cms/chip.h"
#include "platform/cms/chip_bus.h"
#include "platform/cms/chip_view.h"

namespace platform {

// Takes finished samples: `frames` pairs of left, right, 1 being full scale.
class StereoSink {
 public:
  virtual ~StereoSink() = default;
  virtual void take(const float* interleaved, uint32_t frames) = 0;
};

class CmsCard final : public ChipBus {
 public:
  // The mix scale: at volume 100 full scale is two and a half voices at
  // full amplitude (of the 12 x 15 the card can make), so that songs peak
  // a few dB below it; the rare moments beyond are for a limiter to hold
  // (see PeakLimiter).
  static constexpr float kFullScale = 2.5f * 15.0f;
  // When both chips fall silent (or the card is muted) the output ramps to
  // zero over this time instead of stepping down and letting go of its DC
  // slowly: the chips sound on under the ramp and fall silent at its end,
  // and the output is at rest from there (no DC is left to come back
  // with the next sound). The output ramps up again as they sound.
  static constexpr double kFadeSeconds = 0.002;

  explicit CmsCard(uint32_t sampleRate, Synthesis synthesis = Synthesis::BandLimited);

  // Where samples go; null drops them (the chips still run).
  void setSink(StereoSink* sink) { sink_ = sink; }
  // 0..100, in proportion.
  void setVolume(int percent);
  // The same as a factor: 1 is volume 100.
  void setLevel(double level);
  // Fades the output to zero and holds it there while set.
  void setMuted(bool muted) { muted_ = muted; }
  // Voices left out of the mix (bit v: chip v / 6, channel v % 6), for a
  // listener who studies the others: their amplitudes reach the chips as
  // 0 from now on, while view() still shows what the song wrote.
  void setSilencedVoices(uint16_t voices);

  void advance(uint32_t samples) override;
  void write(uint8_t chip, uint8_t reg, uint8_t value) override;

  // Nothing sounds and the output has died away (or faded out).
  bool settled() const { return buffer_.settled() || (quiet() && fade_ == 0.0f); }
  uint32_t sampleRate() const { return rate_; }
  const CmsChip& chip(uint8_t i) const { return chips_[i]; }
  // What chip i was told and where its envelopes stand now.
  CmsChipView view(uint8_t i) const;

 private:
  void runChips(uint64_t until);
  void drain(CmsChip& chip);
  bool quiet() const { return muted_ || !(sounding_[0] || sounding_[1]); }
  void applyFade(float* out, uint32_t frames);
  void applyHeldWrites();

  const uint32_t rate_;
  const Synthesis synthesis_;
  BandLimitedBuffer buffer_;
  std::array<CmsChip, kCmsChips> chips_{};
  std::array<std::array<uint8_t, kCmsRegisters>, kCmsChips> told_{};  // the last write to each register
  StereoSink* sink_ = nullptr;
  float gain_ = 0;
  // The exact chip time of the next sample to read: startClock_ +
  // startRem_ / rate_ clock cycles.
  uint64_t startClock_ = 0;
  uint64_t startRem_ = 0;
  std::array<bool, kCmsChips> sounding_{};          // sound enable of each chip, as written
  std::array<int, kCmsChips> heldControl_{-1, -1};  // a sound-off write waiting for the ramp's end
  bool muted_ = false;
  uint16_t silenced_ = 0;
  float fade_ = 1.0f;  // 0..1 along the ramp
  const float fadeStep_;
  std::array<float, 2 * BandLimitedBuffer::kBlock> out_{};
};

}  // namespace platform
