#pragma once
// Turns steps at arbitrary times into samples without aliasing. Each step
// adds the first differences of a band-limited step (a windowed sinc's
// integral, taken from a table of phases and interpolated between them)
// into a buffer of differences; a read integrates the buffer into samples,
// which gives back the band-limited step exactly. The kernel is designed
// for the output rate: flat to 18 kHz, and stopped from the lowest
// frequency that folds back into the audible band (the rate less 20 kHz).
// The integrator leaks a little: a first-order high-pass at 5 Hz, which
// removes DC as the card's output capacitor would. Cost scales with the
// number of steps; silence costs next to nothing.
#include <array>
#include <cstdint>

#include "platform/cms/chip.h"

namespace platform {

enum class Synthesis {
  BandLimited,
  PointSampled,  // every step lands on the next whole sample (aliases; for comparison)
};

// Where chip clock cycles fall: (clock - origin) * perCycle - offset
// samples after the next sample to be read.
struct EdgePlacement {
  uint64_t origin = 0;
  double perCycle = 0;
  double offset = 0;
};

class BandLimitedBuffer {
 public:
  static constexpr uint32_t kMaxTaps = 32;  // differences one step adds, at most
  static constexpr uint32_t kPhases = 64;   // table rows per sample, interpolated
  static constexpr uint32_t kBlock = 4096;  // most samples a step may lie ahead of the read point
  // Samples by which the output lags the steps, at every rate: the middle
  // of the longest kernel, half way between two samples so that a kernel
  // of an odd number of samples covers one more, whatever the phase.
  static constexpr double kDelay = 15.5;
  static constexpr double kDcCornerHz = 5.0;

  explicit BandLimitedBuffer(uint32_t sampleRate, Synthesis synthesis = Synthesis::BandLimited);

  // The chips' edges as steps, each placed by `at` and clamped to
  // 0 <= position < kBlock.
  void add(const CmsEdge* edges, uint32_t count, const EdgePlacement& at);
  // Integrates the next `frames` (at most kBlock) samples into `out`
  // (interleaved left, right), scaled by `gain`.
  void read(uint32_t frames, float* out, float gain);
  // No step is pending and the output has died away.
  bool settled() const;
  // Back to rest, as a new buffer: no step pending, the integrator at 0.
  // The kernel is kept, so this costs no more than clearing the buffers.
  void rest();

  static constexpr double delay() { return kDelay; }

 private:
  // Row p: the differences of a step p / kPhases of a sample after the
  // step's sample, landing from `first` samples after it; slope[p] leads
  // to row p + 1. Rows are padded with zeros to a multiple of 8.
  struct Kernel {
    alignas(32) std::array<std::array<float, kMaxTaps>, kPhases> base{};
    alignas(32) std::array<std::array<float, kMaxTaps>, kPhases> slope{};
    uint32_t first = 0;
    uint32_t taps = 0;
    uint32_t padded = 0;
  };
  static constexpr uint32_t kHistory = 8;  // differences kept before the read point
  static constexpr uint32_t kSize = kHistory + kBlock + 2 * kMaxTaps;

  // The hot loops, built for the vector units the processor has.
  template <uint32_t kPadded>
  static uint32_t addStepsOf(const Kernel& k, float* left, float* right, const CmsEdge* edges, uint32_t count,
                             const EdgePlacement& at);
  static uint32_t addSteps(const Kernel& k, float* left, float* right, const CmsEdge* edges, uint32_t count,
                           const EdgePlacement& at);
  static void integrate(const float* diff, float* sum, uint32_t frames, const std::array<float, 9>& power);

  Synthesis synthesis_;
  Kernel kernel_;
  std::array<float, 9> power_{};  // the leak to the powers 0..8
  uint32_t dirty_ = 0;            // samples after the read point that may hold steps
  alignas(32) std::array<float, kSize> diffL_{};
  alignas(32) std::array<float, kSize> diffR_{};
  // The integrated samples, after the last kHistory of the block before.
  alignas(32) std::array<float, kHistory + kBlock> sumL_{};
  alignas(32) std::array<float, kHistory + kBlock> sumR_{};
};

}  // namespace platform
