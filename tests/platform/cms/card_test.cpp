// The card as heard: rendered samples measured for pitch, aliasing, level,
// stereo and timing.
#include "platform/cms/card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cms/fixture.h"
#include "platform/cms/render.h"

namespace {

using cms_test::AliasLevelDb;
using cms_test::AmplitudesAt;
using cms_test::CardRig;
using cms_test::FullScaleTone;
using cms_test::MeasuredFrequency;
using cms_test::Peak;
using cms_test::RenderTone;
using cms_test::Rms;
using cms_test::ToneHz;
using platform::Synthesis;

TEST(CmsCard, ToneFrequencyFollowsOctaveAndNumber) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},   {0, 255}, {1, 100}, {2, 33},  {3, 200}, {4, 3},
                                               {4, 171}, {5, 250}, {6, 77},  {7, 128}, {7, 255}};
  for (const uint32_t rate : {44100u, 48000u}) {
    for (const auto& [octave, n] : cases) {
      CardRig rig(rate);
      FullScaleTone(rig, octave, n);
      rig.settle(rate / 2);
      rig.run(rate * 2);
      const double expected = ToneHz(octave, n);
      EXPECT_NEAR(MeasuredFrequency(rig.out.left, rate), expected, expected * 0.001)
          << "octave " << int(octave) << " n " << int(n) << " at " << rate;
    }
  }
}

TEST(CmsCard, NoNoteAliasesWithinSeventyDecibelsOfItsFundamental) {
  // Every octave, n in steps of 16 and the top: whatever folds back into
  // 20 Hz to 20 kHz stays 70 dB below the fundamental. Point sampling shows
  // the measure sees aliasing.
  constexpr int kStep = 16;
  for (const uint32_t rate : {44100u, 48000u}) {
    double worst = -1000;
    for (uint8_t octave = 0; octave < 8; ++octave)
      for (int n = 0; n < 256 + kStep; n += kStep) {
        const auto tone = static_cast<uint8_t>(std::min(n, 255));
        const double db = AliasLevelDb(RenderTone(rate, octave, tone, 65536), rate, ToneHz(octave, tone));
        worst = std::max(worst, db);
        EXPECT_LE(db, -70.0) << "octave " << int(octave) << " n " << int(tone) << " at " << rate;
      }
    RecordProperty("worst_alias_db_" + std::to_string(rate), std::to_string(worst));
    EXPECT_GT(AliasLevelDb(RenderTone(rate, 7, 255, 65536, Synthesis::PointSampled), rate, ToneHz(7, 255)), -40.0)
        << rate;
  }
}

TEST(CmsCard, PassbandIsFlatTo18kHz) {
  // A square wave's odd harmonics fall as 1/k: each one up to 18 kHz,
  // measured at its own frequency, stays within 0.5 dB of that, at both
  // rates and for a low and a high tone.
  for (const uint32_t rate : {44100u, 48000u}) {
    for (const auto& [octave, n] : {std::pair<uint8_t, uint8_t>{2, 0}, {5, 100}}) {
      const double f0 = ToneHz(octave, n);
      std::vector<double> harmonics;
      for (int k = 1; k * f0 <= 18000; k += 2) harmonics.push_back(k * f0);
      const auto amplitude = cms_test::AmplitudesAt(RenderTone(rate, octave, n, 65536), rate, harmonics);
      for (size_t i = 1; i < harmonics.size(); ++i) {
        const double db = 20 * std::log10(amplitude[i] * static_cast<double>(2 * i + 1) / amplitude[0]);
        EXPECT_NEAR(db, 0.0, 0.5) << "harmonic " << 2 * i + 1 << " (" << harmonics[i] << " Hz) of octave "
                                  << int(octave) << " n " << int(n) << " at " << rate;
      }
    }
  }
}

TEST(CmsCard, StereoSidesAndTheInvertedEnvelope) {
  struct Case {
    uint8_t amplitude;
    uint8_t envelope;    // of channel 2's generator; 0: off
    double left, right;  // expected RMS relative to a full-scale tone's
  };
  const Case cases[] = {
      {0x0F, 0, 1, 0},
      {0xF0, 0, 0, 1},
      {0x8F, 0, 1, 8.0 / 15},  // Under an envelope the amplitude loses bit 0: 14 x 15 / 16.
      {0xFF, 0x82, 0.875, 0.875},
      {0xFF, 0x83, 0.875, 0},  // constant 15 inverted: nothing on the right
  };
  CardRig full;
  full.write({{0, 0x02, 0xFF}, {0, 0x09, 0}, {0, 0x11, 0x04}, {0, 0x14, 0x04}});
  full.settle(24000);
  full.run(48000);
  const double unit = Rms(full.out.left);
  for (const Case& c : cases) {
    CardRig rig;
    rig.write({{0, 0x02, c.amplitude}, {0, 0x09, 0}, {0, 0x11, 0x04}, {0, 0x14, 0x04}, {0, 0x18, c.envelope}});
    rig.settle(24000);
    rig.run(48000);
    EXPECT_NEAR(Rms(rig.out.left) / unit, c.left, 0.01) << std::hex << int(c.amplitude) << " " << int(c.envelope);
    EXPECT_NEAR(Rms(rig.out.right) / unit, c.right, 0.01) << std::hex << int(c.amplitude) << " " << int(c.envelope);
  }
}

