#include "platform/cms/chip.h"

#include <algorithm>

namespace platform {

namespace {

// Each envelope shapes CmsChip::kEnvelopeChannel; on its internal clock it
// steps at the half-cycle ends of the channel before (1, 4), and noise rate
// 3 shifts at those of the first channel of each half (0, 3).
constexpr auto& kEnvelopeChannel = CmsChip::kEnvelopeChannel;
constexpr uint8_t kOwnClockRates = 3;  // rates 0-2 shift on the chip's clock / 256, / 512, / 1024

// A channel's gate by tone enable, noise enable, tone bit and noise bit
// (in that order, as the bits of the index): neither enabled passes the
// amplitude itself, a constant level; both give nothing while the tone is
// low and full or half level by the noise bit.
constexpr float kGate[16] = {
    1, 1, 1,    1,  // neither
    0, 1, 0,    1,  // noise only: the noise bit
    0, 0, 1,    1,  // tone only: the tone bit
    0, 0, 0.5f, 1,  // both
};

constexpr uint8_t noiseShiftBits(uint8_t rate) { return static_cast<uint8_t>(8 + rate); }

// floor(x / (511 - n)) = x * kMagic[n] >> 40 for x < 2^31: the rounded-up
// reciprocal overshoots by less than 2^-40, which x turns into less than
// the 1 / 511 that a quotient's fraction stays away from the next whole.
constexpr std::array<uint64_t, 256> kMagic = [] {
  std::array<uint64_t, 256> magic{};
  for (uint32_t n = 0; n < 256; ++n) magic[n] = (uint64_t{1} << 40) / (511 - n) + 1;
  return magic;
}();

}  // namespace

// A stretch of one half of the chip in which every tone counter runs at
// a fixed half period after its first end (where new values may load),
// the noise shifts on a fixed grid and the envelope steps on one: each
// kind of event can then be rendered on its own. Events at one instant add
// up whatever their order, as long as each kind sees the others in a fixed
// way: a tone edge sees the noise and envelope from before the instant, a
// noise flip the tones after it and the envelope before, an envelope step
// both after it.
struct CmsChip::Stretch {
  // Events at `first`, `second`, then every `half` clock cycles, `count`
  // of them in the stretch.
  struct Grid {
    uint64_t first = kCmsNever;
    uint64_t second = kCmsNever;
    uint32_t count = 0;
    uint32_t half = 0;  // divisor << shift
    uint8_t shift = 0;
    uint64_t magic = (uint64_t{1} << 40) + 1;  // floor(x / divisor) = x * magic >> 40 (divisor 1 by default)
    bool high = false;                         // a tone's bit before the stretch

    void setClock(uint64_t next, uint8_t bits) {
      first = next;
      half = 1u << bits;
      shift = bits;
      second = next + half;
    }
    uint32_t quotient(uint64_t x) const { return static_cast<uint32_t>(((x >> shift) * magic) >> 40); }
    // Events before t, whatever the count.
    uint32_t before(uint64_t t) const { return t <= first ? 0 : t <= second ? 1 : quotient(t - 1 - second) + 2; }
    uint32_t countBefore(uint64_t t) const { return std::min(count, before(t)); }
    uint32_t countUpTo(uint64_t t) const {
      return t < first ? 0 : std::min(count, t < second ? 1 : quotient(t - second) + 2);
    }
    bool highAfter(uint64_t t) const { return high ^ ((countUpTo(t) & 1) != 0); }
    uint64_t at(uint32_t k) const { return k == 0 ? first : second + uint64_t{k - 1} * half; }
  };

  uint8_t group = 0;
  std::array<Grid, 3> tones{};
  Grid noise;  // heard on its own clock, or on tone 0's half-cycle ends
  bool heard = false;
  uint32_t steps = 0;  // of the envelope, at tone 1's first half-cycle ends

  // Filled as far as the stretch goes (not cleared: it runs for every stretch).
  // Bit j from the top of the stream: the noise output after j shifts.
  std::array<uint64_t, kMaxEdges / 64 + 2> bits;
  std::array<uint32_t, kMaxEdges> flips;  // the shifts (1-based) that changed it
  uint32_t flipCount = 0;
  std::array<float, kMaxEdges + 1> envelopeL;  // the envelope channel's scale after i steps
  std::array<float, kMaxEdges + 1> envelopeR;

