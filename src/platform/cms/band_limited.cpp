#include "platform/cms/band_limited.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace platform {

namespace {

// The step: the integral of a sinc cut at 0.46 of the rate under a Kaiser
// window. A square wave's harmonics fall by only 6 dB an octave, so what
// lies above the rate less 20 kHz (it folds back into the audible band)
// must be stopped some 60 dB and more; between 18 kHz and there the
// kernel is free to fall. That band is narrow at 44.1 kHz (18 to 24.1
// kHz) and wants a 31-sample support; from 48 kHz on 23 samples do.
constexpr double kCutoff = 0.46;
constexpr double kBeta = 8.5;
constexpr double kPassHz = 18000;
constexpr double kAudibleHz = 20000;

double widthFor(uint32_t rate) {
  const double transition = (rate - kAudibleHz - kPassHz) / rate;
  return transition < 0.2 ? 31 : 23;
}

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 60 && term > sum * 1e-17; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The windowed sinc's integral from the start of its support, at
// multiples of 1 / kPhases of a sample: entry k is the step at
// -width / 2 + k / kPhases, rising from 0 to 1.
std::vector<double> stepResponse(double width) {
  constexpr uint32_t phases = BandLimitedBuffer::kPhases;
  constexpr int kSub = 4;  // Simpson intervals per entry
  const auto cells = static_cast<uint32_t>(std::lround(width * phases));
  const double h = 1.0 / (phases * kSub);
  const double i0Beta = besselI0(kBeta);
  const auto impulse = [&](double x) {
    const double r = 2 * x / width;
    if (std::abs(r) >= 1) return 0.0;
    const double window = besselI0(kBeta * std::sqrt(1 - r * r)) / i0Beta;
    const double a = 2 * kCutoff * std::numbers::pi * x;
    return (x == 0 ? 1 : std::sin(a) / a) * window;
  };
  std::vector<double> step(cells + 1, 0.0);
  for (uint32_t k = 0; k < cells; ++k) {
    const double x0 = -width / 2 + static_cast<double>(k) / phases;
    double sum = impulse(x0) + impulse(x0 + kSub * h);
    for (int i = 1; i < kSub; ++i) sum += (i % 2 ? 4 : 2) * impulse(x0 + i * h);
    step[k + 1] = step[k] + sum * h / 3;
  }
  for (double& s : step) s /= step.back();
  return step;
}

}  // namespace

BandLimitedBuffer::BandLimitedBuffer(uint32_t sampleRate, Synthesis synthesis) : synthesis_(synthesis) {
  const uint32_t rate = std::max<uint32_t>(sampleRate, 1000);
  const double leak = 1.0 - 2 * std::numbers::pi * kDcCornerHz / rate;
  for (uint32_t k = 0; k < power_.size(); ++k) power_[k] = static_cast<float>(std::pow(leak, k));

  // Built here, never on the render path. The step is centred kDelay
  // samples after the edge; row p holds, for an edge p / kPhases of a
  // sample after sample 0, the step's rise over each sample first + j.
  const double width = widthFor(rate);
  const std::vector<double> step = stepResponse(width);
  const auto stepAt = [&](double x) {  // x on the grid of 1 / kPhases
    const long k = std::lround((x + width / 2) * kPhases);
    return k <= 0 ? 0.0 : k >= static_cast<long>(step.size()) ? 1.0 : step[static_cast<size_t>(k)];
  };
  // Offsets o (from the edge's sample) whose difference is not 0 for some phase.
  constexpr uint32_t kSpan = kMaxTaps + 2;
  const auto difference = [&](uint32_t o, uint32_t p) {
    const double x = static_cast<double>(o) - kDelay - static_cast<double>(p) / kPhases;
    return stepAt(x) - stepAt(x - 1);
  };
  uint32_t lo = kSpan, hi = 0;
  for (uint32_t o = 0; o < kSpan; ++o)
    for (uint32_t p = 0; p <= kPhases; ++p)
      if (difference(o, p) != 0) {
        lo = std::min(lo, o);
        hi = std::max(hi, o + 1);
      }
  kernel_.first = lo;
  kernel_.taps = std::min(hi - lo, kMaxTaps);
  kernel_.padded = (kernel_.taps + 7) / 8 * 8;
  std::array<std::array<double, kMaxTaps>, kPhases + 1> rows{};
  for (uint32_t p = 0; p <= kPhases; ++p)
    for (uint32_t j = 0; j < kernel_.taps; ++j) rows[p][j] = difference(kernel_.first + j, p);
  for (uint32_t p = 0; p < kPhases; ++p)
    for (uint32_t j = 0; j < kernel_.taps; ++j) {
      kernel_.base[p][j] = static_cast<float>(rows[p][j]);
      kernel_.slope[p][j] = static_cast<float>(rows[p + 1][j] - rows[p][j]);
    }
}