TEST(CmsCard, TheMixScaleIsTwoAndAHalfFullVoicesAndVolumeScalesIt) {
  std::vector<float> peaks;
  for (const int volume : {100, 50, 0}) {
    CardRig rig;
    rig.card.setVolume(volume);
    cms_test::TwelveVoicesRiseTogether(rig);
    peaks.push_back(std::max(Peak(rig.out.left), Peak(rig.out.right)));
  }
  // Twelve voices rising from rest: 180 units over a full scale of 37.5,
  // plus the band-limited step's overshoot.
  EXPECT_GT(peaks[0], 180.0f / 37.5f);
  EXPECT_LT(peaks[0], 180.0f / 37.5f * 1.2f);
  EXPECT_NEAR(peaks[1], peaks[0] / 2, 1e-4);
  EXPECT_EQ(peaks[2], 0.0f);

  // One voice alone, steady: a square of 15 units about its mean.
  CardRig one;
  FullScaleTone(one, 3, 100);
  one.settle(24000);
  one.run(48000);
  EXPECT_NEAR(Rms(one.out.left), 7.5 / 37.5, 0.01);
}

// The loudest sample in each window of `width` from `from` on.
std::vector<float> WindowPeaks(const std::vector<float>& s, size_t from, size_t width, size_t count) {
  std::vector<float> peaks;
  for (size_t w = 0; w < count; ++w)
    peaks.push_back(Peak(std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(from + w * width),
                                            s.begin() + static_cast<std::ptrdiff_t>(from + (w + 1) * width))));
  return peaks;
}

TEST(CmsCard, SilencedChipsFadeToZeroInAFewMillisecondsAndSoundAgainSmoothly) {
  // A tone, then both chips' sound off at sample 1000: the tone fades over
  // 2 ms (96 samples) and then the output is exactly zero, with no DC
  // left to die away; sound on again, it fades in as smoothly.
  CardRig rig;
  FullScaleTone(rig, 2, 100);
  rig.settle(24000);
  rig.run(1000);
  const float before = Peak(rig.out.left);
  for (uint8_t chip = 0; chip < 2; ++chip) rig.write({{chip, 0x1C, 0x00}});
  EXPECT_FALSE(rig.card.settled());
  rig.run(4000);
  EXPECT_TRUE(rig.card.settled());
  const auto down = WindowPeaks(rig.out.left, 1000, 24, 4);
  EXPECT_LE(down.front(), before);
  EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend())) << down[0] << " " << down[1] << " " << down[2];
  for (size_t i = 1000 + 98; i < rig.out.left.size(); ++i) ASSERT_EQ(rig.out.left[i], 0.0f) << i;

  rig.out.clear();
  for (uint8_t chip = 0; chip < 2; ++chip) rig.write({{chip, 0x1C, 0x01}});
  rig.run(24000);
  const auto up = WindowPeaks(rig.out.left, 0, 24, 4);
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_NEAR(Peak(std::vector<float>(rig.out.left.begin() + 12000, rig.out.left.end())), before, before * 0.05);
  // Muted, the card fades the same way with the chips left sounding.
  rig.card.setMuted(true);
  rig.run(200);
  EXPECT_TRUE(rig.card.settled());
}

TEST(CmsCard, AWriteActsAtItsSampleAndSilenceSettles) {
  // A constant level (no tone, no noise) switched on after 1000 samples:
  // the step shows, band-limited, centred on sample 1000 plus the delay
  // (half way between two samples).
  CardRig rig;
  rig.run(1000);
  rig.write({{1, 0x03, 0xFF}});
  rig.run(1000);
  const auto& s = rig.out.left;
  const float step = Peak(s);
  ASSERT_GT(step, 0.0f);
  const auto after = static_cast<size_t>(std::ceil(1000 + platform::BandLimitedBuffer::delay()));
  EXPECT_LT(std::abs(s[after - 8]), step * 0.01f);
  EXPECT_LT(s[after - 1], step * 0.5f);
  EXPECT_GT(s[after], step * 0.5f);
  EXPECT_FALSE(rig.card.settled());
  rig.write({{1, 0x1C, 0x00}});
  rig.run(48000);
  EXPECT_TRUE(rig.card.settled());  // the capacitor has let go of the DC
}

