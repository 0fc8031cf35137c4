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

// The frequency of a tone at (octave, n).
inline double ToneHz(int octave, int n) { return platform::kCmsClockHz * std::pow(2.0, octave) / (512.0 * (511 - n)); }

// Channel 0 of chip 0 as a full-scale tone.
inline void FullScaleTone(CardRig& rig, uint8_t octave, uint8_t n) {
  rig.write({{0, 0x00, 0xFF}, {0, 0x08, n}, {0, 0x10, octave}, {0, 0x14, 0x01}});
}

// That tone after its values have loaded and the DC has died away:
// `frames` samples of its left side.
inline std::vector<float> RenderTone(uint32_t rate, uint8_t octave, uint8_t n, uint32_t frames,
                                     platform::Synthesis synthesis = platform::Synthesis::BandLimited) {
  CardRig rig(rate, synthesis);
  FullScaleTone(rig, octave, n);
  rig.settle(rate / 2);
  rig.run(frames);
  return rig.out.left;
}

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

// The window's weight at sample i of n: four cosine terms, from one cosine.
inline double BlackmanHarris(size_t i, size_t n) {
  const double c = std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
  return 0.35875 - 0.48829 * c + 0.14128 * (2 * c * c - 1) - 0.01168 * (4 * c * c - 3) * c;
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
    const double w = BlackmanHarris(i, n);
    a[i] = s[i] * w;
  }
  Fft(a);
  std::vector<double> m(n / 2 + 1);
  for (size_t i = 0; i < m.size(); ++i) m[i] = std::abs(a[i]);
  return m;
}

// The strongest component in `low`..`high` Hz (the audible band unless
// given) that is not a harmonic of f0, in dB against the fundamental.
inline double AliasLevelDb(const std::vector<float>& s, uint32_t rate, double f0, size_t n = 65536, double low = 20,
                           double high = 20000) {
  const auto m = Spectrum(s, n);
  const double binHz = static_cast<double>(rate) / static_cast<double>(n);
  const auto bin = [&](double f) { return static_cast<long>(std::lround(f / binHz)); };
  constexpr long kGuard = 6;  // the window's main lobe and then some
  double fundamental = 0;
  for (long b = bin(f0) - kGuard; b <= bin(f0) + kGuard; ++b)
    fundamental = std::max(fundamental, m[static_cast<size_t>(b)]);
  double worst = 0;
  const long last = std::min(bin(high), static_cast<long>(m.size()) - 1);
  for (long b = std::max(bin(low), kGuard); b <= last; ++b) {
    const double f = static_cast<double>(b) * binHz;
    const double k = std::round(f / f0);
    if (k >= 1 && std::abs(static_cast<double>(b - bin(k * f0))) <= kGuard) continue;
    worst = std::max(worst, m[static_cast<size_t>(b)]);
  }
  return 20 * std::log10(std::max(worst, 1e-300) / fundamental);
}

// The amplitudes of the components at the given frequencies (Hz) in the
// first n samples, each from a Blackman-Harris windowed transform at
// exactly that frequency.
inline std::vector<double> AmplitudesAt(const std::vector<float>& s, uint32_t rate, const std::vector<double>& freqs,
                                        size_t n = 65536) {
  std::vector<double> windowed(n);
  double weights = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = BlackmanHarris(i, n);
    windowed[i] = s[i] * w;
    weights += w;
  }
  std::vector<double> out;
  for (const double f : freqs) {
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * f / rate);
    std::complex<double> phase = 1, sum = 0;
    for (size_t i = 0; i < n; ++i) {
      sum += windowed[i] * phase;
      phase *= turn;
      if ((i & 1023) == 1023) phase /= std::abs(phase);  // keep the turning phase on the unit circle
    }
    out.push_back(2 * std::abs(sum) / weights);
  }
  return out;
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
