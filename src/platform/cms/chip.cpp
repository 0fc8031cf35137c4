#include "platform/cms/chip.h"

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t kShapeZero = 0;
constexpr uint8_t kShapeConstant = 1;

bool oneShot(uint8_t shape) { return shape == 2 || shape == 4 || shape == 6; }
bool triangle(uint8_t shape) { return shape == 4 || shape == 5; }

// The channel whose half cycles clock each envelope, and the ones whose
// half cycles clock noise rate 3.
constexpr uint8_t kEnvelopeClockChannel[2] = {1, 4};
constexpr uint8_t kNoiseClockChannel[2] = {0, 3};
constexpr uint8_t kSlotNoise = 6;

// A channel's gate by tone enable, noise enable, tone bit and noise bit
// (in that order, as the bits of the index): neither enabled passes the
// amplitude itself, a constant level; both give nothing while the tone is
// low and full or half level by the noise bit.
constexpr float kGate[16] = {
    1, 1, 1, 1,     // neither
    0, 1, 0, 1,     // noise only: the noise bit
    0, 0, 1, 1,     // tone only: the tone bit
    0, 0, 0.5f, 1,  // both
};

}  // namespace

// ---- envelope ----

void CmsEnvelope::write(uint8_t value) {
  const bool enable = (value & kEnable) != 0;
  const auto shape = static_cast<uint8_t>((value >> 1) & 7);
  const bool invert = (value & kInvertRight) != 0;
  const bool external = (value & kExternalClock) != 0;
  const bool actsAtOnce = !enabled_ || !enable || ended_;
  enabled_ = enable;
  threeBit_ = (value & kThreeBit) != 0;
  if (actsAtOnce) {
    load(shape, invert, external);
  } else {
    pending_ = true;
    pendingShape_ = shape;
    pendingInvert_ = invert;
    pendingExternal_ = external;
  }
}

void CmsEnvelope::load(uint8_t shape, bool invert, bool external) {
  shape_ = shape;
  invert_ = invert;
  external_ = external;
  pending_ = false;
  pos_ = 0;
  falling_ = false;
  ended_ = false;
}

void CmsEnvelope::step() {
  if (!enabled_ || ended_) return;
  pos_ = static_cast<uint8_t>(pos_ + (threeBit_ ? 2 : 1));
  if (pos_ < 16) return;
  pos_ = 0;
  if (triangle(shape_) && !falling_) {
    falling_ = true;  // half way through the triangle: no phase boundary yet
    return;
  }
  falling_ = false;
  if (pending_) {
    load(pendingShape_, pendingInvert_, pendingExternal_);
  } else if (oneShot(shape_)) {
    ended_ = true;
  }
}

uint8_t CmsEnvelope::left() const {
  uint8_t level = 0;
  if (shape_ == kShapeConstant) {
    level = 15;
  } else if (shape_ == kShapeZero || ended_) {
    level = 0;
  } else if (shape_ <= 3) {
    level = static_cast<uint8_t>(15 - pos_);
  } else if (triangle(shape_)) {
    level = falling_ ? static_cast<uint8_t>(15 - pos_) : pos_;
  } else {
    level = pos_;
  }
  return threeBit_ ? static_cast<uint8_t>(level & 0x0E) : level;
}

uint8_t CmsEnvelope::right() const {
  const uint8_t l = left();
  if (!invert_) return l;
  return static_cast<uint8_t>((threeBit_ ? 14 : 15) - l);
}

// ---- chip ----

CmsChip::CmsChip() {
  for (uint8_t c = 0; c < kCmsChannels; ++c) {
    tones_[c].half = halfPeriod(tones_[c]);
    next_[c] = tones_[c].half;
  }
  for (uint8_t g = 0; g < 2; ++g) next_[kSlotNoise + g] = kCmsNever;
}

uint32_t CmsChip::halfPeriod(const Tone& tone) const {
  return static_cast<uint32_t>(511 - tone.n) << (8 - tone.octave);
}

uint64_t CmsChip::noisePeriod(uint8_t g) const { return uint64_t{256} << noiseRate_[g]; }

void CmsChip::scheduleNoise(uint8_t g, uint64_t t) {
  // A generator on its own clock rests while no channel listens to it: what
  // it would shift meanwhile can be heard by no one.
  const bool heard = soundOn_ && ((noiseEnable_ >> (3 * g)) & 7) != 0;
  uint64_t& next = next_[kSlotNoise + g];
  if (noiseRate_[g] == 3 || !heard) {
    next = kCmsNever;
  } else if (next == kCmsNever) {
    next = t + noisePeriod(g);
  }
}

