#include "platform/cms/card.h"

#include <algorithm>

namespace platform {

CmsCard::CmsCard(uint32_t sampleRate, Synthesis synthesis)
    : rate_(std::max<uint32_t>(sampleRate, 1)), buffer_(rate_, synthesis) {
  setVolume(100);
}

void CmsCard::setVolume(int percent) {
  const float v = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
  gain_ = v / (kFullMix * BandLimitedBuffer::kPeakFactor);
}

void CmsCard::advance(uint32_t samples) {
  while (samples > 0) {
    const uint32_t m = std::min(samples, BandLimitedBuffer::kBlock);
    const uint64_t num = startRem_ + uint64_t{m} * kCmsClockHz;
    runChips(startClock_ + (num + rate_ - 1) / rate_);
    buffer_.read(m, out_.data(), gain_);
    if (sink_) sink_->take(out_.data(), m);
    startClock_ += num / rate_;
    startRem_ = num % rate_;
    samples -= m;
  }
}

void CmsCard::runChips(uint64_t until) {
  for (CmsChip& chip : chips_) {
    while (!chip.run(until)) drain(chip);
    drain(chip);
  }
}

void CmsCard::drain(CmsChip& chip) {
  // The next sample to read lies startRem_ / rate_ cycles after startClock_.
  EdgePlacement at;
  at.origin = startClock_;
  at.perCycle = static_cast<double>(rate_) / kCmsClockHz;
  at.offset = static_cast<double>(startRem_) / kCmsClockHz;
  buffer_.add(chip.edges(), chip.edgeCount(), at);
  chip.clearEdges();
}

void CmsCard::write(uint8_t chip, uint8_t reg, uint8_t value) {
  if (chip >= kCmsChips || reg >= kCmsRegisters) return;
  told_[chip][reg] = value;
  chips_[chip].write(reg, value);
  drain(chips_[chip]);
}

CmsChipView CmsCard::view(uint8_t i) const {
  CmsChipView v;
  if (i >= kCmsChips) return v;
  v.registers = told_[i];
  for (uint8_t g = 0; g < 2; ++g) {
    v.envelopeLeft[g] = chips_[i].envelope(g).left();
    v.envelopeRight[g] = chips_[i].envelope(g).right();
  }
  return v;
}

}  // namespace platform
