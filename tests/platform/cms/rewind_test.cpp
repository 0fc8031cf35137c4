// Going back: the sequencer's, the card's and the limiter's state kept at
// one point and put back later renders on exactly as the first time did,
// which a deep sound buffer relies on when it throws away what was not
// heard and renders again from what was. (Spans of other lengths round a
// float apart here and there, far below a 16-bit step.)
#include <gtest/gtest.h>

#include <optional>

#include "fixture.h"
#include "platform/cms/card.h"
#include "platform/cms/limiter.h"
#include "render.h"

namespace {

using cms_test::Capture;
using cms_test::Rig;

// Two voices that move every few ticks, one of them on an envelope, and
// the noise: every part of the chips' state that outlives a write.
std::vector<uint8_t> busySong() {
  static constexpr uint8_t kStream[] = {0x00, 0xFF, 0x01, 0x8F, 0x04, 0x60,  // amplitudes
                                        0x08, 0x40, 0x09, 0x90, 0x10, 0x43,  // tones
                                        0x14, 0x03, 0x15, 0x10, 0x16, 0x01,  // tone and noise enables, noise rate
                                        0x18, 0x8E,                          // envelope 0 on
                                        0x47, 0x08, 0x70, 0x47, 0x09, 0x20, 0x47, 0x08, 0xC0,
                                        0x47, 0x10, 0x34, 0x4F, 0x09, 0xE0, 0x4F, 0xFF};
  std::vector<uint8_t> song = cms_test::SongBytes(100, {});
  for (const uint8_t b : kStream) song.push_back(b);
  return song;
}

struct Chain {
  explicit Chain(uint32_t rate) {
    limiter.emplace(rate);
    card.emplace(rate);
    card->setSink(&*limiter);
    limiter->setSink(&out);
  }
  std::optional<platform::CmsCard> card;
  std::optional<platform::PeakLimiter> limiter;
  Capture out;
};

TEST(CmsRewind, AStatePutBackRendersOnAsTheFirstTime) {
  constexpr uint32_t kRate = 48000, kKept = 8192, kAhead = 40000, kHeard = 15000, kEnd = 60000;
  Rig rig(kRate, 0x80, platform::CmsRendering::External);
  platform::CmsSequencer& seq = rig.machine.cms()->sequencer();
  ASSERT_EQ(rig.play(busySong()), 0);
  Chain chain(kRate);
  // Straight through, in uneven spans.
  for (uint32_t at = 0; at < kEnd;) {
    const uint32_t n = std::min(kEnd - at, 777u);
    seq.render(n, *chain.card);
    at += n;
  }
  const std::vector<float> straight = chain.out.left;
  // Again from the play: kept at kKept, rendered on ahead, put back and
  // replayed unheard to kHeard, then on to the end.
  ASSERT_EQ(rig.play(busySong()), 0);
  Chain again(kRate);
  seq.render(kKept, *again.card);
  const platform::CmsSequencer::State kept = seq.saveState();
  const platform::CmsCard keptCard = *again.card;
  const platform::PeakLimiter keptLimiter = *again.limiter;
  seq.render(kAhead - kKept, *again.card);
  seq.restoreState(kept);
  again.card.emplace(keptCard);
  again.limiter.emplace(keptLimiter);
  again.limiter->setSink(nullptr);
  seq.replay(kHeard - kKept, *again.card);
  again.limiter->setSink(&again.out);
  again.out.clear();
  seq.render(kEnd - kHeard, *again.card);
  ASSERT_EQ(again.out.left.size() + kHeard, straight.size());
  for (size_t i = 0; i < again.out.left.size(); ++i)
    ASSERT_NEAR(again.out.left[i], straight[kHeard + i], 1e-5f) << "frame " << kHeard + i;  // spans round apart
}

}  // namespace

// Rendered ahead, a song's end counts for the program (PlayStatus, a
// pause) only once it is heard.
TEST(CmsRewind, ASongEndsForTheProgramWhenItsEndIsHeard) {
  struct Ears final : platform::CmsHeardEnds {
    uint64_t heardEnded() const override { return heard; }
    uint64_t heard = 0;
  } ears;
  Rig rig(48000, 0x80, platform::CmsRendering::External);
  platform::CmsSequencer& seq = rig.machine.cms()->sequencer();
  seq.deferEnds(&ears);
  ASSERT_EQ(rig.play(busySong()), 0);
  Chain chain(48000);
  seq.render(48000, *chain.card);  // past the end (0.64 s)
  ASSERT_NE(seq.saveState().ended, 0u);
  rig.advanceMicros(100'000);
  EXPECT_TRUE(seq.playing());
  EXPECT_EQ(rig.status(), 1);
  rig.call(0x0200);  // a pause while the end is still to be heard holds
  EXPECT_FALSE(seq.audible());
  rig.call(0x0300);
  ears.heard = seq.saveState().ended;
  rig.advanceMicros(100'000);
  EXPECT_FALSE(seq.playing());
  EXPECT_EQ(rig.status(), 0);
  seq.deferEnds(nullptr);
}
