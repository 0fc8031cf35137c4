/*
 * Turns register writes into stereo samples. advance() works in blocks: it runs both chips to the
 * block's end, drains their edges into the buffer, reads and fades the samples, hands them to the
 * sink and moves the start clock on. Writes come in between and are placed from that clock. A
 * sound-off is held back while the fade is above zero, so told_ can be ahead of what a chip has
 * received.
 */
#include "platform/cms/card.h"

#include <algorithm>

namespace platform {

CmsCard::CmsCard(uint32_t sampleRate, Synthesis synthesis)
    : rate_(std::max<uint32_t>(sampleRate, 1)),
      synthesis_(synthesis),
      buffer_(rate_, synthesis),
      fadeStep_(static_cast<float>(1.0 / std::max(1.0, kFadeSeconds * rate_))) {
  setVolume(100);
}

void CmsCard::setVolume(int percent) { setLevel(std::clamp(percent, 0, 100) / 100.0); }

void CmsCard::setLevel(double level) { gain_ = static_cast<float>(std::max(level, 0.0) / kFullScale); }

void CmsCard::advance(uint32_t samples) {
  // A chip falling silent while another sounds on is no fade: at once.
  if (!quiet()) applyHeldWrites();
  while (samples > 0) {
    uint32_t m = std::min(samples, BandLimitedBuffer::kBlock);
    const bool fadingOut = (heldControl_[0] >= 0 || heldControl_[1] >= 0) && fade_ > 0.0f;
    // Ends the block about where the ramp does, so that the held write reaches its chip close to
    // the first silent sample: a ramp of 96 samples gives a block of at most 97.
    if (fadingOut) m = std::min(m, static_cast<uint32_t>(fade_ / fadeStep_) + 1);
    const uint64_t num = startRem_ + uint64_t{m} * kCmsClockHz;
    // Rounds up so that the chips cover the last fraction of a cycle before the block's end;
    // startClock_ below rounds down and startRem_ keeps the remainder, so rounding does not add up
    // over many blocks.
    runChips(startClock_ + (num + rate_ - 1) / rate_);
    buffer_.read(m, out_.data(), gain_);
    applyFade(out_.data(), m);
    if (sink_) sink_->take(out_.data(), m);
    startClock_ += num / rate_;
    startRem_ = num % rate_;
    samples -= m;
    if (fade_ == 0.0f) applyHeldWrites();
  }
}

void CmsCard::applyHeldWrites() {
  bool applied = false;
  for (uint8_t chip = 0; chip < kCmsChips; ++chip) {
    if (heldControl_[chip] < 0) continue;
    chips_[chip].write(kCmsControlRegister, static_cast<uint8_t>(heldControl_[chip]));
    heldControl_[chip] = -1;
    drain(chips_[chip]);
    applied = true;
  }
  // Silent under a finished ramp: the output starts from rest next time.
  if (applied && fade_ == 0.0f && !(sounding_[0] || sounding_[1])) buffer_.rest();
}

void CmsCard::applyFade(float* out, uint32_t frames) {
  const float target = quiet() ? 0.0f : 1.0f;
  if (fade_ == target) {
    if (target == 0.0f) std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    fade_ = target > fade_ ? std::min(fade_ + fadeStep_, 1.0f) : std::max(fade_ - fadeStep_, 0.0f);
    const float g = fade_ * fade_ * (3.0f - 2.0f * fade_);  // smooth at both ends
    out[2 * i] *= g;
    out[2 * i + 1] *= g;
  }
}

void CmsCard::runChips(uint64_t until) {
  // A false from run() means that it must be called again, once the edges so far are drained.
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
  // startRem_ / rate_ cycles times rate_ / kCmsClockHz samples per cycle: rate_ cancels out.
  at.offset = static_cast<double>(startRem_) / kCmsClockHz;
  buffer_.add(chip.edges(), chip.edgeCount(), at);
  chip.clearEdges();
}

void CmsCard::write(uint8_t chip, uint8_t reg, uint8_t value) {
  if (chip >= kCmsChips || reg >= kCmsRegisters) return;
  told_[chip][reg] = value;
  if (heldControl_[chip] >= 0) applyHeldWrites();  // writes reach a chip in their order
  if (reg == kCmsControlRegister) {
    sounding_[chip] = (value & kCmsSoundEnable) != 0;
    if (!sounding_[chip] && fade_ > 0.0f) {
      heldControl_[chip] = value;  // until the ramp is down, or at the next advance if the other chip sounds
      return;
    }
  }
  // Chip 1, channel 2 is bit 8. told_ keeps the value as written, from which setSilencedVoices()
  // restores the voice.
  const bool silenced = reg < kCmsChannels && ((silenced_ >> (chip * kCmsChannels + reg)) & 1) != 0;
  chips_[chip].write(reg, silenced ? 0 : value);
  drain(chips_[chip]);
}

void CmsCard::setSilencedVoices(uint16_t voices) {
  const uint16_t changed = voices ^ silenced_;
  if (changed == 0) return;
  silenced_ = voices;
  if (heldControl_[0] >= 0 || heldControl_[1] >= 0) applyHeldWrites();  // in the order written
  for (uint8_t chip = 0; chip < kCmsChips; ++chip) {
    for (uint8_t c = 0; c < kCmsChannels; ++c) {
      const int v = chip * kCmsChannels + c;
      if (((changed >> v) & 1) == 0) continue;
      chips_[chip].write(c, ((voices >> v) & 1) ? 0 : told_[chip][c]);
      drain(chips_[chip]);
    }
  }
}

// Registers come from told_, so a held sound-off shows here before its chip has it, and a silenced
// voice shows the amplitude written. An index out of range gives a default view.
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
