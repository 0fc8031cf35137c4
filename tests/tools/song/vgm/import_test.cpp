/*
 * Checks the VGM import by building logs in memory, reading them with readVgm, converting them
 * with importVgm and comparing the result with expected events or messages. Songs are mostly not
 * inspected as bytes: EventsOf judges one and reads its stream back as register writes with ticks,
 * so the encoding may change as long as the events stay. The long song is also played through the
 * CMS sequencer into a recording bus. Expected ticks follow from the log's sample times at 44,100
 * a second and the tick rate the importer picks.
 */
#include "song/vgm/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/cms/sequencer.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"
#include "song/vgm/file.h"
#include "tools/song/vgm/vgm_log.h"

namespace {

using song::RegisterWrite;
using vgm_test::Log;

// One frame at 60 Hz: 44,100 / 60 samples, the wait that command 62h stands for. In a song
// imported at 60 ticks a second it is exactly one tick.
constexpr uint32_t k60th = 735;

std::variant<song::VgmImported, std::string> TryImport(const std::vector<uint8_t>& file,
                                                       const song::VgmImportOptions& options = {}) {
  const auto log = song::readVgm(file);
  if (const auto* e = std::get_if<song::VgmError>(&log))
    return "offset " + std::to_string(e->offset) + ": " + e->message;
  auto imported = song::importVgm(std::get<song::VgmLog>(log), options);
  if (const auto* e = std::get_if<song::VgmImportError>(&imported)) return e->message;
  return std::get<song::VgmImported>(imported);
}

song::VgmImported Import(const std::vector<uint8_t>& file, const song::VgmImportOptions& options = {}) {
  auto r = TryImport(file, options);
  // On a refusal the test is marked as failed and an empty result returned, so a caller must check
  // the number of songs or use at(0), which throws, before it reads songs[0].
  if (const auto* e = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << *e;
    return {};
  }
  return std::get<song::VgmImported>(r);
}

// The song as the driver takes it, read back.
song::StreamEvents EventsOf(const std::vector<uint8_t>& song) {
  const auto verdict = song::judgeSong(song, song.size());
  EXPECT_TRUE(verdict.valid) << verdict.problem;
  return song::readStream(verdict.song.stream);
}

bool Mentions(const song::VgmImported& imported, const std::string& text) {
  return std::any_of(imported.summary.begin(), imported.summary.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

song::VgmImportOptions NoFade() {
  song::VgmImportOptions o;
  // 0 switches the fade off. Left unset, the option gives the default fade, 300 ticks at 60 Hz,
  // which would add ticks and amplitude writes to a looped song.
  o.fadeSeconds = 0;
  return o;
}

struct LogCase {
  const char* name;
  std::vector<uint8_t> file;
  uint16_t rate;
  std::vector<RegisterWrite> writes;
  uint64_t ticks;
  song::VgmImportOptions options = {};
};

TEST(VgmImport, LogsGiveTheirWritesAtTheirTicks) {
  // The second write of 0Fh to register 0 repeats what the chip holds and must not come back. The
  // waits add up to 1 + 2 + 1 frames, hence 4 ticks, the last of them after the final write.
  const Log oneChip = Log()
                          .write(0x1C, 1)
                          .write(0x14, 0x01)
                          .write(0x00, 0x0F)
                          .write(0x08, 100)
                          .write(0x10, 3)
                          .raw({0x62})
                          .write(0x00, 0x0F)  // changes nothing
                          .write(0x08, 120)
                          .raw({0x62, 0x62})
                          .write(0x00, 0)
                          .raw({0x62});
  const std::vector<RegisterWrite> oneChipWrites = {{0, 0, 0x1C, 1},   {0, 0, 0x14, 1}, {0, 0, 0x00, 0x0F},
                                                    {0, 0, 0x08, 100}, {0, 0, 0x10, 3}, {1, 0, 0x08, 120},
                                                    {3, 0, 0x00, 0}};
  // Headers of other versions and sizes. Below 1.50 the data offset is not
  // read, whatever stands there.
  auto early = [](uint32_t version, size_t dataStart) {
    // Puts an offset far past the end of the file in 34h for versions below 1.50, so a reader that
    // used it would fail instead of finding the data at 40h.
    Log log;
    log.version(version, dataStart);
    if (version < 0x150) log.field(0x34, 0x1000);
    return log.write(0x00, 5).raw({0x62}).bytes();
  };
  // Retuning keeps the pitch: tone 100 at 8 MHz divides by 511 - 100 = 411, and 411 * 7,159,090 /
  // 8,000,000 = 367.8 gives 511 - 367.8 = 143; the untouched tone 0 of channel 1 becomes 54 the
  // same way. For the wait forms the running sums 100, 835, 1717, 1733, 1748 and 1749 samples are
  // scaled by 1000 / 44,100 and rounded to ticks 2, 19, 39, 39, 40 and 40. A check after the loop
  // picks a case by its index, 5, so a new case belongs after that one.
  const std::vector<LogCase> cases = {
      {"one chip at 60 Hz", oneChip.bytes(), 60, oneChipWrites, 4},
      {"the same packed", Log(oneChip).packed().bytes(), 60, oneChipWrites, 4},
      {"two chips at 50 Hz",
       Log()
           .clock(7159090 | song::kVgmTwoChips)
           .write(0x1C, 1, 0)
           .write(0x1C, 1, 1)
           .write(0x00, 0x11, 1)
           .raw({0x63})
           .write(0x00, 0x22, 1)
           .raw({0x63})
           .bytes(),
       50,
       {{0, 0, 0x1C, 1}, {0, 1, 0x1C, 1}, {0, 1, 0x00, 0x11}, {1, 1, 0x00, 0x22}},
       2},
      {"a second chip the header does not declare",
       Log().write(0x00, 5, 1).write(0x00, 6).raw({0x62}).bytes(),
       60,
       {{0, 0, 0x00, 6}},
       1},
      {"another clock: the tone retuned",
       Log().clock(8'000'000).write(0x08, 100).write(0x10, 3).raw({0x62}).bytes(),
       60,
       {{0, 0, 0x08, 143}, {0, 0, 0x09, 54}, {0, 0, 0x10, 3}},
       1},  // channel 1 keeps its (0, 0) pitch too
      {"other chips mixed in",
       Log()
           .field(0x0C, 3579545)
           .field(0x2C, 7670453)
           .raw({0x50, 0x9F})
           .write(0x00, 0x0F)
           .raw({0x52, 0x28, 0x00, 0x67, 0x66, 0x00, 4, 0, 0, 0, 1, 2, 3, 4, 0x80})
           .raw({0x68, 0x66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0, 0, 0, 0, 0x94, 0, 0x4F, 0, 0xA0, 0, 0})
           .raw({0x62})
           .write(0x00, 0)
           .raw({0x62})
           .bytes(),
       60,
       {{0, 0, 0x00, 0x0F}, {1, 0, 0x00, 0}},
       2},
      {"each wait form, at 1000 a second",
       Log()
           .write(0x00, 1)
           .raw({0x61, 100, 0})
           .write(0x01, 2)
           .raw({0x62})
           .write(0x02, 3)
           .raw({0x63})
           .write(0x03, 4)
           .raw({0x7F})
           .write(0x04, 5)
           .raw({0x8F})
           .write(0x05, 6)
           .raw({0x70})
           .write(0x00, 7)
           .bytes(),
       1000,
       {{0, 0, 0, 1}, {2, 0, 1, 2}, {19, 0, 2, 3}, {39, 0, 3, 4}, {39, 0, 4, 5}, {40, 0, 5, 6}, {40, 0, 0, 7}},
       40},
      {"a loop after its intro, played twice",
       Log()
           .write(0x1C, 1)
           .write(0x00, 0x0F)
           .raw({0x62})
           .loopHere(2 * k60th)
           .write(0x08, 10)
           .raw({0x62})
           .write(0x08, 20)
           .raw({0x62})
           .bytes(),
       60,
       {{0, 0, 0x1C, 1}, {0, 0, 0x00, 0x0F}, {1, 0, 0x08, 10}, {2, 0, 0x08, 20}, {3, 0, 0x08, 10}, {4, 0, 0x08, 20}},
       5,
       NoFade()},
      {"envelope and control writes act when written; one tick keeps their order",
       Log()
           .write(0x18, 0x82)
           .write(0x1C, 2)
           .write(0x1C, 1)
           .raw({0x62})
           .write(0x18, 0x82)
           .write(0x00, 3)
           .write(0x00, 4)
           .write(0x00, 4)
           .raw({0x62})
           .bytes(),
       60,
       {{0, 0, 0x18, 0x82}, {0, 0, 0x1C, 2}, {0, 0, 0x1C, 1}, {1, 0, 0x18, 0x82}, {1, 0, 0x00, 4}},
       2},
      {"version 1.00: the data at 40h, no clock field", early(0x100, 0x40), 60, {{0, 0, 0, 5}}, 1},
      {"version 1.50: data offset 0Ch", early(0x150, 0x40), 60, {{0, 0, 0, 5}}, 1},
      {"version 1.51: the data at 80h", early(0x151, 0x80), 60, {{0, 0, 0, 5}}, 1},
      {"the clock field lies past the data start", early(0x171, 0xC0), 60, {{0, 0, 0, 5}}, 1},
      {"silence after the last write, short of a tick, is kept: the song ends on the next tick",
       Log().write(0x00, 5).raw({0x62}).write(0x00, 6).raw({0x62}).wait(100).bytes(),
       60,
       {{0, 0, 0, 5}, {1, 0, 0, 6}},
       3},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const song::VgmImported imported = Import(c.file, c.options);
    ASSERT_EQ(imported.songs.size(), 1u);
    EXPECT_EQ(imported.tickRate, c.rate);
    const song::StreamEvents events = EventsOf(imported.songs[0]);
    EXPECT_EQ(events.writes, c.writes);
    EXPECT_EQ(events.ticks, c.ticks);
    EXPECT_EQ(imported.songs[0][4] | imported.songs[0][5] << 8, c.rate);
  }
  // Other chips are named; a log of none of ours is refused by their names.
  EXPECT_TRUE(Mentions(Import(cases[5].file), "SN76489, YM2612"));
  // The header ends at 40h and so has no clock field for our chips, yet such a log is imported
  // above. Only the absence of their writes can make the importer refuse this one.
  const auto refused = TryImport(Log().version(0x150, 0x40).field(0x0C, 3579545).raw({0x50, 0x9F, 0x62}).bytes());
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("it drives SN76489"), std::string::npos)
      << std::get<std::string>(refused);
}

TEST(VgmImport, TextsComeFromTheTagAsCodePage437CutTo32) {
  struct Case {
    const char* name;
    // The eleven GD3 strings in tag order: 0 and 1 are the track's title in English and in the
    // original script, 2 and 3 the game, 6 and 7 the author, 10 the notes. Entries not given stay
    // empty, and nullopt means a log without a tag.
    std::optional<std::array<std::u16string, 11>> tag;
    song::VgmImportOptions options;
    std::string title, composer, remarks;
  };
  song::VgmImportOptions given;
  given.title = "Given title";
  given.composer = "Zoë";
  given.remarks = "given remarks";
  // The texts have an order of sources. The title goes from the option to the English, the
  // original script and the fallback; the composer ends up empty if nothing is found; the remarks
  // go from the option to the game, then the first line of the notes, then a fixed phrase.
  const std::vector<Case> cases = {
      {"English",
       std::array<std::u16string, 11>{u"Title", u"タイトル", u"Game", u"", u"", u"", u"Author"},
       {},
       "Title",
       "Author",
       "Game"},
      {"the original script when the English is empty",
       std::array<std::u16string, 11>{u"", u"Zoë’s Ωmega", u"", u"Łódź", u"", u"", u"", u"Œuvre"},
       {},
       "Zo\x89's \xEAmega",
       "OEuvre",
       "L\xA2"
       "dz"},
      {"cut to 32, kana as '?'",
       std::array<std::u16string, 11>{u"A very long title that goes on and on and on", u"", u"ゲーム", u"", u"", u"",
                                      u"“Full-width” ＡＢＣ"},
       {},
       "A very long title that goes on a",
       "\"Full-width\" ABC",
       "?-?"},
      {"none", std::nullopt, {}, "fallback", "", "Imported from VGM"},
      {"no game: the notes' first line",
       std::array<std::u16string, 11>{u"Title", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"Remarks\r\nmore"},
       {},
       "Title",
       "",
       "Remarks"},
      {"given texts win", std::array<std::u16string, 11>{u"Title", u"", u"Game", u"", u"", u"", u"Author"}, given,
       "Given title", "Zo\x89", "given remarks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    log.write(0x00, 1).raw({0x62});
    if (c.tag) log.tag(*c.tag);
    song::VgmImportOptions options = c.options;
    options.fallbackTitle = "fallback";
    const auto song = Import(log.bytes(), options).songs.at(0);
    auto text = [&](size_t at) {
      std::string t(song.begin() + static_cast<std::ptrdiff_t>(at),
                    song.begin() + static_cast<std::ptrdiff_t>(at + 32));
      // Takes off the blank padding. For an all-blank field find_last_not_of gives npos, and npos
      // + 1 wraps to 0, so the result is empty.
      return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(text(32), c.title);
    EXPECT_EQ(text(64), c.composer);
    EXPECT_EQ(text(96), c.remarks);
  }
}

TEST(VgmImport, RetunedTonesKeepTheirPitchWithinTheReportedCents) {
  // Every octave at a few tone numbers, one a frame, at 8 MHz.
  constexpr double kClock = 8'000'000;
  Log log;
  log.clock(8'000'000);
  std::vector<song::ChipTone> played;
  for (uint8_t octave = 0; octave < 8; ++octave) {
    for (int n : {0, 37, 90, 128, 200, 254}) {
      // 254 in octave 7 would need a divisor of 257 * 7,159,090 / 8,000,000 = 230, or tone 281,
      // and a tone register ends at 255. In the octaves below, the same tone moves up one: twice
      // the divisor is 460, tone 51 in the next octave.
      if (octave == 7 && n > 128) continue;  // above the range of our clock
      log.write(0x08, static_cast<uint8_t>(n)).write(0x10, octave).raw({0x62});
      played.push_back({octave, static_cast<uint8_t>(n)});
    }
  }
  const song::VgmImported imported = Import(log.bytes());
  // Rounding to a whole tone is off by at most half a step. Steps are widest at the top of an
  // octave, 1200 * log2(257 / 256) = 6.75 cents, so the limit of 3.5 leaves little room. A value
  // above 0 shows that the error is reported at all.
  EXPECT_GT(imported.worstCents, 0);
  EXPECT_LT(imported.worstCents, 3.5);  // half the widest step between two tones
  // The chip's tone at the end of each frame against the log's.
  const auto events = EventsOf(imported.songs.at(0));
  uint8_t n = 0, octave = 0;
  size_t w = 0;
  for (size_t frame = 0; frame < played.size(); ++frame) {
    // Only changes are in the stream, so tone and octave carry over from frame to frame. A frame
    // is one tick here, and the writes up to tick `frame` give what sounds in it.
    for (; w < events.writes.size() && events.writes[w].tick <= frame; ++w) {
      if (events.writes[w].reg == 0x08) n = events.writes[w].value;
      // The mask keeps channel 0's octave; channel 1 has the high nibble of the same register.
      if (events.writes[w].reg == 0x10) octave = events.writes[w].value & 7;
    }
    const double wanted = kClock * std::ldexp(1.0, played[frame].octave) / (512.0 * (511 - played[frame].tone));
    EXPECT_LE(std::fabs(song::centsOff({octave, n}, wanted)), imported.worstCents + 1e-9) << "frame " << frame;
  }
}

TEST(VgmImport, RoundingToTicksNeverDriftsOverTenMinutes) {
  // Writes 3001 samples apart fall on no common period: each goes to the
  // tick nearest its sample, counted from the start.
  constexpr uint32_t kApart = 3001;
  Log log;
  uint64_t samples = 0;
  std::vector<uint64_t> at;
  for (int i = 0; samples < 10ull * 60 * song::kVgmSampleRate; ++i, samples += kApart) {
    // The value runs through 1 to 15 and so differs from the one before it. A repeated value would
    // be dropped, and write i of the song would no longer pair with at[i].
    log.write(0x00, static_cast<uint8_t>(1 + i % 15)).wait(kApart);
    at.push_back(samples);
  }
  const song::VgmImported imported = Import(log.bytes());
  EXPECT_EQ(imported.tickRate, song::kFinestTickRate);
  EXPECT_FALSE(imported.exactRate);
  EXPECT_LE(imported.worstSamples, song::kVgmSampleRate / 2000.0);
  const auto events = EventsOf(imported.songs.at(0));
  ASSERT_EQ(events.writes.size(), at.size());
  for (size_t i = 0; i < at.size(); ++i) {
    // At 1000 ticks a second 3001 samples are 68.05 ticks. Rounding the waits one by one would
    // lose 0.05 tick at each of the 8818 writes, about 440 ticks by the end; rounding the running
    // sum stays within half a tick.
    const double exact = static_cast<double>(at[i]) * song::kFinestTickRate / song::kVgmSampleRate;
    ASSERT_LE(std::fabs(static_cast<double>(events.writes[i].tick) - exact), 0.5) << "write " << i;
  }
}

TEST(VgmImport, NoiseAtAnotherClockIsNamedOnlyWhereItPlaysAtARateThatFollowsTheClock) {
  // Noise generator 0 serves channels 0-2, generator 1 channels 3-5; rate 3
  // follows a tone channel, which is retuned.
  struct Case {
    const char* what;
    // noiseEnable goes to 15h, one bit per channel. noiseRate goes to 16h, generator 0 in the low
    // nibble and generator 1 in the high one: 0x30 is rate 3 for channels 3 to 5. Generator 0 then
    // stands at rate 0, but with no channel using it that must not be named.
    uint8_t noiseEnable, noiseRate;
    bool named;
  };
  const Case cases[] = {
      {"no noise", 0x00, 0x00, false},
      {"channel 1 at rate 0", 0x02, 0x00, true},
      {"channel 3 at rate 3", 0x08, 0x30, false},
      {"channel 3 at rate 1", 0x08, 0x10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = Log()
                          .clock(8'000'000)
                          .write(0x08, 100)
                          .write(0x10, 3)
                          .write(0x14, 0x01)
                          .write(0x16, c.noiseRate)
                          .write(0x15, c.noiseEnable)
                          .write(0x00, 0xFF)
                          .raw({0x62})
                          .bytes();
    EXPECT_EQ(Mentions(Import(file), "noise rates 0 to 2 follow the clock"), c.named);
  }
}

TEST(VgmImport, LoopsPlayWholeThenFadeOut) {
  // An intro frame at full amplitude, then a loop of two frames (1/30 s),
  // each writing its tone.
  struct Case {
    const char* what;
    uint32_t loopSamples;  // as the header gives them
    int loops;
    std::optional<double> fade;
    uint64_t ticks;
    size_t toneWrites;
    bool fades;
    uint32_t fullThrough;  // no amplitude below full up to this tick
  };
  // At 60 Hz the song takes 1 tick for the intro and 2 for a pass. A fade longer than the loop is
  // added after the passes: 0.1 s is 6 ticks, 7 + 6 = 13. One that fits into the loop is laid over
  // the last pass: 0.03 s is 2 ticks, so the length stays 7 and full amplitude ends at tick 5. An
  // unset fade lasts 5 s, 300 ticks.
  const Case cases[] = {
      {"--loops 0: the intro and the loop once, nothing marked", 2 * k60th, 0, std::nullopt, 3, 2, false, 3},
      {"a loop shorter than the fade: it goes on under the fade", 2 * k60th, 1, std::nullopt, 3 + 300, 2 + 300, true,
       3},
      {"three passes, no fade", 2 * k60th, 3, 0.0, 7, 6, false, 7},
      {"three passes whole, then a fade of 6 ticks", 2 * k60th, 3, 0.1, 7 + 6, 6 + 6, true, 7},
      {"a fade shorter than the loop: over the end of the last pass", 2 * k60th, 3, 0.03, 7, 6, true, 5},
      {"a loop offset with a length of 0: no loop", 0, 2, std::nullopt, 3, 2, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tones alternate between 1 and 2, so none is dropped as a repeat and counting them counts
    // the loop's frames.
    const auto file = Log()
                          .write(0x00, 0xFF)
                          .raw({0x62})
                          .loopHere(c.loopSamples)
                          .write(0x08, 1)
                          .raw({0x62})
                          .write(0x08, 2)
                          .raw({0x62})
                          .bytes();
    song::VgmImportOptions options;
    options.loops = c.loops;
    options.fadeSeconds = c.fade;
    const auto imported = Import(file, options);
    const auto events = EventsOf(imported.songs.at(0));
    EXPECT_EQ(events.ticks, c.ticks);
    const auto tones =
        std::count_if(events.writes.begin(), events.writes.end(), [](const RegisterWrite& w) { return w.reg == 0x08; });
    EXPECT_EQ(static_cast<size_t>(tones), c.toneWrites);
    // A fade writes the amplitude down to nothing by the end, never up.
    std::vector<RegisterWrite> amplitudes;
    std::copy_if(events.writes.begin(), events.writes.end(), std::back_inserter(amplitudes),
                 [](const RegisterWrite& w) { return w.reg == 0x00; });
    ASSERT_FALSE(amplitudes.empty());
    EXPECT_EQ(amplitudes.back().value == 0, c.fades);
    for (size_t i = 1; i < amplitudes.size(); ++i) EXPECT_LE(amplitudes[i].value & 15, amplitudes[i - 1].value & 15);
    for (const RegisterWrite& w : amplitudes) {
      if (w.tick <= c.fullThrough) {
        EXPECT_EQ(w.value, 0xFF) << "tick " << w.tick;
      }
    }
    // With --loops 0 the passes count as one in the limit below: 1 + 2 * 1 = 3 ticks. Only a
    // longer song had to go on with the loop to have something to fade.
    EXPECT_EQ(Mentions(imported, "marks nothing"), c.loops == 0 && c.loopSamples != 0);
    // Longer than the intro and the passes: the fade came after them.
    EXPECT_EQ(Mentions(imported, "as the loop goes on"),
              c.ticks > 1 + 2u * static_cast<unsigned>(std::max(1, c.loops)));
    EXPECT_EQ(Mentions(imported, "the header gives the loop no length"), c.loopSamples == 0);
  }
}

// Records what the driver writes to the chips, at which sample.
class BusLog final : public platform::ChipBus {
 public:
  // Time reaches the bus as steps, so their sum is the time of a write. The test sets `now` itself
  // to place a part within the whole.
  void advance(uint32_t samples) override { now += samples; }
  void write(uint8_t chip, uint8_t reg, uint8_t value) override { writes.push_back({now, chip, reg, value}); }
  uint64_t now = 0;
  std::vector<RegisterWrite> writes;  // `tick` holds the sample
};

TEST(VgmImport, TooLongIsRefusedWithWhatFitsOrSplitIntoPartsThatPlayLikeTheWhole) {
  // 20 minutes at 60 Hz: every frame moves an amplitude and a tone, now
  // and then the noise and an envelope.
  Log log;
  log.write(0x1C, 1).write(0x14, 0x3F).write(0x15, 0x08);
  constexpr int kFrames = 20 * 60 * 60;
  for (int f = 0; f < kFrames; ++f) {
    // An amplitude or tone register is written again only 6 or 5 frames later, so at a cut much of
    // the state comes from earlier frames and the next part must restore it.
    log.write(static_cast<uint8_t>(f % 6), static_cast<uint8_t>(f * 7))
        .write(static_cast<uint8_t>(0x08 + f % 5), static_cast<uint8_t>(f));
    if (f % 97 == 0)
      log.write(0x16, static_cast<uint8_t>(f / 97 % 3)).write(0x18, static_cast<uint8_t>(0x80 | (f / 97 % 8) << 1));
    log.raw({0x62});
  }
  const auto file = log.bytes();
  const auto refused = TryImport(file);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find(" at 60 ticks a second"), std::string::npos)
      << std::get<std::string>(refused);
  EXPECT_NE(std::get<std::string>(refused).find("fits up to "), std::string::npos);

  song::VgmImportOptions options;
  options.split = true;
  options.fallbackTitle = "Long";
  const song::VgmImported imported = Import(file, options);
  ASSERT_GT(imported.songs.size(), 1u);
  EXPECT_TRUE(Mentions(imported, "a short gap between parts is possible"));

  // The parts one after another through the driver, at 44,100 samples a
  // second: 735 a tick.
  platform::CmsSequencer sequencer(song::kVgmSampleRate);
  BusLog bus;
  uint64_t partStart = 0;
  for (size_t k = 0; k < imported.songs.size(); ++k) {
    const auto& part = imported.songs[k];
    ASSERT_LE(part.size(), song::kMaxSongBytes);
    const auto verdict = song::judgeSong(part, part.size());
    ASSERT_TRUE(verdict.valid) << "part " << k + 1;
    const std::string title(part.begin() + 32, part.begin() + 64);
    EXPECT_EQ(title.substr(0, title.find_last_not_of(' ') + 1),
              "Long " + std::to_string(k + 1) + "/" + std::to_string(imported.songs.size()));
    // Stamps the part's writes in the time of the whole log. The part's length in ticks decides
    // where the next one starts, not how far render ran, as rendering goes in whole frames until
    // the sequencer stops.
    bus.now = partStart;
    sequencer.play(verdict.song, 1);
    while (sequencer.playing()) sequencer.render(k60th, bus);
    partStart += verdict.song.passTicks * k60th;
  }
  // No tick may be lost or doubled at a cut: the parts add up to the 72,000 frames of the log.
  EXPECT_EQ(partStart, uint64_t{kFrames} * k60th);

  // At the end of every frame the chips hold what the log left in them.
  std::array<std::array<uint8_t, 32>, 2> played{}, logged{};
  logged[0][0x1C] = 1;
  const auto source = std::get<song::VgmLog>(song::readVgm(file));
  size_t p = 0, l = 0;
  // States are compared, not lists of writes: a part's opening writes have no counterpart in the
  // log, and the importer drops repeats. Both lists are applied up to and including the frame's
  // sample, since writes fall exactly on it.
  for (uint64_t frame = 0; frame < kFrames; ++frame) {
    const uint64_t end = frame * k60th;
    for (; p < bus.writes.size() && bus.writes[p].tick <= end; ++p)
      played[bus.writes[p].chip][bus.writes[p].reg] = bus.writes[p].value;
    for (; l < source.writes.size() && source.writes[l].sample <= end; ++l)
      logged[0][source.writes[l].reg] = source.writes[l].value;
    ASSERT_EQ(played[0], logged[0]) << "frame " << frame;
  }
}

TEST(VgmImport, BadInputIsRefusedWithItsOffset) {
  const auto good = Log().write(0x00, 1).raw({0x62}).bytes();
  auto cut = [](std::vector<uint8_t> b, size_t size) {
    b.resize(size);
    return b;
  };
  // Overwrites a 32-bit header field, low byte first, in a copy. The offsets count from their
  // field, so 4 at 1Ch means 20h, inside the header.
  auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  const auto packed = Log::Gzip(good);
  auto damaged = packed;
  // Bytes 12 and 13 lie past the fixed 10-byte gzip header, so the file is still taken as gzip and
  // fails in what follows.
  damaged[12] ^= 0xFF;
  damaged[13] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    size_t offset;
    bool packed;
    std::string says;
  };
  // The log's commands start at 100h and a register write takes three bytes, so the command after
  // it is at 103h. Taking 10 bytes from the packed file removes its 8-byte trailer and 2 bytes of
  // data; the offset is then the shortened length.
  const std::vector<Case> cases = {
      {"no signature", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, 0, false, "no \"Vgm \" signature"},
      {"a truncated header", cut(good, 0x30), 0x30, false, "header is cut off"},
      {"the end offset past the end", cut(good, good.size() - 1), 0x04, false, "the file is cut off"},
      {"the data offset past the end", with(good, 0x34, 0x1000), 0x34, false, "past the end of the file"},
      {"the GD3 offset past the end", with(good, 0x14, 0x1000), 0x14, false, "past the end of the file"},
      {"the loop offset outside the stream", with(good, 0x1C, 4), 0x1C, false, "outside the stream"},
      {"the loop offset inside a command", with(good, 0x1C, 0x100 + 1 - 0x1C), 0x1C, false, "inside a command"},
      {"an unknown command", Log().write(0x00, 1).raw({0x2A}).bytes(), 0x103, false, "unknown command 2Ah"},
      {"a wait cut off", Log().write(0x00, 1).raw({0x61, 1}).noEnd().bytes(), 0x103, false, "cut off"},
      {"a data block running past the end", Log().raw({0x67, 0x66, 0, 0xFF, 0, 0, 0, 1, 2}).noEnd().bytes(), 0x100,
       false, "runs past the end"},
      {"no end command", Log().write(0x00, 1).noEnd().bytes(), 0x103, false, "no end command"},
      {"a gzip stream that ends early", cut(packed, packed.size() - 10), packed.size() - 10, true, "ends early"},
      {"a damaged gzip stream", damaged, 0, true, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto log = song::readVgm(c.file);
    ASSERT_TRUE(std::holds_alternative<song::VgmError>(log));
    const auto& e = std::get<song::VgmError>(log);
    // For the damaged stream 0 means that the offset is not checked, since where decompression
    // notices the damage depends on the data.
    if (c.offset != 0 || !c.packed) {
      EXPECT_EQ(e.offset, c.offset);
    }
    EXPECT_EQ(e.packed, c.packed);
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
  }
}

}  // namespace