namespace {

// Eight floats, in whatever vector registers the build has; moved to and
// from memory by copies (no alignment asked).
using Vec8 = float __attribute__((vector_size(32)));
#define LOAD8(v, p) std::memcpy(&(v), (p), sizeof(Vec8))
#define STORE8(p, v) std::memcpy((p), &(v), sizeof(Vec8))

}  // namespace

// The hot loops come in two builds on x86-64, one for processors with AVX
// and FMA and one for any, chosen when the program loads.
#if defined(__x86_64__)
#define VECTOR_CLONES __attribute__((target_clones("fma", "default")))
#else
#define VECTOR_CLONES
#endif

// The steps for kernels of `kPadded` differences, inlined where the
// vector units are chosen.
template <uint32_t kPadded>
[[gnu::always_inline]] inline uint32_t BandLimitedBuffer::addStepsOf(const Kernel& k, float* left, float* right,
                                                                     const CmsEdge* edges, uint32_t count,
                                                                     const EdgePlacement& at) {
  // Positions in fixed point, 40 bits below the sample: within a block the
  // error stays far under a nanosecond.
  constexpr int kFraction = 40;
  const double unit = std::ldexp(1.0, kFraction);
  const auto perCycle = static_cast<int64_t>(std::llround(at.perCycle * unit));
  const auto offset = static_cast<int64_t>(std::llround(at.offset * unit));
  const int64_t last = (int64_t{kBlock} << kFraction) - 1;
  const uint32_t first = k.first;
  uint32_t end = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t pos =
        std::clamp(static_cast<int64_t>(edges[i].clock - at.origin) * perCycle - offset, int64_t{0}, last);
    const auto whole = static_cast<uint32_t>(pos >> kFraction);
    const auto row = static_cast<uint32_t>(pos >> (kFraction - 6)) & (kPhases - 1);
    const float frac = static_cast<float>(static_cast<uint32_t>(pos >> (kFraction - 22)) & 0xFFFF) * (1.0f / 65536);
    const float* base = k.base[row].data();
    const float* slope = k.slope[row].data();
    float* l = left + whole + first;
    float* r = right + whole + first;
    const float dl = edges[i].left, dr = edges[i].right;
    if (dl == 0 && dr == 0) continue;  // a channel moving under silence
    for (uint32_t j = 0; j < kPadded; j += 8) {
      Vec8 tap, rise, sl, sr;
      LOAD8(tap, base + j);
      LOAD8(rise, slope + j);
      LOAD8(sl, l + j);
      LOAD8(sr, r + j);
      tap += frac * rise;
      sl += dl * tap;
      sr += dr * tap;
      STORE8(l + j, sl);
      STORE8(r + j, sr);
    }
    end = std::max(end, whole + first + kPadded);
  }
  return end;
}

VECTOR_CLONES uint32_t BandLimitedBuffer::addSteps(const Kernel& k, float* left, float* right, const CmsEdge* edges,
                                                   uint32_t count, const EdgePlacement& at) {
  return k.padded == 24 ? addStepsOf<24>(k, left, right, edges, count, at)
                        : addStepsOf<kMaxTaps>(k, left, right, edges, count, at);
}

void BandLimitedBuffer::add(const CmsEdge* edges, uint32_t count, const EdgePlacement& at) {
  float* left = diffL_.data() + kHistory;
  float* right = diffR_.data() + kHistory;
  if (synthesis_ == Synthesis::BandLimited) {
    dirty_ = std::max(dirty_, addSteps(kernel_, left, right, edges, count, at));
    return;
  }
  const auto delay = static_cast<uint32_t>(std::ceil(kDelay));
  for (uint32_t i = 0; i < count; ++i) {
    double pos = static_cast<double>(static_cast<int64_t>(edges[i].clock - at.origin)) * at.perCycle - at.offset;
    pos = std::clamp(pos, 0.0, static_cast<double>(kBlock) - 1e-9);
    const auto whole = static_cast<uint32_t>(pos);
    const uint32_t to = whole + (pos > whole ? 1 : 0) + delay;
    left[to] += edges[i].left;
    right[to] += edges[i].right;
    dirty_ = std::max(dirty_, to + 1);
  }
}