TEST(CmsCard, TheDriverPlaysASongIntoTheCardInTune) {
  // A at 440 Hz is near octave 4, n 3 (440.4 Hz): the song's first note.
  cms_test::Rig rig(48000);
  platform::CmsCard card(48000);
  cms_test::Capture out;
  card.setSink(&out);
  rig.machine.cms()->setChipBus(&card);
  ASSERT_EQ(rig.play(cms_test::SongBytes(10, {0x00, 0xFF, 0x08, 3, 0x10, 4, 0x14, 0x01, 0x49, 0xFF})), 0);
  rig.at(1'200'000);
  EXPECT_EQ(rig.status(), 0);
  const std::vector<float> note(out.left.begin() + 12000, out.left.begin() + 46000);
  EXPECT_NEAR(MeasuredFrequency(note, 48000), 440.4, 0.4);
  const std::vector<float> after(out.left.begin() + 48000 + 2400, out.left.end());
  EXPECT_LT(Peak(after), Peak(note) * 0.6f);  // the song is over: the note has stopped
}

TEST(CmsCard, SilencedVoicesLeaveTheMixAndComeBackWhileTheViewKeepsTheSong) {
  // Chip 0's voice 2 and chip 1's voice 7 (bits 1 and 6), each at its own
  // pitch; silencing one takes its pitch out and keeps the other's level.
  CardRig rig;
  rig.write({{0, 0x01, 0xFF}, {0, 0x09, 100}, {0, 0x10, 0x30}, {0, 0x14, 0x02}});
  rig.write({{1, 0x00, 0xFF}, {1, 0x08, 200}, {1, 0x10, 0x04}, {1, 0x14, 0x01}});
  const std::vector<double> pitches = {ToneHz(3, 100), ToneHz(4, 200)};
  const auto measure = [&](uint16_t silenced) {
    rig.card.setSilencedVoices(silenced);
    rig.settle(4800);
    rig.run(65536);
    return AmplitudesAt(rig.out.left, 48000, pitches);
  };
  const std::vector<double> both = measure(0);
  const uint16_t cases[] = {0x002, 0x040, 0x000, 0xFFF};
  for (const uint16_t silenced : cases) {
    const std::vector<double> heard = measure(silenced);
    for (size_t i = 0; i < 2; ++i) {
      const bool off = (silenced >> (i == 0 ? 1 : 6)) & 1;
      if (off)
        EXPECT_LT(heard[i], both[i] * 1e-3) << "silenced " << silenced << ", voice " << i;
      else
        EXPECT_NEAR(heard[i], both[i], both[i] * 0.01) << "silenced " << silenced << ", voice " << i;
    }
  }
  // A write while silenced counts when heard again; the view has the song's.
  rig.card.setSilencedVoices(0x002);
  rig.write({{0, 0x01, 0x88}});
  EXPECT_EQ(rig.card.view(0).registers[0x01], 0x88);
  const std::vector<double> back = measure(0);
  EXPECT_NEAR(back[0], both[0] * 8 / 15, both[0] * 0.02);
}

TEST(CmsCard, ItsViewHoldsTheLastWriteToEachRegisterAndWhereTheEnvelopesStand) {
  platform::CmsCard card(48000);
  card.write(1, 0x08, 0x12);
  card.write(1, 0x08, 0x34);
  card.write(1, 0x19, 0x83);  // envelope 1 on, constant, right inverted
  card.write(2, 0x08, 0x56);  // no such chip
  card.write(0, 0x20, 0x56);  // no such register
  const platform::CmsChipView v = card.view(1);
  EXPECT_EQ(v.registers[0x08], 0x34);
  EXPECT_EQ(v.registers[0x19], 0x83);
  EXPECT_EQ(v.envelopeLeft[1], 15);
  EXPECT_EQ(v.envelopeRight[1], 0);
  EXPECT_EQ(v.envelopeOf(5), 1);
  EXPECT_EQ(v.envelopeOf(2), -1);  // envelope 0 is off
  EXPECT_EQ(card.view(0).registers, (std::array<uint8_t, platform::kCmsRegisters>{}));
  EXPECT_EQ(card.view(2).registers, (std::array<uint8_t, platform::kCmsRegisters>{}));
}

}  // namespace
