#pragma once
// Holds what the card plays at or below -1 dBFS. It looks ahead a little
// (the output lags the input by delay() frames) so that the gain is down
// by the time a peak arrives: the gain falls smoothly over the look-ahead
// before it, recovers over the release after, and both sides share it.
// Where no sample would pass the ceiling within the look-ahead and the
// gain has recovered, the output is the input exactly, only later: such
// blocks, most of any song, are passed through as they are, without the
// gain worked out frame by frame.
#include <array>
#include <cstdint>

#include "platform/cms/card.h"

namespace platform {

class PeakLimiter final : public StereoSink {
 public:
  static constexpr float kCeiling = 0.89125094f;  // -1 dBFS
  static constexpr double kLookAheadSeconds = 0.0015;
  static constexpr double kReleaseSeconds = 0.060;

  // passQuietBlocks false works out the gain for every frame all the same
  // (the same output, slower): for measuring and testing the pass-through.
  explicit PeakLimiter(uint32_t sampleRate, bool passQuietBlocks = true);

  void setSink(StereoSink* sink) { sink_ = sink; }
  void take(const float* interleaved, uint32_t frames) override;

  uint32_t delay() const { return delay_; }
  // The frames still on their way out are all silent.
  bool settled() const { return silentRun_ >= delay_; }

 private:
  static constexpr uint32_t kRing = 512;    // more than the look-ahead at 192 kHz
  static constexpr uint32_t kChunk = 1024;  // frames passed on at a time

  bool atRest() const { return reduction_ == 0.0f && belowOne_ == 0 && minCount_ == 1 && minValue_[minHead_] == 1.0f; }
  void passThrough(const float* in, float* out, uint32_t frames);
  void limit(const float* in, float* out, uint32_t frames);

  const uint32_t delay_;  // the look-ahead, in frames
  const float release_;
  const bool passQuietBlocks_;
  StereoSink* sink_ = nullptr;
  uint64_t frame_ = 0;                   // frames taken so far
  uint32_t at_ = 0;                      // frame_ % delay_
  uint64_t silentRun_;                   // frames of silence taken last, in a row
  std::array<float, 2 * kRing> line_{};  // the delay line, by frame % delay_
  // The least gain any frame of the look-ahead needs: a queue of rising
  // values with the frame each came from.
  std::array<float, kRing> minValue_{};
  std::array<uint64_t, kRing> minFrame_{};
  uint32_t minHead_ = 0;
  uint32_t minCount_ = 0;
  // How far the gain is down after the release (kept as the distance from
  // 1, which a float holds finely near 0), the gain for each frame of the
  // look-ahead, and their running sum: their mean is the gain applied.
  float reduction_ = 0.0f;
  std::array<float, kRing> envelopes_{};  // by frame % delay_
  double sum_;
  uint32_t belowOne_ = 0;  // envelopes in the window below 1
  std::array<float, 2 * kChunk> out_{};
};

}  // namespace platform