bool CmsChip::run(uint64_t until) {
  // The two halves of the chip (channels 0-2 with noise and envelope 0,
  // channels 3-5 with the others) never touch each other, so each runs on
  // alone; their edges add up in any order.
  for (uint8_t g = 0; g < 2; ++g)
    if (!runGroup(g, until)) return false;
  if (until > now_) now_ = until;
  return true;
}

bool CmsChip::runGroup(uint8_t g, uint64_t until) {
  const unsigned first = 3u * g;
  uint64_t& noiseNext = next_[kSlotNoise + g];
  for (;;) {
    // The earliest counter, without branches: which one it is is anyone's guess.
    uint64_t t = next_[first];
    unsigned slot = first;
    for (unsigned i = first + 1; i < first + 3; ++i) {
      const bool earlier = next_[i] < t;
      t = earlier ? next_[i] : t;
      slot = earlier ? i : slot;
    }
    if (noiseNext < t && noiseNext < until) {
      // Noise shifts up to the next counter, a batch at a time.
      if (edgeCount_ + CmsNoise::kBatch > kMaxEdges) return false;
      const uint64_t period = noisePeriod(g);
      const uint64_t limit = std::min(t, until);
      const uint64_t due = (limit - noiseNext + period - 1) / period;
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(due, CmsNoise::kBatch));
      shiftNoise(g, n, noiseNext, period);
      noiseNext += n * period;
      continue;
    }
    if (t >= until) return true;
    if (edgeCount_ + 2 > kMaxEdges) return false;  // the counter's edge and a noise flip
    now_ = t;
    boundary(static_cast<uint8_t>(slot), t);
    emit(t);
  }
}

void CmsChip::boundary(uint8_t c, uint64_t t) {
  Tone& tone = tones_[c];
  tone.high = !tone.high;
  if (tone.octaveWaits) {
    tone.octave = tone.nextOctave;
    tone.octaveWaits = false;
  }
  if (tone.nDelay != 0 && --tone.nDelay == 0) tone.n = tone.nextN;
  tone.half = halfPeriod(tone);
  next_[c] = t + tone.half;
  relevel(c);
  for (uint8_t g = 0; g < 2; ++g) {
    if (c == kNoiseClockChannel[g] && noiseRate_[g] == 3) shiftNoise(g, 1, t, 0);
    CmsEnvelope& env = envelopes_[g];
    if (c == kEnvelopeClockChannel[g] && env.enabled() && !env.external()) {
      env.step();
      rescale(kEnvelopeChannel[g]);
    }
  }
}

void CmsChip::shiftNoise(uint8_t g, uint32_t count, uint64_t t, uint64_t period) {
  CmsNoise& noise = noise_[g];
  const bool before = noise.out;
  const uint32_t bits = noise.shift(count);
  // Nothing else in this half of the chip moves during the batch, so the
  // output flips between two levels with the noise bit: find both.
  float l0 = 0, l1 = 0, r0 = 0, r1 = 0;
  for (uint8_t c = static_cast<uint8_t>(g * 3); c < g * 3 + 3; ++c) {
    if (!((noiseEnable_ >> c) & 1)) continue;
    const unsigned index = gateIndex(c) & ~1u;
    l0 += kGate[index] * scaleL_[c] - levelL_[c];
    l1 += kGate[index | 1] * scaleL_[c] - levelL_[c];
    r0 += kGate[index] * scaleR_[c] - levelR_[c];
    r1 += kGate[index | 1] * scaleR_[c] - levelR_[c];
    levelL_[c] = kGate[index | (bits & 1)] * scaleL_[c];
    levelR_[c] = kGate[index | (bits & 1)] * scaleR_[c];
  }
  noise.out = (bits & 1) != 0;
  // l0, l1 are the moves from the level before the batch; between the two
  // levels a flip moves by their difference.
  const float stepL = l1 - l0;
  const float stepR = r1 - r0;
  if (stepL == 0.0f && stepR == 0.0f) return;
  // Bit j of `changed` is set when the new bit j differs from the one
  // before it in time (bit j + 1, or the old output for the first).
  const uint32_t changed = (bits ^ ((bits >> 1) | (before ? 1u << (count - 1) : 0u))) & ((1u << count) - 1);
  for (uint32_t left = changed; left != 0;) {
    const auto j = static_cast<uint32_t>(31 - __builtin_clz(left));
    left &= ~(1u << j);
    const bool up = ((bits >> j) & 1) != 0;
    edges_[edgeCount_++] = {t + (count - 1 - j) * period, up ? stepL : -stepL, up ? stepR : -stepR};
  }
}

