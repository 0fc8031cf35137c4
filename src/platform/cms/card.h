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

// Takes finished samples: `frames` pairs of left, right in -1..1.
class StereoSink {
 public:
  virtual ~StereoSink() = default;
  virtual void take(const float* interleaved, uint32_t frames) = 0;
};

class CmsCard final : public ChipBus {
 public:
  // Twelve voices at full amplitude on one side.
  static constexpr float kFullMix = float{kCmsChips} * kCmsChannels * 15.0f;

  explicit CmsCard(uint32_t sampleRate, Synthesis synthesis = Synthesis::BandLimited);

  // Where samples go; null drops them (the chips still run).
  void setSink(StereoSink* sink) { sink_ = sink; }
  // 0..100; at 100 twelve voices at full amplitude just fit, so the mix
  // never clips.
  void setVolume(int percent);

  void advance(uint32_t samples) override;
  void write(uint8_t chip, uint8_t reg, uint8_t value) override;

  // Nothing sounds and the output has died away.
  bool settled() const { return buffer_.settled(); }
  uint32_t sampleRate() const { return rate_; }
  const CmsChip& chip(uint8_t i) const { return chips_[i]; }
  // What chip i was told and where its envelopes stand now.
  CmsChipView view(uint8_t i) const;

 private:
  void runChips(uint64_t until);
  void drain(CmsChip& chip);

  const uint32_t rate_;
  BandLimitedBuffer buffer_;
  std::array<CmsChip, kCmsChips> chips_{};
  std::array<std::array<uint8_t, kCmsRegisters>, kCmsChips> told_{};  // the last write to each register
  StereoSink* sink_ = nullptr;
  float gain_;
  // The exact chip time of the next sample to read: startClock_ +
  // startRem_ / rate_ clock cycles.
  uint64_t startClock_ = 0;
  uint64_t startRem_ = 0;
  std::array<float, 2 * BandLimitedBuffer::kBlock> out_{};
};

}  // namespace platform
