#pragma once
// Renders the card into memory and measures what came out: frequency by
// zero crossings, spectra by a windowed FFT.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/cms/card.h"

namespace cms_test {

struct Capture final : platform::StereoSink {
  void take(const float* interleaved, uint32_t frames) override {
    for (uint32_t i = 0; i < frames; ++i) {
      left.push_back(interleaved[2 * i]);
      right.push_back(interleaved[2 * i + 1]);
    }
  }
  void clear() {
    left.clear();
    right.clear();
  }
  std::vector<float> left;
  std::vector<float> right;
};

struct Reg {
  uint8_t chip;
  uint8_t reg;
  uint8_t value;
};

// A card with sound on, the writes given, and `settle` samples run and
// thrown away (the output's DC has died away by then).
struct CardRig {
  explicit CardRig(uint32_t rate = 48000, platform::Synthesis synthesis = platform::Synthesis::BandLimited)
      : card(rate, synthesis) {
    card.setSink(&out);
    for (uint8_t chip = 0; chip < 2; ++chip) card.write(chip, 0x1C, 0x01);
  }
  void write(std::initializer_list<Reg> regs) {
    for (const Reg& r : regs) card.write(r.chip, r.reg, r.value);
  }
  void run(uint32_t frames) { card.advance(frames); }
  void settle(uint32_t frames) {
    run(frames);
    out.clear();
  }
  platform::CmsCard card;
  Capture out;
};

// Every voice of both chips at full amplitude, held low and then let go
// together, in phase (the loudest the card can be), and a second of it.
inline void TwelveVoicesRiseTogether(CardRig& rig) {
  for (uint8_t chip = 0; chip < 2; ++chip) {
    rig.write({{chip, 0x1C, 0x03}});
    for (uint8_t c = 0; c < 6; ++c) rig.write({{chip, c, 0xFF}, {chip, static_cast<uint8_t>(0x08 + c), 0}});
    rig.write({{chip, 0x14, 0x3F}});
  }
  rig.run(4800);
  for (uint8_t chip = 0; chip < 2; ++chip) rig.write({{chip, 0x1C, 0x01}});
  rig.run(48000);
}

// Rising zero crossings, interpolated between samples: the frequency of a
// periodic signal without DC.
inline double MeasuredFrequency(const std::vector<float>& s, uint32_t rate) {
  double first = -1;
  double last = -1;
  int count = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2) return 0;
  return (count - 1) / (last - first) * rate;
}

inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> w(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

// Magnitudes of the first n (a power of two) samples under a
// Blackman-Harris window, bins 0..n/2.
inline std::vector<double> Spectrum(const std::vector<float>& s, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    a[i] = s[i] * w;
  }
  Fft(a);
  std::vector<double> m(n / 2 + 1);
  for (size_t i = 0; i < m.size(); ++i) m[i] = std::abs(a[i]);
  return m;
}

// The strongest component that is not a harmonic of f0 (nor DC), in dB
// against the fundamental.
inline double AliasLevelDb(const std::vector<float>& s, uint32_t rate, double f0, size_t n = 65536) {
  const auto m = Spectrum(s, n);
  const double binHz = static_cast<double>(rate) / static_cast<double>(n);
  const auto bin = [&](double f) { return static_cast<long>(std::lround(f / binHz)); };
  constexpr long kGuard = 6;  // the window's main lobe and then some
  double fundamental = 0;
  for (long b = bin(f0) - kGuard; b <= bin(f0) + kGuard; ++b) fundamental = std::max(fundamental, m[static_cast<size_t>(b)]);
  double worst = 0;
  for (long b = kGuard; b < static_cast<long>(m.size()); ++b) {
    const double f = static_cast<double>(b) * binHz;
    const double k = std::round(f / f0);
    if (k >= 1 && std::abs(static_cast<double>(b - bin(k * f0))) <= kGuard) continue;
    worst = std::max(worst, m[static_cast<size_t>(b)]);
  }
  return 20 * std::log10(std::max(worst, 1e-300) / fundamental);
}

inline float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float x : s) p = std::max(p, std::abs(x));
  return p;
}

inline double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float x : s) sum += static_cast<double>(x) * x;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

}  // namespace cms_test