  unsigned bit(uint32_t j) const { return static_cast<unsigned>(bits[j >> 6] >> (63 - (j & 63))) & 1; }
};

void CmsChip::Tone::loadWaiting() {
  if (octaveWaits) {
    octave = nextOctave;
    octaveWaits = false;
  }
  if (nDelay != 0 && --nDelay == 0) n = nextN;
}

CmsChip::CmsChip() {
  for (uint8_t c = 0; c < kCmsChannels; ++c) {
    tones_[c].half = halfPeriod(tones_[c]);
    next_[c] = tones_[c].half;
  }
  for (uint8_t g = 0; g < 2; ++g) noiseDue_[g] = uint64_t{1} << noiseShiftBits(noiseRate_[g]);
}

uint32_t CmsChip::halfPeriod(const Tone& tone) const {
  return static_cast<uint32_t>(511 - tone.n) << (8 - tone.octave);
}

// ---- running ----

bool CmsChip::run(uint64_t until) {
  for (uint8_t g = 0; g < 2; ++g)
    if (!runGroup(g, until)) return false;
  if (until > now_) now_ = until;
  return true;
}

bool CmsChip::runGroup(uint8_t g, uint64_t until) {
  while (renderStretch(g, until) < until)
    if (edgeCount_ + kStretchRoom > kMaxEdges) return false;
  return true;
}

uint64_t CmsChip::renderStretch(uint8_t g, uint64_t until) {
  Stretch s;
  s.group = g;
  const unsigned c0 = 3u * g;
  uint64_t end = until;
  for (unsigned k = 0; k < 3; ++k) {
    const Tone& tone = tones_[c0 + k];
    Stretch::Grid& grid = s.tones[k];
    grid.first = next_[c0 + k];
    grid.high = tone.high;
    // What runs after the first end, where waiting values load.
    Tone after = tone;
    after.loadWaiting();
    grid.half = halfPeriod(after);
    grid.shift = static_cast<uint8_t>(8 - after.octave);
    grid.magic = kMagic[after.n];
    if (grid.first == kCmsNever) continue;
    grid.second = grid.first + grid.half;
    // n written after the octave loads at the second end: the stretch stops there.
    if (after.nDelay != 0) end = std::min(end, grid.second + 1);
  }
  s.heard = heard(g);
  const bool ownClock = noiseRate_[g] < kOwnClockRates;
  if (!ownClock) {
    s.noise = s.tones[0];
  } else if (s.heard) {
    s.noise.setClock(noiseDue_[g], noiseShiftBits(noiseRate_[g]));
  }
  const bool stepping = envelopes_[g].enabled() && !envelopes_[g].external();

  uint64_t start = s.noise.first;
  for (const auto& tone : s.tones) start = std::min(start, tone.first);
  if (start >= end) return until;
  // Shortened while its edges could overflow the list or its length the
  // counters' division.
  if (edgeCount_ + kStretchRoom > kMaxEdges) return start;
  const uint32_t room = kMaxEdges - edgeCount_ - 1;
  const auto need = [&](uint64_t e) {
    return uint64_t{s.tones[0].before(e)} + s.tones[1].before(e) + s.tones[2].before(e) + s.noise.before(e);
  };
  while (end - start > (uint64_t{1} << 30) || need(end) > room) end = start + (end - start) / 2;
  for (auto& tone : s.tones) tone.count = tone.before(end);
  s.noise.count = s.noise.before(end);

  // The noise bits as a stream from the output before the stretch on, and
  // which shifts flipped the output.
  CmsNoise& noise = noise_[g];
  uint64_t word = noise.out ? 1 : 0;
  uint32_t filled = 1, words = 0;
  for (uint32_t j = 0; j < s.noise.count; j += CmsNoise::kBatch) {
    const uint32_t n = std::min(CmsNoise::kBatch, s.noise.count - j);
    const uint64_t before = noise.out ? 1 : 0;
    const uint64_t fresh = noise.shift(n);
    if (filled + n < 64) {
      word = (word << n) | fresh;
      filled += n;
    } else {
      const uint32_t fits = 64 - filled;
      s.bits[words++] = (word << fits) | (fresh >> (n - fits));  // filled < 64, so fits >= 1
      word = fresh & ((uint64_t{1} << (n - fits)) - 1);
      filled = n - fits;
    }
    if (!s.heard) continue;
    // Bit i of `changed` is set when new bit i differs from the one before it in time.
    for (uint64_t changed = (fresh ^ ((fresh >> 1) | (before << (n - 1)))) & ((uint64_t{1} << n) - 1); changed != 0;) {
      const auto i = static_cast<uint32_t>(63 - __builtin_clzll(changed));
      changed &= ~(uint64_t{1} << i);
      s.flips[s.flipCount++] = j + n - i;
    }
  }
  s.bits[words] = filled == 0 ? 0 : word << (64 - filled);

  // The envelope's steps, until it turns to the external clock at a ramp's end.
  const uint8_t shaped = kEnvelopeChannel[g];
  s.envelopeL[0] = scaleL_[shaped];
  s.envelopeR[0] = scaleR_[shaped];
  if (stepping && s.tones[1].count != 0) {
    std::array<uint8_t, kMaxEdges> left, right;
    s.steps = envelopes_[g].run(s.tones[1].count, left.data(), right.data());
    const uint8_t a = amplitude_[shaped];
    // Under an envelope the amplitude loses its lowest bit.
    const float byLeft = soundOn_ ? static_cast<float>(a & 0x0E) / 16.0f : 0.0f;
    const float byRight = soundOn_ ? static_cast<float>((a >> 4) & 0x0E) / 16.0f : 0.0f;
    for (uint32_t i = 0; i < s.steps; ++i) {
      s.envelopeL[i + 1] = byLeft * left[i];
      s.envelopeR[i + 1] = byRight * right[i];
    }
  }

  if (soundOn_) emitStretch(s);
  finishStretch(s);
  return end;
}

void CmsChip::emitStretch(const Stretch& s) {
  const unsigned c0 = 3u * s.group;
  const uint8_t shaped = kEnvelopeChannel[s.group];
  const auto gateOf = [&](unsigned c) {
    return &kGate[(((toneEnable_ >> c) & 1u) << 3) | (((noiseEnable_ >> c) & 1u) << 2)];  // [tone bit * 2 + noise bit]
  };
  const float* shapedGate = gateOf(shaped);
  uint32_t n = edgeCount_;  // every edge is stored; those of no height cost nothing but room

  // Each counter's half-cycle ends; the envelope steps with tone 1's.
  for (unsigned k = 0; k < 3; ++k) {
    const Stretch::Grid& tone = s.tones[k];
    const unsigned c = c0 + k;
    const float* gate = gateOf(c);
    const float rise[2] = {gate[2] - gate[0], gate[3] - gate[1]};
    const bool shapes = c == shaped && s.steps != 0;
    const bool listens = rise[0] != rise[1];  // the noise bit matters
    const uint32_t steps = k == 1 ? s.steps : 0;
    const bool sounds = (rise[0] != 0 || rise[1] != 0) && (shapes || scaleL_[c] != 0 || scaleR_[c] != 0);
    if (!sounds && steps == 0) continue;
    float l = sounds ? scaleL_[c] : 0.0f, r = sounds ? scaleR_[c] : 0.0f;
    float sign = tone.high ? -1.0f : 1.0f;  // the first end falls if the tone is high
    uint64_t t = tone.first, gap = tone.second - tone.first;
    const uint32_t count = sounds ? tone.count : steps;
    for (uint32_t i = 0; i < count; ++i, t += gap, gap = tone.half, sign = -sign) {
      if (shapes) {
        const uint32_t step = std::min(s.steps, s.tones[1].before(t));
        l = s.envelopeL[step];
        r = s.envelopeR[step];
      }
      const float d = sign * (listens ? rise[s.bit(s.noise.countBefore(t))] : rise[0]);
      float dl = d * l, dr = d * r;
      if (i < steps) {  // an envelope step, through its channel's gate after the instant
        const unsigned index = (s.tones[2].highAfter(t) ? 2u : 0u) | s.bit(s.noise.countUpTo(t));
        dl += shapedGate[index] * (s.envelopeL[i + 1] - s.envelopeL[i]);
        dr += shapedGate[index] * (s.envelopeR[i + 1] - s.envelopeR[i]);
      }
      edges_[n++] = {t, dl, dr};
    }
  }

  // The noise flips, through every channel that hears the noise: by the
  // tone bit, the move of a flip to 1 there.
  if (s.heard && s.flipCount != 0) {
    float moveL[3][2], moveR[3][2];
    bool fixedListens[3];  // at a fixed scale; the envelope's channel follows
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned c = c0 + k;
      const float* gate = gateOf(c);
      fixedListens[k] = ((noiseEnable_ >> c) & 1) != 0 && !(c == shaped && s.steps != 0);
      for (unsigned tone = 0; tone < 2; ++tone) {
        const float d = gate[2 * tone + 1] - gate[2 * tone];
        moveL[k][tone] = d * scaleL_[c];
        moveR[k][tone] = d * scaleR_[c];
      }
    }
    const bool shapedListens = ((noiseEnable_ >> shaped) & 1) != 0 && s.steps != 0;
    bool moves = shapedListens;
    for (unsigned k = 0; k < 3; ++k)
      moves =
          moves || (fixedListens[k] && (moveL[k][0] != 0 || moveL[k][1] != 0 || moveR[k][0] != 0 || moveR[k][1] != 0));
    for (uint32_t f = 0; moves && f < s.flipCount; ++f) {
      const uint32_t j = s.flips[f];
      const uint64_t t = s.noise.at(j - 1);
      float dl = 0, dr = 0;
      for (unsigned k = 0; k < 3; ++k) {
        if (!fixedListens[k]) continue;
        const unsigned tone = s.tones[k].highAfter(t) ? 1 : 0;
        dl += moveL[k][tone];
        dr += moveR[k][tone];
      }
      if (shapedListens) {  // its scale moves with the envelope
        const unsigned tone = s.tones[2].highAfter(t) ? 2 : 0;
        const uint32_t step = std::min(s.steps, s.tones[1].before(t));
        const float d = shapedGate[tone | 1] - shapedGate[tone];
        dl += d * s.envelopeL[step];
        dr += d * s.envelopeR[step];
      }
      const float sign = s.bit(j) ? 1.0f : -1.0f;
      edges_[n++] = {t, sign * dl, sign * dr};
    }
  }
  edgeCount_ = n;
}