// y[i] = leak * y[i - 1] + d[i], eight at a time: y[i] = leak^8 * y[i - 8]
// + the sum over k < 8 of leak^k * d[i - k], so that no sample waits for
// the one before. `diff` and `sum` hold 8 samples of history before 0.
VECTOR_CLONES void BandLimitedBuffer::integrate(const float* diff, float* sum, uint32_t frames,
                                                const std::array<float, 9>& power) {
  uint32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    // In independent pairs, so that the adds do not queue one behind another.
    Vec8 d0, d1, d2, d3, d4, d5, d6, d7, before;
    LOAD8(d0, diff + i);
    LOAD8(d1, diff + i - 1);
    LOAD8(d2, diff + i - 2);
    LOAD8(d3, diff + i - 3);
    LOAD8(d4, diff + i - 4);
    LOAD8(d5, diff + i - 5);
    LOAD8(d6, diff + i - 6);
    LOAD8(d7, diff + i - 7);
    LOAD8(before, sum + i - 8);
    const Vec8 a = power[0] * d0 + power[1] * d1;
    const Vec8 b = power[2] * d2 + power[3] * d3;
    const Vec8 c = power[4] * d4 + power[5] * d5;
    const Vec8 e = power[6] * d6 + power[7] * d7;
    const Vec8 y = ((a + b) + (c + e)) + power[8] * before;
    STORE8(sum + i, y);
  }
  for (; i < frames; ++i) sum[i] = power[1] * *(sum + i - 1) + diff[i];
}

void BandLimitedBuffer::read(uint32_t frames, float* out, float gain) {
  frames = std::min(frames, kBlock);
  if (settled()) {
    std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  integrate(diffL_.data() + kHistory, sumL_.data() + kHistory, frames, power_);
  integrate(diffR_.data() + kHistory, sumR_.data() + kHistory, frames, power_);
  for (uint32_t i = 0; i < frames; ++i) {
    out[2 * i] = sumL_[kHistory + i] * gain;
    out[2 * i + 1] = sumR_[kHistory + i] * gain;
  }
  // What lies beyond the samples read moves to the front, after the last
  // kHistory samples read.
  const uint32_t left = dirty_ > frames ? dirty_ - frames : 0;
  const uint32_t used = kHistory + std::max(dirty_, frames);
  for (auto* diff : {&diffL_, &diffR_}) {
    std::memmove(diff->data(), diff->data() + frames, (kHistory + left) * sizeof(float));
    std::fill(diff->begin() + kHistory + left, diff->begin() + used, 0.0f);
  }
  for (auto* sum : {&sumL_, &sumR_}) std::memmove(sum->data(), sum->data() + frames, kHistory * sizeof(float));
  dirty_ = left;
  // Far below what any output format resolves: rest, and stay clear of
  // denormal numbers.
  if (dirty_ == 0) {
    bool quiet = true;
    for (uint32_t k = 0; k < kHistory; ++k) quiet = quiet && std::abs(sumL_[k]) < 1e-6f && std::abs(sumR_[k]) < 1e-6f;
    if (quiet)
      for (float* a : {diffL_.data(), diffR_.data(), sumL_.data(), sumR_.data()}) std::fill(a, a + kHistory, 0.0f);
  }
}

void BandLimitedBuffer::rest() {
  dirty_ = 0;
  diffL_.fill(0.0f);
  diffR_.fill(0.0f);
  sumL_.fill(0.0f);
  sumR_.fill(0.0f);
}

bool BandLimitedBuffer::settled() const {
  if (dirty_ != 0) return false;
  for (uint32_t k = 0; k < kHistory; ++k)
    if (sumL_[k] != 0.0f || sumR_[k] != 0.0f || diffL_[k] != 0.0f || diffR_[k] != 0.0f) return false;
  return true;
}

}  // namespace platform
