#pragma once
// Turns steps at arbitrary times into samples without aliasing. Each step
// adds a band-limited impulse (a windowed sinc, taken from a table of
// phases and interpolated between them) into a buffer of differences; a
// read integrates the buffer into samples. The integrator leaks a little,
// which removes DC as the card's output capacitor would. Cost scales with
// the number of steps: silence costs one multiply-add a sample and side.
#include <array>
#include <cstdint>

namespace platform {

enum class Synthesis {
  BandLimited,
  PointSampled,  // every step lands on the next whole sample (aliases; for comparison)
};

class BandLimitedBuffer {
 public:
  static constexpr uint32_t kWidth = 16;    // taps of one impulse
  static constexpr uint32_t kPhases = 64;   // table rows per sample, interpolated
  static constexpr uint32_t kBlock = 4096;  // most samples a step may lie ahead of the read point
  static constexpr double kDcCornerHz = 5.0;

  explicit BandLimitedBuffer(uint32_t sampleRate, Synthesis synthesis = Synthesis::BandLimited);

  // A step of `left`/`right` at `pos` samples after the next sample to be
  // read, 0 <= pos < kBlock (anything outside is clamped).
  void add(double pos, float left, float right);
  // Integrates the next `frames` (at most kBlock) samples into `out`
  // (interleaved left, right), scaled by `gain`.
  void read(uint32_t frames, float* out, float gain);
  // No step is pending and the output has died away.
  bool settled() const;

  // The most the output can reach for a step of 1 from rest, with the
  // impulse's ringing; the mix is scaled by it so that it never clips.
  static float peakFactor();
  // Samples by which the output lags the steps.
  static constexpr double delay() { return kWidth / 2.0 - 1.0; }

 private:
  static constexpr uint32_t kSize = kBlock + kWidth + 1;

  Synthesis synthesis_;
  float leak_;
  float sumL_ = 0;
  float sumR_ = 0;
  uint32_t dirty_ = 0;  // samples of the buffer that may hold steps
  std::array<float, kSize> left_{};
  std::array<float, kSize> right_{};
};

}  // namespace platform