void CmsChip::finishStretch(const Stretch& s) {
  const unsigned c0 = 3u * s.group;
  for (unsigned k = 0; k < 3; ++k) {
    const Stretch::Grid& grid = s.tones[k];
    if (grid.count == 0) continue;
    Tone& tone = tones_[c0 + k];
    tone.high = grid.high ^ ((grid.count & 1) != 0);
    for (uint32_t i = 0; i < std::min(grid.count, 2u); ++i) tone.loadWaiting();
    tone.half = halfPeriod(tone);
    next_[c0 + k] = grid.at(grid.count - 1) + tone.half;
  }
  if (noiseRate_[s.group] < kOwnClockRates && s.heard) noiseDue_[s.group] += uint64_t{s.noise.count} << s.noise.shift;
  const uint8_t shaped = kEnvelopeChannel[s.group];
  scaleL_[shaped] = s.envelopeL[s.steps];
  scaleR_[shaped] = s.envelopeR[s.steps];
  for (unsigned c = c0; c < c0 + 3; ++c) {
    const float gate = kGate[gateIndex(static_cast<uint8_t>(c))];
    levelL_[c] = gate * scaleL_[c];
    levelR_[c] = gate * scaleR_[c];
  }
}

void CmsChip::catchUpNoise(uint8_t g, uint64_t t) {
  if (noiseRate_[g] >= kOwnClockRates || noiseDue_[g] >= t) return;
  const uint8_t bits = noiseShiftBits(noiseRate_[g]);
  const uint64_t missed = ((t - 1 - noiseDue_[g]) >> bits) + 1;
  noise_[g].advance(missed);
  noiseDue_[g] += missed << bits;
}

