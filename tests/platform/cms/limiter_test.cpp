// The limiter after the card: below -1 dBFS it changes nothing (the output
// is the input, later by the look-ahead, bit for bit); above, it holds the
// peaks at -1 dBFS with no sample clipped, and only around them.
#include "platform/cms/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/cms/fixture.h"
#include "platform/cms/render.h"
#include "platform/cms/sequencer.h"

namespace {

using cms_test::Capture;
using platform::PeakLimiter;

constexpr float kCeiling = PeakLimiter::kCeiling;

// A song of three voices at moderate amplitude with pauses between its
// chords, played through a card into `sink`.
void PlayThreeVoices(platform::StereoSink& sink, uint32_t rate) {
  platform::CmsCard card(rate);
  card.setSink(&sink);
  platform::CmsSequencer sequencer(rate);
  sequencer.play(
      platform::checkSong(
          cms_test::SongBytes(10, {0x00, 0x99, 0x01, 0x78, 0x02, 0x66, 0x08, 30,   0x09, 120, 0x0A, 200,  0x10, 0x43,
                                   0x11, 0x03, 0x14, 0x07, 0x44, 0x14, 0x00, 0x42, 0x08, 90,  0x14, 0x05, 0x46, 0xFF}))
          .song,
      1);
  sequencer.render(rate * 2, card);
}

TEST(PeakLimiter, LeavesEverythingBelowTheCeilingExactlyAsItIsOnlyLater) {
  for (const uint32_t rate : {44100u, 48000u, 192000u}) {
    Capture raw;
    PlayThreeVoices(raw, rate);
    ASSERT_LT(std::max(cms_test::Peak(raw.left), cms_test::Peak(raw.right)), kCeiling);
    ASSERT_GT(cms_test::Peak(raw.left), 0.3f);

    PeakLimiter limiter(rate);
    Capture limited;
    limiter.setSink(&limited);
    PlayThreeVoices(limiter, rate);
    const uint32_t delay = limiter.delay();
    EXPECT_GE(delay, 1u);
    EXPECT_LE(delay, 0.002 * rate) << "a look-ahead of at most 2 ms";
    ASSERT_EQ(limited.left.size(), raw.left.size());
    for (size_t i = 0; i < delay; ++i) ASSERT_EQ(limited.left[i], 0.0f);
    for (size_t i = delay; i < raw.left.size(); ++i) {
      ASSERT_EQ(limited.left[i], raw.left[i - delay]) << rate << " at " << i;
      ASSERT_EQ(limited.right[i], raw.right[i - delay]) << rate << " at " << i;
    }
  }
}

TEST(PeakLimiter, HoldsTwelveVoicesAtFullAmplitudeInPhaseAtMinusOneDbfsWithNoSampleClipped) {
  cms_test::CardRig rig;
  PeakLimiter limiter(48000);
  Capture out;
  rig.card.setSink(&limiter);
  limiter.setSink(&out);
  cms_test::TwelveVoicesRiseTogether(rig);
  for (const std::vector<float>* side : {&out.left, &out.right}) {
    const float peak = cms_test::Peak(*side);
    EXPECT_LE(peak, kCeiling);
    EXPECT_GT(peak, kCeiling * 0.99f);  // and held there, not far below
    for (float x : *side) ASSERT_LE(std::lrint(std::abs(x) * 32767.0f), std::lrint(kCeiling * 32767.0f));
  }
  // Wherever the input passed the ceiling, the gain was down in time: the
  // limited level never exceeds what was asked.
  EXPECT_LT(20 * std::log10(cms_test::Peak(out.left)), -0.999);
}

TEST(PeakLimiter, ActsOnlyAroundAPeakAndRecoversAfterIt) {
  // A 440 Hz sine at half scale, with 10 ms at twice full scale at 1 s.
  constexpr uint32_t kRate = 48000;
  std::vector<float> in(2 * 3 * kRate);
  for (size_t i = 0; i < in.size() / 2; ++i) {
    const double loud = (i >= kRate && i < kRate + kRate / 100) ? 4.0 : 1.0;
    in[2 * i] = in[2 * i + 1] =
        static_cast<float>(0.5 * loud * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate));
  }
  PeakLimiter limiter(kRate);
  Capture out;
  limiter.setSink(&out);
  for (size_t at = 0; at < in.size() / 2; at += 700)
    limiter.take(in.data() + 2 * at, static_cast<uint32_t>(std::min<size_t>(700, in.size() / 2 - at)));
  const uint32_t delay = limiter.delay();
  EXPECT_LE(cms_test::Peak(out.left), kCeiling);
  // Untouched until the look-ahead before the burst, and again once the
  // release is over.
  for (size_t i = delay; i < kRate; ++i) ASSERT_EQ(out.left[i], in[2 * (i - delay)]) << i;
  for (size_t i = kRate * 2; i < out.left.size(); ++i) ASSERT_EQ(out.left[i], in[2 * (i - delay)]) << i;
  // Held near the ceiling through the burst, not pushed far below it.
  const std::vector<float> burst(out.left.begin() + kRate + delay, out.left.begin() + kRate + delay + kRate / 100);
  EXPECT_GT(cms_test::Peak(burst), kCeiling * 0.95f);
}

TEST(PeakLimiter, PassingQuietBlocksThroughChangesNoSample) {
  // Quiet and loud stretches in turn (a burst over the ceiling every
  // 0.4 s, silence at the start and in the middle), in blocks of sizes
  // shorter and longer than the look-ahead: the same output, sample for
  // sample, as with the gain worked out for every frame.
  for (const uint32_t rate : {44100u, 48000u, 192000u}) {
    std::vector<float> in(2 * 2 * rate);
    for (size_t i = rate / 10; i < in.size() / 2; ++i) {
      if (i >= rate && i < rate + rate / 5) continue;
      const bool burst = i % (rate * 2 / 5) < rate / 50;
      const double t = static_cast<double>(i) / rate;
      in[2 * i] = static_cast<float>((burst ? 1.6 : 0.6) * std::sin(2 * std::numbers::pi * 330.0 * t));
      in[2 * i + 1] = static_cast<float>((burst ? 0.3 : 0.7) * std::sin(2 * std::numbers::pi * 550.0 * t));
    }
    Capture fast, slow;
    PeakLimiter passing(rate);
    PeakLimiter working(rate, false);
    passing.setSink(&fast);
    working.setSink(&slow);
    const uint32_t sizes[] = {1, 37, 512, 700, 5000};
    for (size_t at = 0, k = 0; at < in.size() / 2; ++k) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(sizes[k % std::size(sizes)], in.size() / 2 - at));
      passing.take(in.data() + 2 * at, n);
      working.take(in.data() + 2 * at, n);
      at += n;
    }
    ASSERT_LE(cms_test::Peak(fast.left), kCeiling);
    ASSERT_EQ(fast.left, slow.left) << rate;
    ASSERT_EQ(fast.right, slow.right) << rate;
  }
}

}  // namespace
