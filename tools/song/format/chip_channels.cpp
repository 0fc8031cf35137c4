/*
 * Translates settings of single channels into register writes, keeping a copy of both chips'
 * registers to merge shared ones and drop repeats. Most changes pass through one function that
 * compares with the copy and switches a chip on before its first write. The copy matches the chips
 * only while every write to them goes through this object.
 */
#include "song/format/chip_channels.h"

namespace song {

void ChipChannels::set(uint32_t tick, int chip, uint8_t reg, uint8_t value) {
  if (!enabled_[chip]) {
    // The driver resets the chips at the start of a pass: sound on first.
    enabled_[chip] = true;
    writer_.write(tick, chip, kRegControl, 0x01);
    regs_[chip][kRegControl] = 0x01;
  }
  if (regs_[chip][reg] == value) return;
  regs_[chip][reg] = value;
  writer_.write(tick, chip, reg, value);
}

void ChipChannels::tone(uint32_t tick, int channel, ChipTone t) {
  const int chip = channel / 6, c = channel % 6;
  // The tone number before the octave: both then load at the same boundary.
  set(tick, chip, static_cast<uint8_t>(kRegTone + c), t.tone);
  // Two channels share a register, the even one in the low half. For channel 3 and octave 4, a
  // register holding 25h becomes 45h, and channel 2 keeps its 5.
  const auto reg = static_cast<uint8_t>(kRegOctave + c / 2);
  const int pair = regs_[chip][reg];
  const int value = (c & 1) ? (pair & 0x07) | (t.octave << 4) : (pair & 0x70) | t.octave;
  set(tick, chip, reg, static_cast<uint8_t>(value));
}

void ChipChannels::amplitude(uint32_t tick, int channel, uint8_t left, uint8_t right) {
  set(tick, channel / 6, static_cast<uint8_t>(kRegAmplitude + channel % 6),
      static_cast<uint8_t>((left & 0x0F) | (right & 0x0F) << 4));
}

void ChipChannels::source(uint32_t tick, int channel, Source s) {
  const int chip = channel / 6, bit = 1 << (channel % 6);
  // One bit is set and the same bit cleared in the other mask, so a channel never has both sources
  // at once.
  const int tone = regs_[chip][kRegToneEnable], noise = regs_[chip][kRegNoiseEnable];
  set(tick, chip, kRegToneEnable, static_cast<uint8_t>(s == Source::Tone ? tone | bit : tone & ~bit));
  set(tick, chip, kRegNoiseEnable, static_cast<uint8_t>(s == Source::Noise ? noise | bit : noise & ~bit));
}

void ChipChannels::noiseRate(uint32_t tick, int channel, uint8_t rate) {
  // Channels 0 to 2 use the low bits and 3 to 5 the bits from 4 up, so channel 4 gives a shift of
  // 4.
  const int chip = channel / 6, shift = (channel % 6) / 3 * 4;
  const int old = regs_[chip][kRegNoiseRate];
  set(tick, chip, kRegNoiseRate, static_cast<uint8_t>((old & ~(0x03 << shift)) | (rate & 0x03) << shift));
}

void ChipChannels::envelope(uint32_t tick, int channel, uint8_t value) {
  const int chip = channel / 6;
  set(tick, chip, kRegControl, 0x01);  // makes sure the chip is on
  const auto reg = static_cast<uint8_t>(kRegEnvelope + (channel % 6) / 3);
  // Bypasses the comparison in set() but still updates the copy.
  regs_[chip][reg] = value;
  writer_.write(tick, chip, reg, value);
}

}  // namespace song