CmsNoise CmsChip::noise(uint8_t i) const {
  CmsNoise n = noise_[i];
  if (noiseRate_[i] < kOwnClockRates && noiseDue_[i] < now_)
    n.advance(((now_ - 1 - noiseDue_[i]) >> noiseShiftBits(noiseRate_[i])) + 1);
  return n;
}

// ---- levels ----

void CmsChip::scaleOf(uint8_t c, float& left, float& right) const {
  left = 0;
  right = 0;
  if (!soundOn_) return;
  const uint8_t a = amplitude_[c];
  const uint8_t g = c / 3;
  if (c == kEnvelopeChannel[g] && envelopes_[g].enabled()) {
    // Under an envelope the amplitude loses its lowest bit.
    left = static_cast<float>((a & 0x0E) * envelopes_[g].left()) / 16.0f;
    right = static_cast<float>(((a >> 4) & 0x0E) * envelopes_[g].right()) / 16.0f;
  } else {
    left = static_cast<float>(a & 0x0F);
    right = static_cast<float>(a >> 4);
  }
}

void CmsChip::rescale(uint8_t c) {
  scaleOf(c, scaleL_[c], scaleR_[c]);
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

// ---- registers ----

void CmsChip::write(uint8_t reg, uint8_t value) {
  // The address write: an envelope on the external clock steps whenever its
  // register is selected.
  if (reg == 0x18 || reg == 0x19) clockExternalEnvelope(static_cast<uint8_t>(reg - 0x18));
  if (reg < 0x06) {
    writeAmplitude(reg, value);
  } else if (reg >= 0x08 && reg < 0x0E) {
    writeToneNumber(static_cast<uint8_t>(reg - 0x08), value);
  } else if (reg >= 0x10 && reg < 0x13) {
    writeOctaves(static_cast<uint8_t>(reg - 0x10), value);
  } else if (reg == 0x14) {
    writeEnables(toneEnable_, value);
  } else if (reg == 0x15) {
    writeEnables(noiseEnable_, value);
  } else if (reg == 0x16) {
    writeNoiseRates(value);
  } else if (reg == 0x18 || reg == 0x19) {
    writeEnvelope(static_cast<uint8_t>(reg - 0x18), value);
  } else if (reg == 0x1C) {
    writeControl(value);
  }
  emit(now_);
}

void CmsChip::clockExternalEnvelope(uint8_t g) {
  if (!envelopes_[g].enabled() || !envelopes_[g].external()) return;
  envelopes_[g].step();
  rescale(kEnvelopeChannel[g]);
}

void CmsChip::writeAmplitude(uint8_t c, uint8_t value) {
  amplitude_[c] = value;
  rescale(c);
}

void CmsChip::writeToneNumber(uint8_t c, uint8_t value) {
  Tone& tone = tones_[c];
  tone.nextN = value;
  // After an octave write, n loads one half cycle later than the octave.
  tone.nDelay = tone.octaveWaits ? 2 : 1;
}

void CmsChip::writeOctaves(uint8_t pair, uint8_t value) {
  const auto c = static_cast<uint8_t>(2 * pair);
  tones_[c].nextOctave = value & 7;
  tones_[c + 1].nextOctave = (value >> 4) & 7;
  tones_[c].octaveWaits = true;
  tones_[c + 1].octaveWaits = true;
}

void CmsChip::writeEnables(uint8_t& enables, uint8_t value) {
  for (uint8_t g = 0; g < 2; ++g) catchUpNoise(g, now_);  // who hears the noise may change
  enables = value & 0x3F;
  for (uint8_t c = 0; c < kCmsChannels; ++c) relevel(c);
}

void CmsChip::writeNoiseRates(uint8_t value) {
  // A new rate on its own clock keeps a shift that is already due.
  for (uint8_t g = 0; g < 2; ++g) {
    catchUpNoise(g, now_);
    const auto rate = static_cast<uint8_t>((value >> (4 * g)) & 3);
    if (noiseRate_[g] >= kOwnClockRates && rate < kOwnClockRates)
      noiseDue_[g] = now_ + (uint64_t{1} << noiseShiftBits(rate));
    noiseRate_[g] = rate;
  }
}

void CmsChip::writeEnvelope(uint8_t g, uint8_t value) {
  envelopes_[g].write(value);
  rescale(kEnvelopeChannel[g]);
}

void CmsChip::writeControl(uint8_t value) {
  for (uint8_t g = 0; g < 2; ++g) catchUpNoise(g, now_);  // sound on or off changes who hears the noise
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
      next_[c] = now_ + tone.half;
    }
  }
  sync_ = sync;
  for (uint8_t c = 0; c < kCmsChannels; ++c) rescale(c);
}

}  // namespace platform
