/*
 * Delays the stereo input and scales it by an averaged gain. take() cuts the input into chunks and
 * sends each through passThrough() when nothing needs limiting, otherwise through limit(). Both
 * keep the same delay line and frame_, so they can alternate from chunk to chunk without a break
 * in the output.
 */
#include "platform/cms/limiter.h"

#include <algorithm>
#include <cmath>

namespace platform {

// At 44100 Hz the delay is 66 frames; the minimum of 1 keeps frame_ % delay_ valid. The line
// starts out silent, so silentRun_ starts at delay_ and settled() is true at once.
PeakLimiter::PeakLimiter(uint32_t sampleRate)
    : delay_(std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(kLookAheadSeconds * sampleRate)), 1, kRing - 1)),
      release_(static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * std::max<uint32_t>(sampleRate, 1))))),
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
    float loudest = 0;
    bool silent = true;
    for (uint32_t i = 0; i < 2 * n; ++i) {
      loudest = std::max(loudest, std::abs(interleaved[i]));
      silent = silent && interleaved[i] == 0.0f;
    }
    if (loudest <= kCeiling && atRest())
      passThrough(interleaved, out_.data(), n);
    else
      limit(interleaved, out_.data(), n);
    if (silent) {
      silentRun_ += n;
    } else {
      // A sound breaks the run, so only the silent frames at the end of this chunk count.
      silentRun_ = 0;
      for (uint32_t i = n; i > 0 && interleaved[2 * i - 2] == 0.0f && interleaved[2 * i - 1] == 0.0f; --i) ++silentRun_;
    }
    if (sink_) sink_->take(out_.data(), n);
    interleaved += 2 * n;
    frames -= n;
  }
}

void PeakLimiter::passThrough(const float* in, float* out, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i, ++frame_) {
    const uint32_t at = static_cast<uint32_t>(frame_ % delay_);
    out[2 * i] = line_[2 * at];
    out[2 * i + 1] = line_[2 * at + 1];
    line_[2 * at] = in[2 * i];
    line_[2 * at + 1] = in[2 * i + 1];
  }
  // Still at rest: the one gain in the queue is now the last frame's.
  minFrame_[minHead_] = frame_ - 1;
}

void PeakLimiter::limit(const float* in, float* out, uint32_t frames) {
  const float ceiling = kCeiling;
  for (uint32_t i = 0; i < frames; ++i, ++frame_) {
    // The gain this frame needs.
    const float loud = std::max(std::abs(in[2 * i]), std::abs(in[2 * i + 1]));
    // A peak of twice the ceiling needs a gain of 0.5.
    const float need = loud > ceiling ? ceiling / loud : 1.0f;
    // The least of the last delay_ + 1 frames' needs.
    while (minCount_ > 0 && minValue_[(minHead_ + minCount_ - 1) % kRing] >= need) --minCount_;
    // The entries just dropped were older and no smaller, so they could never be the least again.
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
    // Ends the exponential tail, which would otherwise keep atRest() false long after the peak.
    if (reduction_ < 1e-6f) reduction_ = 0.0f;
    const float envelope = 1.0f - reduction_;
    const uint32_t at = static_cast<uint32_t>(frame_ % delay_);
    const float leaving = envelopes_[at];
    envelopes_[at] = envelope;
    belowOne_ += (envelope < 1.0f ? 1u : 0u) - (leaving < 1.0f ? 1u : 0u);
    sum_ += static_cast<double>(envelope) - leaving;
    float gain = 1.0f;
    // With every gain at 1 the sum is set afresh, which drops the rounding error left by adding
    // and subtracting.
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
