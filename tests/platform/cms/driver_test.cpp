/*
 * Plays songs through the driver's interrupt and checks the AX replies, the play status word and
 * the chip writes recorded with their sample numbers. Most tests load a song, move the machine's
 * time on and compare the log with positions worked out from the tick rate. Two helpers read the
 * log back as the end of a song and the starts of its passes. The last two tests use external
 * rendering, where samples are pulled from the sequencer directly and machine time does not
 * advance the song.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/cms/fixture.h"
#include "platform/cms/signature.h"
#include "platform/memory_map.h"

namespace {

using cms_test::kSongSegment;
using cms_test::kStatusOffset;
using cms_test::kStatusSegment;
using cms_test::Rig;
using cms_test::SongBytes;
using platform::ChipWrite;
using platform::Regs;

std::string BytesAt(const platform::Machine& m, uint16_t segment, uint16_t offset, uint32_t count) {
  std::string s(count, '\0');
  m.memory().readBlock(segment, offset, s.data(), count);
  return s;
}

// A one-second song at 10 ticks a second: a write at tick 0, one at tick 5.
const std::vector<uint8_t> kOneSecond = SongBytes(10, {0x00, 0x11, 0x44, 0x22, 0x08, 0x44, 0xFF});
// Index of the first write after the reset at a pass start (64 zeros, two enables).
constexpr size_t kResetWrites = 66;

TEST(CmsDriver, IsResidentWithItsSignatureAndOneVector) {
  Rig rig(44100, 0xBF);
  const auto& m = rig.machine;
  EXPECT_EQ(BytesAt(m, platform::kCmsDriverSegment, 0x0104, 6), "CMSDRV");
  EXPECT_EQ(m.vector(0xBF).segment, platform::kCmsDriverSegment);
  // The driver may claim just the vector it was configured with, so the lower ones from 0x80 up
  // must point elsewhere.
  for (int n = 0x80; n < 0xBF; ++n) EXPECT_NE(m.vector(static_cast<uint8_t>(n)).segment, platform::kCmsDriverSegment);

  platform::MachineConfig none;
  none.cms.vector.reset();
  platform::Machine without(none);
  EXPECT_EQ(without.cms(), nullptr);
  EXPECT_NE(BytesAt(without, platform::kCmsDriverSegment, 0x0104, 6), "CMSDRV");
}

TEST(CmsDriver, PlantedSignaturesGoWhereTheTestSays) {
  Rig rig;
  platform::plantCmsSignature(rig.machine, 0x85, 0x3000, "cmsdrv");
  platform::plantCmsSignature(rig.machine, 0xA0, 0x3100, platform::kCmsSignature, 0x0100);
  EXPECT_EQ(rig.machine.vector(0x85), (platform::FarPtr{0x3000, 0}));
  EXPECT_EQ(BytesAt(rig.machine, 0x3000, 0x0104, 6), "cmsdrv");
  EXPECT_EQ(rig.machine.vector(0xA0).segment, 0x3100);
  EXPECT_EQ(BytesAt(rig.machine, 0x3100, 0x0100, 6), "CMSDRV");
  Regs r;
  r.ax = 0x00FF;
  // 0x00FF is the request a real driver answers with 0x0100; an unchanged AX shows that nothing
  // replied.
  rig.machine.interrupt(0x85, r);  // no driver behind a planted copy
  EXPECT_EQ(r.ax, 0x00FF);
}

// The high byte of AX selects the request. For play the low byte is the repeat count, so 0x01FF
// succeeds, while pause with a low byte of 1 is refused with 0xFFFF and the song goes on.
TEST(CmsDriver, RequestsAnswerInAxAndKeepEveryOtherRegister) {
  struct Case {
    uint16_t ax;
    uint16_t reply;
    bool playingAfter;
  };
  const Case cases[] = {
      {0x00FF, 0x0100, true}, {0x0200, 0, true},      {0x0300, 0, true},      {0x0000, 0xFFFF, true},
      {0x00FE, 0xFFFF, true}, {0x01FF, 0, true},      {0x0201, 0xFFFF, true}, {0x0500, 0xFFFF, true},
      {0xFF00, 0xFFFF, true}, {0xFFFF, 0xFFFF, true}, {0x0401, 0xFFFF, true}, {0x0400, 0, false},
  };
  for (const Case& c : cases) {
    // A fresh rig per case, because the stop request ends the song that the other cases expect to
    // find playing.
    Rig rig;
    rig.load(kOneSecond);
    ASSERT_EQ(rig.call(0x0101).ax, 0);
    Regs in;
    in.ax = c.ax;
    // These pointers are valid for a play as well, since 0x01FF starts the song again from them.
    in.bx = kStatusOffset;
    in.cx = kSongSegment;
    in.dx = 0x1234;
    in.bp = 0x2345;
    in.si = 0x3456;
    in.di = 0x4567;
    in.flags = 0x0ED5;
    in.ds = 0x789A;
    in.es = kStatusSegment;
    Regs out = in;
    rig.machine.interrupt(0x80, out);
    Regs expected = in;
    // Comparing the whole register set with AX alone replaced catches a change to the flags or
    // segments too.
    expected.ax = c.reply;
    EXPECT_EQ(out, expected) << std::hex << c.ax;
    EXPECT_EQ(rig.status() != 0, c.playingAfter) << std::hex << c.ax;
  }
}

TEST(CmsDriver, ARefusedSongAnswersNonZeroAndLeavesPlayStatusAlone) {
  Rig rig;
  for (const auto& bad : {SongBytes(10, {0x40, 0xFF}, 2), SongBytes(0, {0x40, 0xFF}), SongBytes(10, {0x40, 0x90})}) {
    // Counted before the play, so that even the reset writes of a pass would show up as a refused
    // song touching the chips.
    const size_t before = rig.bus.writes.size();
    EXPECT_NE(rig.play(bad), 0);
    EXPECT_EQ(rig.status(), 0);
    rig.advanceMicros(100'000);
    EXPECT_EQ(rig.bus.writes.size(), before);  // nothing played
  }
  // The check reads no further than the buffer's 65,534 bytes: an end mark
  // in the 65,535th byte is not seen.
  std::vector<uint8_t> full = SongBytes(10, {});
  full.resize(platform::kSongBufferBytes, 0x40);
  full.push_back(0xFF);
  EXPECT_NE(rig.play(full), 0);
  EXPECT_EQ(rig.status(), 0);
}

TEST(CmsDriver, ARefusedSongStopsTheOneThatPlayed) {
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.advanceMicros(200'000);
  EXPECT_NE(rig.status(), 0);
  // 0x81 is no command the check accepts, so the play below is refused while the earlier song is
  // still running.
  rig.load(SongBytes(10, {0x81}));
  EXPECT_EQ(rig.call(0x0101).ax, 3);
  EXPECT_EQ(rig.status(), 0);
  rig.advanceMicros(2'000'000);
  // 200,000 microseconds at 44,100 samples a second is sample 8820. The first song's tick 5 would
  // have come at 22050 had it gone on.
  EXPECT_EQ(rig.bus.writes.back(), (ChipWrite{8820, 1, 0x1C, 0}));  // silenced at the refusal, nothing after
}

TEST(CmsDriver, TheRecordedWritesOfASmallSongFallOnTheSamplesOfTheirTicks) {
  Rig rig(44100);
  rig.advanceMicros(10'000);  // 441 samples in: the play starts there
  // 1000 ticks a second: tick 1 is at 44.1 samples, tick 4 at 176.4.
  const auto small = SongBytes(1000, {0x00, 0x0F, 0x3C, 0x01, 0x40, 0x01, 0x80, 0x80, 0x03, 0x00, 0xFF});
  // The first 0x80 in the song is the value for register 1; the second is a long wait whose two
  // bytes, low first, give 3 ticks. With the one-tick wait before it, the end falls on tick 4.
  ASSERT_EQ(rig.play(small), 0);
  rig.advanceMicros(1'000'000);
  // Time in small uneven steps gives the same writes at the same samples.
  Rig stepped(44100);
  stepped.advanceMicros(10'000);
  ASSERT_EQ(stepped.play(small), 0);
  // 200 pairs of 31 and 7 microseconds make 7.6 ms, well past the song's end at 4 ms, so both logs
  // are complete when compared.
  for (int i = 0; i < 400; ++i) stepped.advanceMicros(i % 2 ? 7 : 31);
  EXPECT_EQ(stepped.bus.writes, rig.bus.writes);
  const auto& w = rig.bus.writes;
  // 66 reset writes, three from the song and two that silence the chips at its end.
  ASSERT_EQ(w.size(), kResetWrites + 3 + 2);
  for (size_t i = 0; i < 64; ++i)
    EXPECT_EQ(w[i], (ChipWrite{441, static_cast<uint8_t>(i / 32), static_cast<uint8_t>(i % 32), 0})) << i;
  EXPECT_EQ(w[64], (ChipWrite{441, 0, 0x1C, 0x01}));
  EXPECT_EQ(w[65], (ChipWrite{441, 1, 0x1C, 0x01}));
  const std::vector<ChipWrite> song(w.begin() + kResetWrites, w.end());
  // Tick positions are rounded down to whole samples: 44.1 gives 44 and 176.4 gives 176, both
  // counted from the start at 441.
  EXPECT_EQ(song, (std::vector<ChipWrite>{{441, 0, 0x00, 0x0F},
                                          {441, 1, 0x1C, 0x01},
                                          {441 + 44, 0, 0x01, 0x80},
                                          {441 + 176, 0, 0x1C, 0x00},
                                          {441 + 176, 1, 0x1C, 0x00}}));
}

// The recorder counts samples from the machine's switch-on.
uint64_t EndOfSong(const Rig& rig) { return rig.bus.writes.back().sample; }

// Checks that rounding ticks to samples does not build up: after an hour the end must still lie
// within a millisecond of the exact time, also at tick rates that do not divide the sample rate.
TEST(CmsDriver, ASongLastsTheSumOfItsWaitsOverItsTickRate) {
  struct Case {
    uint32_t sampleRate;
    uint16_t tickRate;
    std::vector<uint8_t> song;
    uint64_t micros;  // its length
  };
  // An hour and 64 ticks at 997 ticks a second, mostly in long waits.
  std::vector<uint8_t> hour = SongBytes(997, {});
  uint64_t ticks = 997ull * 3600;
  // 997 * 3600 is 3,589,200 ticks: 54 waits of the largest size, 65,535, leave 50,310 for the one
  // appended below.
  for (; ticks >= 0xFFFF; ticks -= 0xFFFF) hour.insert(hour.end(), {0x80, 0xFF, 0xFF});
  hour.insert(hour.end(),
              {0x80, static_cast<uint8_t>(ticks), static_cast<uint8_t>(ticks >> 8), 0x00, 0x01, 0x7F, 0xFF});
  const std::vector<uint8_t> mixed = SongBytes(7, {0x00, 0x01, 0x40, 0x7F, 0x80, 0x10, 0x00, 0x80, 0x00, 0x00, 0xFF});
  const uint64_t hourMicros = 3'600'000'000ull + 64'000'000ull / 997;  // and the last 64 ticks
  // The mixed song waits 1, 64 and 16 ticks, and its long wait of zero adds nothing: 81 ticks at 7
  // a second is about 11.57 seconds.
  const Case cases[] = {
      {44100, 7, mixed, (1 + 64 + 16) * 1'000'000ull / 7},
      {48000, 7, mixed, (1 + 64 + 16) * 1'000'000ull / 7},
      {44100, 997, hour, hourMicros},
      {48000, 997, hour, hourMicros},
  };
  // The tick rate in the case just labels a failure; the driver takes the rate from the song's own
  // bytes.
  for (const Case& c : cases) {
    Rig rig(c.sampleRate);
    ASSERT_EQ(rig.play(c.song), 0);
    rig.at(c.micros - 1000);
    EXPECT_NE(rig.status(), 0) << c.sampleRate << " " << c.tickRate;
    rig.at(c.micros + 1000);
    EXPECT_EQ(rig.status(), 0) << c.sampleRate << " " << c.tickRate;
    // The last write is the silencing at the end of the song, so its sample number is the length
    // played.
    const double seconds = double(EndOfSong(rig)) / c.sampleRate;
    EXPECT_NEAR(seconds, double(c.micros) / 1e6, 0.001) << c.sampleRate << " " << c.tickRate;
  }
}

// Samples at which the pass resets begin (the first write of a reset is
// chip 0 register 0 set to 0, which these songs never write).
std::vector<uint64_t> PassStarts(const Rig& rig) {
  std::vector<uint64_t> starts;
  for (size_t i = 0; i + kResetWrites <= rig.bus.writes.size(); ++i)
    if (rig.bus.writes[i] == ChipWrite{rig.bus.writes[i].sample, 0, 0, 0}) {
      starts.push_back(rig.bus.writes[i].sample);
      // Steps over the rest of the reset; the loop's own increment adds the last one.
      i += kResetWrites - 1;
    }
  return starts;
}

TEST(CmsDriver, RepeatCountsPlayThatManyPassesAndZeroPlaysUntilStopped) {
  for (int repeats : {1, 3, 255}) {
    Rig rig;
    ASSERT_EQ(rig.play(kOneSecond, static_cast<uint8_t>(repeats)), 0);
    rig.at(repeats * 1'000'000ull - 1000);
    EXPECT_NE(rig.status(), 0) << repeats;
    rig.at(repeats * 1'000'000ull + 1000);
    EXPECT_EQ(rig.status(), 0) << repeats;
    const auto starts = PassStarts(rig);
    ASSERT_EQ(starts.size(), repeats);
    // Passes follow without a gap: pass 2 starts on sample 88200, exactly where pass 1 ends.
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(starts[i], 44100 * i);
    EXPECT_EQ(EndOfSong(rig), 44100u * repeats);
  }
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond, 0), 0);
  rig.at(300'000'000);  // five minutes
  EXPECT_NE(rig.status(), 0);
  // Passes start at 0, 1 and so on up to 300 seconds, and the one starting at the moment reached
  // is counted: 301.
  EXPECT_EQ(PassStarts(rig).size(), 301u);
  EXPECT_EQ(rig.call(0x0400).ax, 0);
  EXPECT_EQ(rig.status(), 0);
}

// With no waits a pass takes no time, so repeating it for a count of zero would loop forever
// inside the play. One pass runs, then the song is over.
TEST(CmsDriver, ASongWithoutWaitsEndsAsSoonAsItStartsWhateverItsRepeatCount) {
  for (int repeats : {1, 0}) {
    Rig rig;
    ASSERT_EQ(rig.play(SongBytes(10, {0x00, 0x0F, 0x80, 0x00, 0x00, 0x21, 0x07, 0xFF}), static_cast<uint8_t>(repeats)),
              0);
    EXPECT_EQ(rig.status(), 0) << repeats;
    // After the reset come the song's two writes and the two that silence the chips, all within
    // the play request itself.
    ASSERT_EQ(rig.bus.writes.size(), kResetWrites + 4);
    EXPECT_EQ(rig.bus.writes[kResetWrites + 1], (ChipWrite{0, 1, 0x01, 0x07}));
  }
}

// The song is held from 0.2 s to 3.2 s, so everything after the pause comes 3 s late: tick 5 moves
// from 0.5 s to 3.5 s, sample 154350, and the end from 1 s to 4 s, sample 176400.
TEST(CmsDriver, PauseHoldsTheSongAndSilencesResumeGoesOnAtTheSameTick) {
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.at(200'000);
  EXPECT_EQ(rig.call(0x0200).ax, 0);
  const std::vector<ChipWrite> silence{{8820, 0, 0x1C, 0}, {8820, 1, 0x1C, 0}};
  EXPECT_EQ(std::vector<ChipWrite>(rig.bus.writes.end() - 2, rig.bus.writes.end()), silence);
  rig.at(3'200'000);
  EXPECT_NE(rig.status(), 0);
  EXPECT_EQ(rig.bus.writes.back(), silence.back());  // nothing played while paused
  rig.call(0x0200);                                  // a second pause changes nothing
  EXPECT_EQ(rig.call(0x0300).ax, 0);
  rig.at(4'000'000 - 1000);
  EXPECT_NE(rig.status(), 0);
  rig.at(4'000'000 + 1000);
  EXPECT_EQ(rig.status(), 0);
  const std::vector<ChipWrite> after(rig.bus.writes.end() - 5, rig.bus.writes.end());
  EXPECT_EQ(after, (std::vector<ChipWrite>{{141120, 0, 0x1C, 0x01},  // the enables the song had
                                           {141120, 1, 0x1C, 0x01},
                                           {154350, 1, 0x02, 0x08},  // tick 5: 0.3 s after the resume
                                           {176400, 0, 0x1C, 0},
                                           {176400, 1, 0x1C, 0}}));
}

TEST(CmsDriver, PauseAndResumeWithoutASongDoNothing) {
  Rig rig;
  EXPECT_EQ(rig.call(0x0200).ax, 0);
  EXPECT_EQ(rig.call(0x0300).ax, 0);
  EXPECT_EQ(rig.call(0x0400).ax, 0);
  rig.advanceMicros(1'000'000);
  EXPECT_TRUE(rig.bus.writes.empty());
  // A pause after the end does not hold the next song.
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.advanceMicros(2'000'000);
  rig.call(0x0200);
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.advanceMicros(600'000);
  // 0.6 s into the second play, tick 5 has passed and its write to register 2 is the latest. A
  // held song would have stopped short of it.
  EXPECT_EQ(rig.bus.writes.back().reg, 0x02);
}

TEST(CmsDriver, PlayOverPlayReplacesTheSongAndPlayStatusStaysSet) {
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.at(300'000);
  // The program's own zero before the load, then the new song.
  ASSERT_EQ(rig.play(SongBytes(10, {0x21, 0x33, 0x49, 0xFF})), 0);
  EXPECT_EQ(rig.status(), 1);
  rig.at(1'200'000);
  EXPECT_NE(rig.status(), 0);  // the first song's end at 1 s is gone with it
  rig.at(1'300'000 + 1000);
  EXPECT_EQ(rig.status(), 0);
  std::vector<uint64_t> starts = PassStarts(rig);
  // The second play resets the chips again, at 0.3 s, which is sample 13230.
  EXPECT_EQ(starts, (std::vector<uint64_t>{0, 13230}));
  for (const ChipWrite& w : rig.bus.writes)
    EXPECT_NE(w, (ChipWrite{w.sample, 1, 0x02, 0x08}));  // tick 5 of the first song
}

TEST(CmsDriver, APlayWithAnotherStatusWordClearsTheOldOne) {
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.load(kOneSecond);
  // The registers are filled by hand so that the status pointer in ES:BX can name the word after
  // the usual one.
  Regs r;
  r.ax = 0x0101;
  r.es = kStatusSegment;
  r.bx = kStatusOffset + 2;
  r.cx = kSongSegment;
  rig.machine.interrupt(0x80, r);
  ASSERT_EQ(r.ax, 0);
  // A program still polling the first word would otherwise wait for a song that no longer reports
  // there.
  EXPECT_EQ(rig.status(), 0);
  EXPECT_NE(rig.machine.memory().read16(kStatusSegment, kStatusOffset + 2), 0);
}

TEST(CmsDriver, StopEndsTheSongAtOnceAndSilences) {
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.at(100'000);
  rig.call(0x0200);
  rig.at(200'000);
  EXPECT_EQ(rig.call(0x0400).ax, 0);
  EXPECT_EQ(rig.status(), 0);
  rig.call(0x0300);  // resume after a stop plays nothing
  rig.at(2'000'000);
  EXPECT_EQ(rig.status(), 0);
  // The last write is the silencing by the pause at 0.1 s, sample 4410. Stopping a song that is
  // already paused writes nothing more, and neither does the resume after it.
  EXPECT_EQ(rig.bus.writes.back(), (ChipWrite{4410, 1, 0x1C, 0}));
}

TEST(CmsDriver, TheSongIsCopiedAtThePlaySoLaterLoadsCannotTearIt) {
  Rig rig;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.load(std::vector<uint8_t>(1000, 0x81));  // garbage over the buffer
  rig.at(1'100'000);
  EXPECT_EQ(rig.status(), 0);
  // Index 0 after the reset is the write of tick 0, so this one is tick 5, played at 0.5 s
  // although the buffer was overwritten before.
  EXPECT_EQ(rig.bus.writes[kResetWrites + 1], (ChipWrite{22050, 1, 0x02, 0x08}));
}

TEST(CmsDriver, ExternalRenderingLeavesTimeToTheAudioThread) {
  Rig rig(44100, 0x80, platform::CmsRendering::External);
  platform::RecordingChipBus audio;
  ASSERT_EQ(rig.play(kOneSecond), 0);
  rig.advanceMicros(5'000'000);
  EXPECT_EQ(rig.status(), 1);  // the clock moved, the audio did not
  // One sample short of the song's end at 44100, so the pump below has no end to report yet.
  rig.machine.cms()->sequencer().render(44099, audio);
  rig.machine.pump();
  EXPECT_EQ(rig.status(), 1);
  rig.machine.cms()->sequencer().render(1, audio);
  // Rendering reaches the end but leaves guest memory alone; the status word changes on the
  // machine's side, in pump.
  EXPECT_EQ(rig.status(), 1);  // written only at the next event point
  rig.machine.pump();
  EXPECT_EQ(rig.status(), 0);
  EXPECT_EQ(audio.writes.back(), (ChipWrite{44100, 1, 0x1C, 0}));
  EXPECT_TRUE(rig.bus.writes.empty());  // the pump's bus is not used
}

TEST(CmsDriver, AnAudioThreadRendersWhileRequestsArrive) {
  Rig rig(48000, 0x80, platform::CmsRendering::External);
  platform::RecordingChipBus audio;
  // These two atomics are how the threads signal each other here. The recorded writes have no
  // lock, so they are left to the audio thread until it has been joined.
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread thread([&] {
    while (!done.load()) {
      rig.machine.cms()->sequencer().render(64, audio);
      ++blocks;
    }
  });
  const auto fast = SongBytes(1000, {0x00, 0x01, 0x40, 0x21, 0x02, 0x40, 0xFF});
  for (int i = 0; i < 200; ++i) {
    // A repeat count of zero keeps the song running until it is replaced or stopped, so requests
    // do not meet one that has run out.
    EXPECT_EQ(rig.play(i % 2 ? fast : kOneSecond, 0), 0);
    // One block may already have been under way when the count was read; the second to finish must
    // have begun after the play.
    for (const int seen = blocks.load(); blocks.load() < seen + 2;) std::this_thread::yield();
    rig.call(0x0200);
    rig.machine.pump();
    rig.call(0x0300);
    // Stopping on some rounds alone lets the other plays replace a song that is still running.
    if (i % 7 == 0) rig.call(0x0400);
  }
  rig.call(0x0400);
  done.store(true);
  thread.join();
  EXPECT_EQ(rig.status(), 0);
  // Samples may repeat but not go back, even where a play, pause or stop came in between blocks.
  for (size_t i = 1; i < audio.writes.size(); ++i) ASSERT_LE(audio.writes[i - 1].sample, audio.writes[i].sample);
  ASSERT_FALSE(audio.writes.empty());
}

}  // namespace
