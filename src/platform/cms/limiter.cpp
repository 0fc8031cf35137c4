#include "platform/cms/limiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

// The largest magnitude of the samples (NaN left out), eight lanes at a
// time so that the compiler keeps them in one vector register.
float Loudest(const float* samples, uint32_t count) {
  constexpr uint32_t kLanes = 8;
  std::array<float, kLanes> lanes{};
  uint32_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (uint32_t k = 0; k < kLanes; ++k) {
      const float x = std::abs(samples[i + k]);
      lanes[k] = lanes[k] < x ? x : lanes[k];
    }
  for (; i < count; ++i) {
    const float x = std::abs(samples[i]);
    lanes[0] = lanes[0] < x ? x : lanes[0];
  }
  float loudest = 0.0f;
  for (const float lane : lanes) loudest = loudest < lane ? lane : loudest;
  return loudest;
}

}  // namespace

PeakLimiter::PeakLimiter(uint32_t sampleRate, bool passQuietBlocks)
    : delay_(std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(kLookAheadSeconds * sampleRate)), 1, kRing - 1)),
      release_(static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * std::max<uint32_t>(sampleRate, 1))))),
      passQuietBlocks_(passQuietBlocks),
      silentRun_(delay_),
      sum_(delay_) {
  envelopes_.fill(1.0f);
  minValue_[0] = 1.0f;
  minFrame_[0] = 0;
  minCount_ = 1;
}

void PeakLimiter::take(const float* interleaved, uint32_t frames) {
  while (frames > 0) {
    const uint32_t n = std::min(frames, kChunk);
    const float loudest = Loudest(interleaved, 2 * n);
    const bool silent =
        loudest == 0.0f && std::all_of(interleaved, interleaved + 2 * n, [](float x) { return x == 0.0f; });
    const bool over = loudest > kCeiling;
    if (!over && passQuietBlocks_ && atRest())
      passThrough(interleaved, out_.data(), n);
    else
      limit(interleaved, out_.data(), n);
    if (silent) {
      silentRun_ += n;
    } else {
      silentRun_ = 0;
      for (uint32_t i = n; i > 0 && interleaved[2 * i - 2] == 0.0f && interleaved[2 * i - 1] == 0.0f; --i) ++silentRun_;
    }
    if (sink_) sink_->take(out_.data(), n);
    interleaved += 2 * n;
    frames -= n;
  }
}

void PeakLimiter::passThrough(const float* in, float* out, uint32_t frames) {
  if (frames < delay_) {
    for (uint32_t i = 0; i < frames; ++i, ++frame_) {
      out[2 * i] = line_[2 * at_];
      out[2 * i + 1] = line_[2 * at_ + 1];
      line_[2 * at_] = in[2 * i];
      line_[2 * at_ + 1] = in[2 * i + 1];
      if (++at_ == delay_) at_ = 0;
    }
  } else {
    // Out: the delay line from its oldest frame (at_), then the block but
    // its last delay_ frames, which go into the line, each frame at its
    // number % delay_.
    const float* line = line_.data();
    float* const lineOut = std::copy(line + 2 * at_, line + 2 * delay_, out);
    std::copy(line, line + 2 * at_, lineOut);
    std::copy(in, in + 2 * (frames - delay_), out + 2 * delay_);
    const uint32_t next = static_cast<uint32_t>((at_ + frames) % delay_);
    const float* kept = in + 2 * (frames - delay_);
    std::copy(kept, kept + 2 * (delay_ - next), line_.data() + 2 * next);
    std::copy(kept + 2 * (delay_ - next), kept + 2 * delay_, line_.data());
    frame_ += frames;
    at_ = next;
  }
  // Still at rest: the one gain in the queue is now the last frame's.
  minFrame_[minHead_] = frame_ - 1;
}

void PeakLimiter::limit(const float* in, float* out, uint32_t frames) {
  const float ceiling = kCeiling;
  for (uint32_t i = 0; i < frames; ++i, ++frame_) {
    // The gain this frame needs.
    const float loud = std::max(std::abs(in[2 * i]), std::abs(in[2 * i + 1]));
    const float need = loud > ceiling ? ceiling / loud : 1.0f;
    // The least of the last delay_ + 1 frames' needs.
    while (minCount_ > 0 && minValue_[(minHead_ + minCount_ - 1) % kRing] >= need) --minCount_;
    const uint32_t tail = (minHead_ + minCount_) % kRing;
    minValue_[tail] = need;
    minFrame_[tail] = frame_;
    ++minCount_;
    while (minFrame_[minHead_] + delay_ < frame_) {
      minHead_ = (minHead_ + 1) % kRing;
      --minCount_;
    }
    const float held = minValue_[minHead_];
    // Down at once, up along the release.
    reduction_ = std::max(1.0f - held, reduction_ * release_);
    if (reduction_ < 1e-6f) reduction_ = 0.0f;
    const float envelope = 1.0f - reduction_;
    const uint32_t at = at_;
    if (++at_ == delay_) at_ = 0;
    const float leaving = envelopes_[at];
    envelopes_[at] = envelope;
    belowOne_ += (envelope < 1.0f ? 1u : 0u) - (leaving < 1.0f ? 1u : 0u);
    sum_ += static_cast<double>(envelope) - leaving;
    float gain = 1.0f;
    if (belowOne_ == 0)
      sum_ = delay_;
    else
      gain = static_cast<float>(sum_ / delay_);
    // The frame leaving the delay line: every gain averaged came from a
    // window that held it, so none is above what it needs.
    for (int side = 0; side < 2; ++side) {
      const float y = line_[2 * at + side] * gain;
      out[2 * i + side] = std::clamp(y, -ceiling, ceiling);
      line_[2 * at + side] = in[2 * i + side];
    }
  }
}

}  // namespace platform
