// One chip at the level of its clock: registers, counters, noise,
// envelopes and the mix, read back as edges and channel levels.
#include "platform/cms/chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/cms/clocked_chip.h"

namespace {

using platform::CmsChip;
using platform::CmsEnvelope;
using platform::CmsNoise;

// Runs the chip to `until` and returns the clock of every edge on the way.
std::vector<uint64_t> EdgeTimes(CmsChip& chip, uint64_t until) {
  std::vector<uint64_t> times;
  for (bool done = false; !done;) {
    done = chip.run(until);
    for (uint32_t i = 0; i < chip.edgeCount(); ++i) times.push_back(chip.edges()[i].clock);
    chip.clearEdges();
  }
  return times;
}

// Gaps between consecutive times.
std::vector<uint64_t> Gaps(const std::vector<uint64_t>& t) {
  std::vector<uint64_t> g;
  for (size_t i = 1; i < t.size(); ++i) g.push_back(t[i] - t[i - 1]);
  return g;
}

uint64_t Half(int octave, int n) { return static_cast<uint64_t>(511 - n) << (8 - octave); }

// A chip with sound on and channel 0 a full-scale tone at (octave, n),
// run past its first half cycle so that the values have loaded.
CmsChip ToneChip(uint8_t octave, uint8_t n) {
  CmsChip chip;
  chip.write(0x1C, 0x01);
  chip.write(0x00, 0xFF);
  chip.write(0x08, n);
  chip.write(0x10, octave);
  chip.write(0x14, 0x01);
  EdgeTimes(chip, chip.now() + Half(0, 0) + 1);
  return chip;
}

TEST(CmsNoise, SequenceFromTheSeedAndFullPeriod) {
  CmsNoise noise;
  std::string bits;
  for (int i = 0; i < 23; ++i) bits += noise.shift() ? '1' : '0';
  EXPECT_EQ(bits, "00000000000111111100001");

  CmsNoise n;
  uint32_t period = 0;
  do {
    n.shift();
    ++period;
  } while (n.bits != CmsNoise::kMask && period < 300000);
  EXPECT_EQ(period, 262143u);
}

TEST(CmsChip, NoiseShiftsAtItsRate) {
  // Rate 3 follows channel 0's half cycles (octave 5, n 11: 4000 cycles).
  const std::pair<uint8_t, uint64_t> cases[] = {{0, 256}, {1, 512}, {2, 1024}, {3, Half(5, 11)}};
  for (const auto& [rate, step] : cases) {
    CmsChip chip = ToneChip(5, 11);
    chip.write(0x14, 0x00);  // channel 0 quiet: only its counter clocks the noise
    chip.write(0x01, 0x0F);
    chip.write(0x15, 0x02);  // channel 1: noise only
    chip.write(0x16, rate);
    chip.clearEdges();
    const uint64_t from = chip.now();
    const auto times = EdgeTimes(chip, from + 4000 * step);
    ASSERT_GT(times.size(), 100u) << int(rate);
    for (uint64_t g : Gaps(times)) EXPECT_EQ(g % step, 0u) << "rate " << int(rate);
  }
}

TEST(CmsChip, NoiseNobodyHearsKeepsShiftingBitForBit) {
  // A generator parked for a second (its channel not listening, or the
  // sound off) goes on from where the free-running one is, at every rate
  // on its own clock, and after a change of rate while parked.
  struct Case {
    uint8_t rate;
    uint8_t parkReg, parkValue, hearValue;  // the write that parks it, and the one that brings it back
    uint8_t rateWhileParked;
  };
  const Case cases[] = {
      {0, 0x15, 0x00, 0x01, 0}, {1, 0x15, 0x00, 0x01, 1}, {2, 0x15, 0x00, 0x01, 2},
      {0, 0x1C, 0x00, 0x01, 0}, {2, 0x15, 0x00, 0x01, 1},
  };
  for (const Case& c : cases) {
    CmsChip heard, parked;
    for (CmsChip* chip : {&heard, &parked}) {
      chip->write(0x1C, 0x01);
      chip->write(0x00, 0x0F);
      chip->write(0x15, 0x01);
      chip->write(0x16, c.rate);
    }
    parked.write(c.parkReg, c.parkValue);
    EdgeTimes(heard, 3'000'000);
    EdgeTimes(parked, 3'000'000);
    heard.write(0x16, c.rateWhileParked);
    parked.write(0x16, c.rateWhileParked);
    EdgeTimes(heard, platform::kCmsClockHz);
    EdgeTimes(parked, platform::kCmsClockHz);
    parked.write(c.parkReg, c.hearValue);
    const uint64_t back = heard.now();
    for (uint64_t t = back; t < back + 20000; t += 1000) {
      EdgeTimes(heard, t);
      EdgeTimes(parked, t);
      ASSERT_EQ(parked.noise(0).bits, heard.noise(0).bits)
          << "rate " << int(c.rate) << " parked by " << std::hex << int(c.parkReg) << ", at " << std::dec << t;
    }
  }
}

TEST(CmsEnvelope, EachShapeStepByStep) {
  struct Case {
    uint8_t value;
    const char* left;  // levels in hex: at the write, then after each clock
    const char* right;
  };
  const Case cases[] = {
      {0x80, "000000000000000000000000000000000000", "000000000000000000000000000000000000"},
      {0x82, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {0x84, "FEDCBA98765432100000000000000000000000", "FEDCBA98765432100000000000000000000000"},
      {0x86, "FEDCBA9876543210FEDCBA9876543210FEDC", "FEDCBA9876543210FEDCBA9876543210FEDC"},
      {0x88, "0123456789ABCDEFFEDCBA98765432100000000", "0123456789ABCDEFFEDCBA98765432100000000"},
      {0x8A, "0123456789ABCDEFFEDCBA98765432100123", "0123456789ABCDEFFEDCBA98765432100123"},
      {0x8C, "0123456789ABCDEF00000000", "0123456789ABCDEF00000000"},
      {0x8E, "0123456789ABCDEF0123456789ABCDEF0123", "0123456789ABCDEF0123456789ABCDEF0123"},
      // Inverted right side, then three-bit resolution (two positions a clock).
      {0x87, "FEDCBA9876543210FEDC", "0123456789ABCDEF0123"},
      {0x96, "ECA86420ECA86420", "ECA86420ECA86420"},
      {0x9B, "02468ACEECA864200246", "ECA8642002468ACEECA8"},
  };
  for (const Case& c : cases) {
    CmsEnvelope env;
    env.write(c.value);
    std::string left, right;
    const size_t steps = std::string(c.left).size();
    for (size_t i = 0; i < steps; ++i) {
      left += "0123456789ABCDEF"[env.left()];
      right += "0123456789ABCDEF"[env.right()];
      env.step();
    }
    EXPECT_EQ(left, c.left) << std::hex << int(c.value);
    EXPECT_EQ(right.substr(0, std::string(c.right).size()), c.right) << std::hex << int(c.value);
  }
}

TEST(CmsEnvelope, ShapeWaitsForTheRampEndUnlessOffOrEnded) {
  CmsEnvelope env;
  env.write(0x86);  // repeating decay
  for (int i = 0; i < 5; ++i) env.step();
  env.write(0x8E);  // repeating rise: waits for the decay to end
  std::string levels;
  for (int i = 0; i < 14; ++i) {
    levels += "0123456789ABCDEF"[env.left()];
    env.step();
  }
  EXPECT_EQ(levels, "A9876543210012");

  env.write(0x96);           // resolution acts at once, the shape still waits
  EXPECT_EQ(env.left(), 2);  // position 3, lowest bit dropped

  CmsEnvelope ended;
  ended.write(0x84);
  for (int i = 0; i < 20; ++i) ended.step();
  ended.write(0x8E);  // an ended envelope takes the new shape at once
  EXPECT_EQ(ended.left(), 0);
  ended.step();
  EXPECT_EQ(ended.left(), 1);

  CmsEnvelope off;
  off.write(0x06);  // written while off: loads at once, but is not enabled
  EXPECT_FALSE(off.enabled());
  off.write(0x87);  // switched on: the new shape from its start
  EXPECT_EQ(off.left(), 15);
  EXPECT_EQ(off.right(), 0);
}

TEST(CmsChip, NewToneValuesWaitForTheEndOfTheHalfCycle) {
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // mid half cycle, in order
    std::vector<uint64_t> gaps;                       // half cycles from the last edge before them
  };
  const uint64_t old = Half(4, 0);
  const Case cases[] = {
      {{{0x08, 255}}, {old, Half(4, 255), Half(4, 255)}},
      {{{0x10, 5}}, {old, Half(5, 0), Half(5, 0)}},
      {{{0x08, 255}, {0x10, 5}}, {old, Half(5, 255), Half(5, 255)}},
      // The octave first: it loads at the next end, n one half cycle later.
      {{{0x10, 5}, {0x08, 255}}, {old, Half(5, 0), Half(5, 255), Half(5, 255)}},
  };
  for (const Case& c : cases) {
    CmsChip chip = ToneChip(4, 0);
    const uint64_t last = EdgeTimes(chip, chip.now() + 2 * old + old / 3).back();
    ASSERT_LT(chip.now() - last, old);
    ASSERT_GT(chip.now(), last);
    for (const auto& [reg, value] : c.writes) chip.write(reg, value);
    std::vector<uint64_t> times = {last};
    for (uint64_t t : EdgeTimes(chip, chip.now() + 4 * old)) times.push_back(t);
    const auto gaps = Gaps(times);
    ASSERT_GE(gaps.size(), c.gaps.size());
    EXPECT_EQ(std::vector<uint64_t>(gaps.begin(), gaps.begin() + static_cast<long>(c.gaps.size())), c.gaps)
        << c.writes.size() << " writes, first " << std::hex << int(c.writes[0].first);
  }
}

TEST(CmsChip, SyncHoldsEveryCounterLowAndReleasesThemHighInPhase) {
  CmsChip chip;
  chip.write(0x1C, 0x01);
  for (uint8_t c = 0; c < 6; ++c) {
    chip.write(c, 0x11);
    chip.write(static_cast<uint8_t>(0x08 + c), static_cast<uint8_t>(40 * c));
  }
  chip.write(0x11, 0x21);  // channels 2, 3: octaves 1, 2
  chip.write(0x14, 0x3F);
  EdgeTimes(chip, 300000);
  chip.write(0x1C, 0x03);
  chip.clearEdges();
  for (uint8_t c = 0; c < 6; ++c) EXPECT_FALSE(chip.toneHigh(c));
  EXPECT_TRUE(EdgeTimes(chip, chip.now() + 500000).empty());  // held: nothing moves

  chip.clearEdges();
  const uint64_t release = chip.now();
  chip.write(0x1C, 0x01);
  ASSERT_EQ(chip.edgeCount(), 1u);
  EXPECT_FLOAT_EQ(chip.edges()[0].left, 6.0f);  // all six rise together
  chip.clearEdges();
  for (uint8_t c = 0; c < 6; ++c) EXPECT_TRUE(chip.toneHigh(c));
  // Each channel's first fall comes one of its own half cycles later.
  const int octave[6] = {0, 0, 1, 2, 0, 0};
  uint64_t first = UINT64_MAX;
  const auto times = EdgeTimes(chip, release + Half(0, 0) + 1);
  for (uint8_t c = 0; c < 6; ++c) {
    const uint64_t fall = release + Half(octave[c], 40 * c);
    first = std::min(first, fall);
    EXPECT_NE(std::find(times.begin(), times.end(), fall), times.end()) << int(c);
  }
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(*std::min_element(times.begin(), times.end()), first);  // nothing moves before
}

TEST(CmsChip, MixOfToneAndNoise) {
  // Channel 0 at amplitude 8 left, 4 right, for each tone and noise bit.
  struct Case {
    uint8_t toneEnable, noiseEnable;
    bool tone, noise;
    float left;
  };
  const Case cases[] = {
      {1, 0, true, false, 8}, {1, 0, false, true, 0}, {0, 1, false, true, 8}, {0, 1, true, false, 0},
      {1, 1, true, true, 8},  {1, 1, true, false, 4}, {1, 1, false, true, 0}, {0, 0, false, false, 8},
  };
  for (const Case& c : cases) {
    CmsChip chip;
    chip.write(0x1C, 0x01);
    chip.write(0x00, 0x48);
    chip.write(0x14, c.toneEnable);
    chip.write(0x15, c.noiseEnable);
    chip.write(0x16, 0x03);  // noise follows channel 0: both move only at its half cycles
    // Find a moment with the tone and noise bits wanted.
    uint64_t t = chip.now();
    for (int i = 0; i < 200 && (chip.toneHigh(0) != c.tone || chip.noise(0).out != c.noise); ++i) {
      t += Half(0, 0);
      EdgeTimes(chip, t);
    }
    ASSERT_EQ(chip.toneHigh(0), c.tone);
    ASSERT_EQ(chip.noise(0).out, c.noise);
    EXPECT_FLOAT_EQ(chip.channelLeft(0), c.left) << int(c.toneEnable) << int(c.noiseEnable) << c.tone << c.noise;
    EXPECT_FLOAT_EQ(chip.channelRight(0), c.left / 2) << int(c.toneEnable) << int(c.noiseEnable) << c.tone << c.noise;
  }
}

TEST(CmsChip, EnvelopeShapesItsChannelAndSoundEnableSilences) {
  CmsChip chip;
  chip.write(0x1C, 0x01);
  chip.write(0x02, 0xBF);  // channel 2: 15 left, 11 right; no tone, no noise: a constant level
  chip.write(0x05, 0xFF);
  EXPECT_FLOAT_EQ(chip.channelLeft(2), 15);
  chip.write(0x18, 0xA3);                                 // constant 15, external clock, right inverted
  EXPECT_FLOAT_EQ(chip.channelLeft(2), 14.0f * 15 / 16);  // the amplitude loses bit 0
  EXPECT_FLOAT_EQ(chip.channelRight(2), 0);
  EXPECT_FLOAT_EQ(chip.channelLeft(5), 15);             // the other envelope's channel is untouched
  chip.write(0x18, 0xA7);                               // repeating decay, deferred: the constant runs to its ramp end
  for (int i = 0; i < 16; ++i) chip.write(0x18, 0xA7);  // each address write is a clock
  EXPECT_EQ(chip.envelope(0).left(), 14);
  EXPECT_FLOAT_EQ(chip.channelLeft(2), 14.0f * 14 / 16);
  EXPECT_FLOAT_EQ(chip.channelRight(2), 10.0f * 1 / 16);
  chip.write(0x18, 0x00);  // off: the plain amplitude again
  EXPECT_FLOAT_EQ(chip.channelLeft(2), 15);
  EXPECT_FLOAT_EQ(chip.channelRight(2), 11);

  chip.write(0x1C, 0x00);
  for (uint8_t c = 0; c < 6; ++c) EXPECT_FLOAT_EQ(chip.channelLeft(c) + chip.channelRight(c), 0) << int(c);
}

TEST(CmsChip, EdgesAddUpToWhatTheChannelsPutOut) {
  // Whatever runs (tones, noise at every rate, both envelopes, mixing of
  // all kinds), the edges reported are exactly the moves of the output.
  CmsChip chip;
  double left = 0, right = 0;
  const auto take = [&] {
    for (uint32_t i = 0; i < chip.edgeCount(); ++i) {
      left += chip.edges()[i].left;
      right += chip.edges()[i].right;
    }
    chip.clearEdges();
  };
  const std::pair<uint8_t, uint8_t> writes[] = {
      {0x1C, 0x01}, {0x00, 0xF7}, {0x01, 0x3C}, {0x02, 0xFF}, {0x03, 0x9A}, {0x04, 0x51}, {0x05, 0xEE},
      {0x08, 200},  {0x09, 17},   {0x0A, 90},   {0x0B, 250},  {0x0C, 3},    {0x0D, 128},  {0x10, 0x65},
      {0x11, 0x47}, {0x12, 0x73}, {0x14, 0x2D}, {0x15, 0x1B}, {0x16, 0x20}, {0x18, 0x8B}, {0x19, 0xB4},
      {0x16, 0x31}, {0x15, 0x3F}, {0x14, 0x3F}, {0x1C, 0x03}, {0x1C, 0x01}, {0x16, 0x02}, {0x19, 0xB5},
  };
  for (const auto& [reg, value] : writes) {
    chip.write(reg, value);
    take();
    const uint64_t until = chip.now() + 150000;
    while (!chip.run(until)) take();
    take();
  }
  double sumL = 0, sumR = 0;
  for (uint8_t c = 0; c < 6; ++c) {
    sumL += chip.channelLeft(c);
    sumR += chip.channelRight(c);
  }
  EXPECT_NEAR(left, sumL, 1e-3);
  EXPECT_NEAR(right, sumR, 1e-3);
}

TEST(CmsChip, EveryCycleMatchesTheChipSteppedOneCycleAtATime) {
  // Writes drawn at random (every register group, high octaves for many
  // events, all noise rates and both envelope clocks, sync and sound now
  // and then) at random moments, some together: the chip's edges, added
  // up, give the plain model's output at every cycle.
  for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 random(seed);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    const auto byte = [&] { return static_cast<uint8_t>(pick(256)); };
    CmsChip chip;
    cms_test::ClockedChip model;
    std::vector<platform::CmsEdge> edges;
    const auto take = [&] {
      edges.insert(edges.end(), chip.edges(), chip.edges() + chip.edgeCount());
      chip.clearEdges();
    };
    double left = 0, right = 0;
    for (int w = 0; w < 200; ++w) {
      uint8_t reg = 0x1C, value = 0x01;
      switch (w == 0 ? 9 : pick(10)) {
        case 0: reg = static_cast<uint8_t>(pick(6)), value = byte(); break;
        case 1: reg = static_cast<uint8_t>(0x08 + pick(6)), value = byte(); break;
        case 2: reg = static_cast<uint8_t>(0x10 + pick(3)), value = static_cast<uint8_t>(0x44 | (byte() & 0x33)); break;
        case 3: reg = static_cast<uint8_t>(0x14 + pick(2)), value = byte(); break;
        case 4: reg = 0x16, value = static_cast<uint8_t>(byte() & 0x33); break;
        case 5:
        case 6:
          reg = static_cast<uint8_t>(0x18 + pick(2)), value = static_cast<uint8_t>(byte() | (pick(4) ? 0x80 : 0));
          break;
        case 7: reg = 0x1C, value = static_cast<uint8_t>(pick(4)); break;
        default: break;
      }
      chip.write(reg, value);
      model.write(reg, value);
      if (reg >= 0x10 && reg < 0x13 && pick(2)) {  // n after the octave: it loads a half cycle later
        const auto n = static_cast<uint8_t>(0x08 + 2 * (reg - 0x10) + pick(2));
        const uint8_t to = byte();
        chip.write(n, to);
        model.write(n, to);
      }
      take();
      const uint64_t until = chip.now() + (pick(3) == 0 ? 0 : 1 + pick(6000));  // some writes come together
      while (!chip.run(until)) take();
      take();
      std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.clock < b.clock; });
      size_t e = 0;
      for (uint64_t t = model.now(); t < until; ++t) {
        for (; e < edges.size() && edges[e].clock <= t; ++e) {
          left += edges[e].left;
          right += edges[e].right;
        }
        float l, r;
        model.tick(l, r);
        ASSERT_NEAR(left, l, 1e-3) << "seed " << seed << ", write " << w << ", cycle " << t;
        ASSERT_NEAR(right, r, 1e-3) << "seed " << seed << ", write " << w << ", cycle " << t;
      }
      // What is left came with writes at the time reached, nothing later.
      edges.erase(edges.begin(), edges.begin() + static_cast<long>(e));
      for (const auto& edge : edges) ASSERT_EQ(edge.clock, until);
    }
  }
}

}  // namespace
