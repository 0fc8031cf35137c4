#include "host/sound/chip_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/cms/song.h"

namespace {

using host::ChipState;
using host::ChipStatePublisher;

// The contents follow from heardAt alone, so a reader can rebuild the state it should have got.
// For 1000 (3E8h) the registers hold E8h and the envelopes 03h.
ChipState stateAt(uint64_t heardAt) {
  ChipState s;
  s.heardAt = heardAt;
  s.position.ticks = heardAt;
  s.chips[0].registers.fill(static_cast<uint8_t>(heardAt));
  s.chips[1].envelopeLeft.fill(static_cast<uint8_t>(heardAt >> 8));
  return s;
}

TEST(ChipStatePublisher, TheNewestStateHeardByNowEvenWhenTheRingWentRound) {
  ChipStatePublisher p;
  ChipState got;
  EXPECT_FALSE(p.refreshAt(1000, got));  // nothing published
  p.publish(stateAt(100));
  p.publish(stateAt(200));
  p.publish(stateAt(300));
  EXPECT_FALSE(p.refreshAt(99, got));  // all still to be heard
  ASSERT_TRUE(p.refreshAt(250, got));
  EXPECT_EQ(got.position.ticks, 200u);
  EXPECT_FALSE(p.refreshAt(250, got));  // nothing newer
  ASSERT_TRUE(p.refreshAt(300, got));
  EXPECT_EQ(got.position.ticks, 300u);
  for (uint64_t t = 400; t < 400 + 100 * ChipStatePublisher::kSlots; t += 100) p.publish(stateAt(t));
  ASSERT_TRUE(p.refreshAt(1050, got));
  EXPECT_EQ(got.position.ticks, 1000u);
  EXPECT_EQ(got.chips[0].registers[31], static_cast<uint8_t>(1000));
  const uint64_t last = 300 + 100 * ChipStatePublisher::kSlots;
  ChipState newer = stateAt(last + 1000);
  EXPECT_FALSE(p.refreshAt(last + 500, newer));  // a reader never goes back
  EXPECT_EQ(newer.position.ticks, last + 1000);
}

TEST(ChipStatePublisher, StatesRetractedAreNeverHeard) {
  ChipStatePublisher p;
  for (uint64_t t = 100; t <= 500; t += 100) p.publish(stateAt(t));
  p.retract(250);  // what was to be heard after 250 was thrown away
  p.publish(stateAt(260));
  ChipState got;
  ASSERT_TRUE(p.refreshAt(1000, got));
  EXPECT_EQ(got.position.ticks, 260u);
  EXPECT_EQ(got.chips[0].registers[31], static_cast<uint8_t>(260));
}

TEST(ChipStatePublisher, AReaderNeverSeesAHalfWrittenState) {
  ChipStatePublisher p;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> reads{0};
  // The writer goes on until the reader has had its share of turns, so a
  // busy machine that starts the reader late still tests the race.
  std::thread writer([&] {
    for (uint64_t t = 1; t <= 300'000 || (reads < 20'000 && t <= 100'000'000); ++t) p.publish(stateAt(t));
    done = true;
  });
  uint64_t torn = 0;
  ChipState s;
  while (!done) {
    if (!p.refreshAt(UINT64_MAX, s)) continue;
    ++reads;
    const ChipState whole = stateAt(s.heardAt);
    torn += !(s.position.ticks == whole.position.ticks && s.chips[0].registers == whole.chips[0].registers &&
              s.chips[1].envelopeLeft == whole.chips[1].envelopeLeft);
  }
  writer.join();
  EXPECT_GT(reads.load(), 0u);
  EXPECT_EQ(torn, 0u);
}