void CmsChip::rescale(uint8_t c) {
  float l = 0;
  float r = 0;
  if (soundOn_) {
    const uint8_t a = amplitude_[c];
    const CmsEnvelope* env = nullptr;
    for (uint8_t g = 0; g < 2; ++g)
      if (c == kEnvelopeChannel[g] && envelopes_[g].enabled()) env = &envelopes_[g];
    if (env) {
      // Under an envelope the amplitude loses its lowest bit.
      l = static_cast<float>((a & 0x0E) * env->left()) / 16.0f;
      r = static_cast<float>(((a >> 4) & 0x0E) * env->right()) / 16.0f;
    } else {
      l = static_cast<float>(a & 0x0F);
      r = static_cast<float>(a >> 4);
    }
  }
  scaleL_[c] = l;
  scaleR_[c] = r;
  relevel(c);
}

unsigned CmsChip::gateIndex(uint8_t c) const {
  return (((toneEnable_ >> c) & 1u) << 3) | (((noiseEnable_ >> c) & 1u) << 2) | (tones_[c].high ? 2u : 0u) |
         (noise_[c / 3].out ? 1u : 0u);
}

void CmsChip::relevel(uint8_t c) {
  const float gate = kGate[gateIndex(c)];
  const float l = gate * scaleL_[c];
  const float r = gate * scaleR_[c];
  pendingL_ += l - levelL_[c];
  pendingR_ += r - levelR_[c];
  levelL_[c] = l;
  levelR_[c] = r;
}

void CmsChip::emit(uint64_t t) {
  // Stored either way, kept only when the output moved.
  edges_[edgeCount_] = {t, pendingL_, pendingR_};
  edgeCount_ += (pendingL_ != 0.0f) | (pendingR_ != 0.0f);
  pendingL_ = 0;
  pendingR_ = 0;
}

void CmsChip::write(uint8_t reg, uint8_t value) {
  const uint64_t t = now_;
  // The address write: an envelope on the external clock steps whenever its
  // register is selected.
  if (reg == 0x18 || reg == 0x19) {
    const auto g = static_cast<uint8_t>(reg - 0x18);
    if (envelopes_[g].enabled() && envelopes_[g].external()) {
      envelopes_[g].step();
      rescale(kEnvelopeChannel[g]);
    }
  }
  if (reg < 0x06) {
    amplitude_[reg] = value;
    rescale(reg);
  } else if (reg >= 0x08 && reg < 0x0E) {
    Tone& tone = tones_[reg - 0x08];
    tone.nextN = value;
    // After an octave write, n loads one half cycle later than the octave.
    tone.nDelay = tone.octaveWaits ? 2 : 1;
  } else if (reg >= 0x10 && reg < 0x13) {
    const auto pair = static_cast<uint8_t>((reg - 0x10) * 2);
    tones_[pair].nextOctave = value & 7;
    tones_[pair + 1].nextOctave = (value >> 4) & 7;
    tones_[pair].octaveWaits = true;
    tones_[pair + 1].octaveWaits = true;
  } else if (reg == 0x14 || reg == 0x15) {
    (reg == 0x14 ? toneEnable_ : noiseEnable_) = value & 0x3F;
    for (uint8_t c = 0; c < kCmsChannels; ++c) relevel(c);
    for (uint8_t g = 0; g < 2; ++g) scheduleNoise(g, t);
  } else if (reg == 0x16) {
    // A new rate on its own clock keeps a shift that is already due.
    for (uint8_t g = 0; g < 2; ++g) {
      noiseRate_[g] = (value >> (4 * g)) & 3;
      scheduleNoise(g, t);
    }
  } else if (reg == 0x18 || reg == 0x19) {
    const auto g = static_cast<uint8_t>(reg - 0x18);
    envelopes_[g].write(value);
    rescale(kEnvelopeChannel[g]);
  } else if (reg == 0x1C) {
    soundOn_ = (value & 0x01) != 0;
    const bool sync = (value & 0x02) != 0;
    if (sync) {
      // Counters held at zero, outputs low.
      for (uint8_t c = 0; c < kCmsChannels; ++c) {
        tones_[c].high = false;
        next_[c] = kCmsNever;
      }
    } else if (sync_) {
      // Released: every channel starts high at once, in phase, with the
      // values written meanwhile.
      for (uint8_t c = 0; c < kCmsChannels; ++c) {
        Tone& tone = tones_[c];
        if (tone.octaveWaits) tone.octave = tone.nextOctave;
        if (tone.nDelay != 0) tone.n = tone.nextN;
        tone.octaveWaits = false;
        tone.nDelay = 0;
        tone.high = true;
        tone.half = halfPeriod(tone);
        next_[c] = t + tone.half;
      }
    }
    sync_ = sync;
    for (uint8_t c = 0; c < kCmsChannels; ++c) rescale(c);
    for (uint8_t g = 0; g < 2; ++g) scheduleNoise(g, t);
  }
  emit(t);
}

}  // namespace platform
