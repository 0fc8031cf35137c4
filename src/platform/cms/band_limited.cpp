#include "platform/cms/band_limited.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

namespace {

// The impulse: a sinc cut at 0.45 of the sample rate under a Kaiser
// window. Its stop band, from about 0.66 of the rate on, is some 100 dB
// down: it has to be, because the integration lifts whatever folds back
// to a low frequency far above the step's own fall of 6 dB an octave.
constexpr double kCutoff = 0.45;
constexpr double kBeta = 10.0;

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

struct Kernel {
  // Row p holds the impulse for a step p / kPhases of a sample after the
  // first tap's sample; slope[p] leads to row p + 1.
  float base[BandLimitedBuffer::kPhases + 1][BandLimitedBuffer::kWidth];
  float slope[BandLimitedBuffer::kPhases][BandLimitedBuffer::kWidth];
  float peak;
};

Kernel makeKernel() {
  constexpr uint32_t w = BandLimitedBuffer::kWidth;
  constexpr uint32_t phases = BandLimitedBuffer::kPhases;
  Kernel k{};
  const double half = w / 2.0;
  double peak = 0;
  for (uint32_t p = 0; p <= phases; ++p) {
    double row[w];
    double sum = 0;
    for (uint32_t j = 0; j < w; ++j) {
      const double x = j - static_cast<double>(p) / phases - BandLimitedBuffer::delay();
      const double r = x / half;
      const double window = std::abs(r) >= 1 ? 0 : besselI0(kBeta * std::sqrt(1 - r * r)) / besselI0(kBeta);
      const double a = 2 * kCutoff * x * std::numbers::pi;
      const double sinc = x == 0 ? 1 : std::sin(a) / a;
      row[j] = 2 * kCutoff * sinc * window;
      sum += row[j];
    }
    // Each impulse adds exactly one step once integrated. The ringing's
    // worst case bounds the output: the sum of the taps' magnitudes.
    double magnitude = 0;
    for (uint32_t j = 0; j < w; ++j) {
      k.base[p][j] = static_cast<float>(row[j] / sum);
      magnitude += std::abs(row[j] / sum);
    }
    peak = std::max(peak, magnitude);
  }
  for (uint32_t p = 0; p < phases; ++p)
    for (uint32_t j = 0; j < w; ++j) k.slope[p][j] = k.base[p + 1][j] - k.base[p][j];
  k.peak = static_cast<float>(peak);
  return k;
}

const Kernel& kernel() {
  static const Kernel k = makeKernel();
  return k;
}

}  // namespace

BandLimitedBuffer::BandLimitedBuffer(uint32_t sampleRate, Synthesis synthesis)
    : synthesis_(synthesis),
      leak_(static_cast<float>(1.0 - 2 * std::numbers::pi * kDcCornerHz / std::max<uint32_t>(sampleRate, 1000))) {
  (void)kernel();  // built here, never on the render path
}

float BandLimitedBuffer::peakFactor() { return kernel().peak; }

void BandLimitedBuffer::add(double pos, float left, float right) {
  pos = std::clamp(pos, 0.0, static_cast<double>(kBlock) - 1e-9);
  const auto whole = static_cast<uint32_t>(pos);
  if (synthesis_ == Synthesis::PointSampled) {
    const uint32_t at = whole + (pos > whole ? 1 : 0) + static_cast<uint32_t>(delay());
    left_[at] += left;
    right_[at] += right;
    dirty_ = std::max(dirty_, at + 1);
    return;
  }
  const double phase = (pos - whole) * kPhases;
  const auto row = static_cast<uint32_t>(phase);
  const auto frac = static_cast<float>(phase - row);
  const Kernel& k = kernel();
  const float* __restrict base = k.base[row];
  const float* __restrict slope = k.slope[row];
  float tap[kWidth];
  for (uint32_t j = 0; j < kWidth; ++j) tap[j] = base[j] + frac * slope[j];
  float* __restrict l = left_.data() + whole;
  float* __restrict r = right_.data() + whole;
  for (uint32_t j = 0; j < kWidth; ++j) l[j] += left * tap[j];
  for (uint32_t j = 0; j < kWidth; ++j) r[j] += right * tap[j];
  dirty_ = std::max(dirty_, whole + kWidth);
}

void BandLimitedBuffer::read(uint32_t frames, float* out, float gain) {
  frames = std::min(frames, kBlock);
  float l = sumL_;
  float r = sumR_;
  const float leak = leak_;
  if (dirty_ == 0 && l == 0.0f && r == 0.0f) {
    std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  const uint32_t live = std::min(frames, dirty_);
  for (uint32_t i = 0; i < live; ++i) {
    l = l * leak + left_[i];
    r = r * leak + right_[i];
    out[2 * i] = l * gain;
    out[2 * i + 1] = r * gain;
  }
  for (uint32_t i = live; i < frames; ++i) {
    l *= leak;
    r *= leak;
    out[2 * i] = l * gain;
    out[2 * i + 1] = r * gain;
  }
  // What lies beyond the samples read moves to the front.
  if (dirty_ > frames) {
    const uint32_t tail = dirty_ - frames;
    std::memmove(left_.data(), left_.data() + frames, tail * sizeof(float));
    std::memmove(right_.data(), right_.data() + frames, tail * sizeof(float));
    std::fill(left_.begin() + tail, left_.begin() + dirty_, 0.0f);
    std::fill(right_.begin() + tail, right_.begin() + dirty_, 0.0f);
    dirty_ = tail;
  } else {
    std::fill(left_.begin(), left_.begin() + dirty_, 0.0f);
    std::fill(right_.begin(), right_.begin() + dirty_, 0.0f);
    dirty_ = 0;
  }
  // Far below what any output format resolves: rest, and stay clear of
  // denormal numbers.
  if (std::abs(l) < 1e-6f) l = 0;
  if (std::abs(r) < 1e-6f) r = 0;
  sumL_ = l;
  sumR_ = r;
}

bool BandLimitedBuffer::settled() const { return dirty_ == 0 && sumL_ == 0.0f && sumR_ == 0.0f; }

}  // namespace platform