TEST(ChipStatePublisher, FromTheCardAndTheSequencerAfterTheSamplesRendered) {
  // Tick 0: chip 1 voice 7 at A0, full; tick 10 (0.1 s): its amplitude halves.
  std::vector<uint8_t> bytes(platform::kSongHeaderBytes, 0);
  bytes[0] = 'C', bytes[1] = 'M', bytes[2] = 1, bytes[4] = 100;
  // Opcode 20h writes chip 1's register 00h and 34h its register 14h. 3Fh plus n waits n ticks, so
  // 49h waits 10 and 40h waits 1: a pass of 11 ticks, ended by FFh.
  bytes.insert(bytes.end(), {0x20, 0xFF, 0x34, 0x01, 0x49, 0x20, 0x77, 0x40, 0xFF});
  platform::SongCheck check = platform::checkSong(bytes);
  ASSERT_EQ(check.fault, platform::SongFault::None);
  platform::CmsSequencer sequencer(48000);
  platform::CmsCard card(48000);
  sequencer.play(std::move(check.song), 2);
  ChipStatePublisher p;
  enum Request { None, Pause, Resume };
  // The rows share one sequencer, so each goes on from the last. 2400 samples are 5 ticks; after
  // the pause at tick 10, 480 more reach tick 11, where the second pass sets the amplitude back to
  // FFh.
  const struct {
    Request request;   // before the samples
    uint32_t samples;  // rendered before the publication
    bool playing, paused;
    uint64_t ticks;  // 100 a second: 480 samples each
    uint8_t amplitude, soundEnable;
  } steps[] = {
      {None, 2400, true, false, 5, 0xFF, 0x01},   {None, 2400, true, false, 10, 0x77, 0x01},
      {Pause, 48000, true, true, 10, 0x77, 0x00},  // silenced, time held
      {Resume, 480, true, false, 11, 0xFF, 0x01},  // the second pass begins
      {None, 48000, false, false, 0, 0x77, 0x00},  // and ends
  };
  for (const auto& step : steps) {
    if (step.request == Pause) sequencer.pause();
    if (step.request == Resume) sequencer.resume();
    sequencer.render(step.samples, card);
    p.publish(card, sequencer, 0);
    ChipState s;
    ASSERT_TRUE(p.refresh(s));
    const platform::CmsPosition& at = s.position;
    EXPECT_EQ(at.playing, step.playing) << step.ticks;
    EXPECT_EQ(at.paused, step.paused) << step.ticks;
    EXPECT_EQ(at.ticks, step.ticks);
    if (at.playing) {
      EXPECT_EQ(std::tie(at.tickRate, at.passTicks, at.repeats), std::tuple(100, 11, 2));
    }
    EXPECT_EQ(s.chips[1].registers[0x00], step.amplitude) << step.ticks;
    EXPECT_EQ(s.chips[1].registers[0x14], 0x01);
    EXPECT_EQ(s.chips[1].registers[0x1C], step.soundEnable) << step.ticks;
  }
}

TEST(ShownChips, RunWhileAnEnvelopeOfASoundingChipIsOnAndRestOtherwise) {
  host::ShownChips chips(48000);
  const auto ran = [&] { return chips.card().chip(0).now(); };
  chips.write(0, 0x1C, 0x01);
  chips.advance(4800);
  EXPECT_EQ(ran(), 0u);  // no envelope: nothing to see of the chips' running
  chips.write(1, 0x19, 0x8A);
  chips.advance(4800);
  EXPECT_EQ(ran(), 0u);  // an envelope on a silent chip
  // Now the envelope and the sound are on the same chip. It is chip 1, yet chip 0's time is what
  // gets measured: the two run together.
  chips.write(1, 0x1C, 0x01);
  chips.advance(4800);
  const uint64_t running = ran();
  EXPECT_GT(running, 0u);
  chips.write(1, 0x1C, 0x00);
  chips.advance(48000 * 60);  // a minute of silence costs nothing
  EXPECT_EQ(ran(), running);
  // Chip 0 has been sounding since the first write, so its envelope alone is enough to start the
  // chips again.
  chips.write(0, 0x18, 0x84);
  chips.advance(4800);
  EXPECT_GT(ran(), running);
  EXPECT_NE(chips.card().view(0).envelopeLeft[0], 15);  // the decay has gone on
}

}  // namespace
