// The performed arrangement, one behaviour a file: each hand-made MIDI file
// is imported and its song played back as register writes into the state
// of the two chips, which is then read at the ticks that matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "song/format/song_file.h"
#include "song/format/stream_events.h"
#include "song/midi/import.h"
#include "tools/song/midi/chip_replay.h"
#include "tools/song/midi/midi_bytes.h"
#include "tools/song/midi/note_starts.h"

namespace {

using midi_test::Control;
using midi_test::Ev;
using midi_test::MidiFile;
using midi_test::Off;
using midi_test::On;
using Bytes = std::vector<uint8_t>;

Ev Bend(uint32_t tick, int value, int channel = 0) {
  return {0,
          tick,
          {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)}};
}
Ev Program(uint32_t tick, int program, int channel = 0) {
  return {0, tick, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)}};
}
// The bend range by RPN 0, in semitones.
std::vector<Ev> BendRange(uint32_t tick, int semitones, int channel = 0) {
  return {Control(tick, 101, 0, channel), Control(tick, 100, 0, channel), Control(tick, 6, semitones, channel)};
}
constexpr int kOrgan = 16, kPiano = 0, kStrings = 48;

using Replay = midi_test::ChipReplay;

song::Imported Import(const Bytes& file, song::ImportOptions options = {}) {
  const auto r = song::importMidi(file, options);
  if (const auto* e = std::get_if<song::ImportError>(&r)) {
    ADD_FAILURE() << e->message;
    return {};
  }
  return std::get<song::Imported>(r);
}

std::vector<Ev> Join(std::vector<std::vector<Ev>> parts) {
  std::vector<Ev> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool SummaryHas(const song::Imported& imported, const std::string& text) {
  return std::any_of(imported.summary.begin(), imported.summary.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The one tonal voice that sounds at `tick` (-1 when none or several).
int OnlyVoice(Replay& r, uint64_t tick) {
  r.at(tick);
  const auto v = r.sounding();
  return v.size() == 1 ? v[0] : -1;
}

TEST(MidiPerform, PitchBendRetunesTheVoiceThroughTheBendRange) {
  struct Case {
    const char* what;
    std::vector<Ev> events;
    std::vector<std::pair<uint64_t, double>> keys;  // tick, key heard
  };
  const Case cases[] = {
      {"a note struck under a held bend starts bent (range 2)",
       {Bend(0, 16383), On(0, 60), Off(100, 60)},
       {{0, 62}, {50, 62}}},
      {"a bend during a note, range 12",
       Join({BendRange(0, 12), {Program(0, kOrgan), On(0, 60), Bend(50, 16383), Bend(70, 8192), Off(100, 60)}}),
       {{10, 60}, {55, 72}, {80, 60}}},
      {"half a bend down, range 12",
       Join({BendRange(0, 12), {Program(0, kOrgan), On(0, 60), Bend(50, 4096), Off(100, 60)}}),
       {{60, 54}}},
      {"the null RPN leaves the range at 2",
       {Control(0, 101, 0), Control(0, 100, 0), Control(0, 101, 127), Control(0, 100, 127), Control(0, 6, 12),
        Program(0, kOrgan), On(0, 60), Bend(10, 16383), Off(100, 60)},
       {{20, 62}}},
      {"reset all controllers centres the bend",
       {Program(0, kOrgan), Bend(0, 16383), On(0, 60), Control(40, 121, 0), Off(100, 60)},
       {{20, 62}, {50, 60}}},
  };
  for (const Case& c : cases) {
    const auto imported = Import(MidiFile(c.events));
    Replay r(imported.song);
    for (const auto& [tick, key] : c.keys) {
      const int v = OnlyVoice(r, tick);
      ASSERT_GE(v, 0) << c.what << " at " << tick;
      EXPECT_NEAR(r.key(v), key, 0.1) << c.what << " at " << tick;
    }
  }
  // A held bend costs nothing: a stream of one value retunes once, and a
  // move of a cent or two not at all.
  std::vector<Ev> held = {Program(0, kOrgan), On(0, 60), Off(300, 60)};
  for (uint32_t t = 10; t < 300; t += 2) held.push_back(Bend(t, t < 150 ? 12000 : 12000 + (t % 4 ? 20 : 0)));
  Replay r(Import(MidiFile(held)).song);
  EXPECT_EQ(r.writesTo([](const song::RegisterWrite& w) { return w.reg >= song::kRegTone && w.reg < 0x0E; }), 2u);
}

TEST(MidiPerform, VolumeAndExpressionShapeTheLevelWhileANoteSounds) {
  // A swell from volume 0 to 127 over 2 s, then expression fades it to 0.
  std::vector<Ev> events = {Program(0, kOrgan), Control(0, 7, 0), On(0, 60), Off(500, 60)};
  for (uint32_t t = 10; t <= 200; t += 10) events.push_back(Control(t, 7, static_cast<int>(t * 127 / 200)));
  for (uint32_t t = 300; t <= 400; t += 10) events.push_back(Control(t, 11, static_cast<int>((400 - t) * 127 / 100)));
  const auto imported = Import(MidiFile(events));
  Replay r(imported.song);
  std::vector<int> levels;
  for (uint64_t t : {5, 50, 100, 150, 200, 250, 320, 360, 390, 410}) {
    r.at(t);
    levels.push_back(r.level(0));
  }
  EXPECT_EQ(levels.front(), 0);
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.begin() + 6)) << testing::PrintToString(levels);
  EXPECT_EQ(levels[5], 15);
  EXPECT_TRUE(std::is_sorted(levels.begin() + 5, levels.end(), std::greater<>())) << testing::PrintToString(levels);
  EXPECT_GT(levels[7], 0);
  EXPECT_EQ(levels.back(), 0);
  // The plain arrangement keeps the level of the note's start: silent.
  song::ImportOptions plain;
  plain.plain = true;
  Replay p(Import(MidiFile(events), plain).song);
  p.at(250);
  EXPECT_EQ(p.level(0), 0);

  // A control after the last note does not lengthen the song.
  EXPECT_EQ(Replay(Import(MidiFile({Program(0, kOrgan), On(0, 60), Off(50, 60), Control(300, 7, 90)})).song).ticks(),
            50u);

  // Pan moves the sides while the note sounds.
  Replay panned(Import(MidiFile({Program(0, kOrgan), On(0, 60), Control(50, 10, 0), Off(100, 60)})).song);
  panned.at(10);
  EXPECT_EQ(panned.left(0), panned.level(0));
  panned.at(60);
  EXPECT_GT(panned.left(0), 0);
  EXPECT_EQ(panned.level(0), panned.left(0));
}

TEST(MidiPerform, TheSustainPedalHoldsReleasedNotesUntilItRises) {
  const std::vector<Ev> events = {Program(0, kOrgan), Control(0, 64, 127), On(0, 60),   On(0, 64),   Off(20, 60),
                                  Off(20, 64),        Control(100, 64, 0), On(150, 67), Off(170, 67)};
  const auto imported = Import(MidiFile(events));
  Replay r(imported.song);
  r.at(60);
  EXPECT_EQ(r.sounding().size(), 2u);
  r.at(101);
  EXPECT_TRUE(r.sounding().empty());
  EXPECT_TRUE(SummaryHas(imported, "2 notes held on by the pedal"));
  // Sostenuto holds the notes down when it was pressed, not later ones.
  Replay s(Import(MidiFile({Program(0, kOrgan), On(0, 60), Control(5, 66, 127), On(10, 64), Off(20, 60), Off(20, 64),
                            Control(100, 66, 0), On(150, 67), Off(170, 67)}))
               .song);
  s.at(60);
  ASSERT_EQ(s.sounding().size(), 1u);
  EXPECT_NEAR(s.key(s.sounding()[0]), 60, 0.1);
}

TEST(MidiPerform, ADecayingProgramEndsByItselfAndASustainedOneHolds) {
  auto levels = [](int program, std::vector<uint64_t> ticks) {
    Replay r(Import(MidiFile({Program(0, program), On(0, 60), Off(1500, 60)})).song);
    std::vector<int> out;
    for (uint64_t t : ticks) {
      r.at(t);
      out.push_back(r.level(0));
    }
    return out;
  };
  const auto piano = levels(kPiano, {0, 50, 100, 200, 1499});
  EXPECT_EQ(piano.front(), 15);
  EXPECT_TRUE(std::is_sorted(piano.begin(), piano.end(), std::greater<>())) << testing::PrintToString(piano);
  EXPECT_LT(piano[2], piano[0]);
  EXPECT_EQ(piano.back(), 0);  // silent long before its key rises
  EXPECT_EQ(levels(kOrgan, {0, 100, 1499}), (std::vector<int>{15, 15, 15}));
  const auto strings = levels(kStrings, {0, 5, 30, 1499});
  EXPECT_GT(strings[0], 0);  // struck at once, then swelling
  EXPECT_LT(strings[0], strings[1]);
  EXPECT_EQ(strings[2], 15);
  EXPECT_EQ(strings[3], 15);
}

TEST(MidiPerform, DrumsPlayByKind) {
  struct Case {
    const char* what;
    int key;
    int rate;                // of the noise
    uint64_t heard, silent;  // ticks after the hit
    bool tone;               // a falling tone on a free voice
  };
  const Case cases[] = {
      {"kick", 36, 2, 5, 14, true},          {"snare", 38, 1, 10, 20, false},  {"closed hi-hat", 42, 0, 2, 7, false},
      {"open hi-hat", 46, 0, 25, 40, false}, {"crash", 49, 0, 90, 125, false}, {"ride", 51, 0, 40, 65, false},
      {"low tom", 41, 2, 15, 30, true},
  };
  for (const Case& c : cases) {
    const auto imported = Import(MidiFile({On(0, c.key, 127, 9), Off(1, c.key, 9), On(300, 60), Off(310, 60)}));
    Replay r(imported.song);
    r.at(0);
    EXPECT_TRUE(r.noise(5) && r.level(5) > 0) << c.what;
    EXPECT_EQ(r.noiseRate(5), c.rate) << c.what;
    const auto tones = r.sounding();
    EXPECT_EQ(tones.size(), c.tone ? 1u : 0u) << c.what;
    const double toneKey = tones.empty() ? 0 : r.key(tones[0]);
    r.at(c.heard);
    EXPECT_GT(r.level(5), 0) << c.what;
    if (c.tone && !tones.empty()) {
      EXPECT_LT(r.key(tones[0]), toneKey - 1) << c.what << ": the tone falls";
    }
    r.at(c.silent);
    EXPECT_EQ(r.level(5), 0) << c.what;
    EXPECT_TRUE(r.sounding().empty()) << c.what;
  }
  // Three at once on two generators: the closed hi-hat gives way.
  const auto three = Import(MidiFile({On(0, 49, 127, 9), On(0, 36, 127, 9), On(0, 42, 127, 9), Off(1, 49, 9),
                                      Off(1, 36, 9), Off(1, 42, 9), On(300, 60), Off(310, 60)}));
  Replay r(three.song);
  r.at(0);
  EXPECT_EQ(std::vector<int>({r.noiseRate(5), r.noiseRate(11)}), std::vector<int>({0, 2}));
  EXPECT_TRUE(SummaryHas(three, "1 left out for drums of a higher priority"));
  // A closed hi-hat cuts an open one.
  Replay hats(Import(MidiFile({On(0, 46, 127, 9), On(10, 42, 127, 9), On(300, 60), Off(310, 60)})).song);
  hats.at(15);
  EXPECT_EQ(hats.level(5) + hats.level(11), 0);
}

TEST(MidiPerform, VoicesGoWhereTheyAreHeard) {
  // A unison on three channels sounds once, at the loudest level.
  const auto unison =
      Import(MidiFile({Program(0, kOrgan, 0), Program(0, kOrgan, 1), Program(0, kOrgan, 2), On(0, 60, 40, 0),
                       On(0, 60, 127, 1), On(0, 60, 80, 2), Off(50, 60, 0), Off(50, 60, 1), Off(50, 60, 2)}));
  Replay u(unison.song);
  u.at(10);
  ASSERT_EQ(u.sounding().size(), 1u);
  EXPECT_EQ(u.level(u.sounding()[0]), 15);
  EXPECT_TRUE(SummaryHas(unison, "3 note-ons: 3 tonal; 2 sounded as one with their key struck on another channel"));

  // A chord of 16 held notes struck a tick apart: the lowest and highest
  // keep sounding, as does the last struck.
  std::vector<Ev> chord = {Program(0, kOrgan)};
  const int keys[] = {36, 84, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71};
  for (int n = 0; n < 16; ++n) {
    chord.push_back(On(static_cast<uint32_t>(n), keys[n]));
    chord.push_back(Off(100, keys[n]));
  }
  const auto imported = Import(MidiFile(chord));
  Replay r(imported.song);
  r.at(50);
  std::vector<double> heard;
  for (int v : r.sounding()) heard.push_back(std::round(r.key(v)));
  std::sort(heard.begin(), heard.end());
  ASSERT_EQ(heard.size(), 12u);
  EXPECT_EQ(heard.front(), 36);
  EXPECT_EQ(heard.back(), 84);
  EXPECT_NE(std::find(heard.begin(), heard.end(), 71), heard.end());
  EXPECT_EQ(imported.cutShort, 4u);

  // Released (pedal-held) notes give way before held ones.
  std::vector<Ev> pedal = {Program(0, kOrgan), Control(0, 64, 127)};
  for (int n = 0; n < 12; ++n) {
    pedal.push_back(On(0, 40 + n));
    if (n >= 2 && n < 6) pedal.push_back(Off(5, 40 + n));
  }
  pedal.push_back(On(10, 70));
  pedal.push_back(Off(30, 70));
  for (int n = 0; n < 12; ++n)
    if (n < 2 || n >= 6) pedal.push_back(Off(30, 40 + n));
  pedal.push_back(Control(40, 64, 0));
  const auto released = Import(MidiFile(pedal));
  EXPECT_EQ(released.cutShort, 0u);
  EXPECT_EQ(released.gaveWay, 1u);

  // Voices keep their chip side: six notes fill the first chip, a note of
  // another channel takes the second, and struck again when the first is
  // free it keeps to the second.
  std::vector<Ev> side = {Program(0, kOrgan), Program(0, kOrgan, 1)};
  for (int n = 0; n < 6; ++n) {
    side.push_back(On(0, 60 + n));
    side.push_back(Off(10, 60 + n));
  }
  side.push_back(On(0, 40, 127, 1));
  side.push_back(Off(10, 40, 1));
  side.push_back(On(20, 45, 127, 1));
  side.push_back(Off(30, 45, 1));
  Replay sides(Import(MidiFile(side)).song);
  sides.at(5);
  ASSERT_EQ(sides.sounding().size(), 7u);
  sides.at(25);
  ASSERT_EQ(sides.sounding().size(), 1u);
  EXPECT_GE(sides.sounding()[0], 6);
}

TEST(MidiPerform, KeysOutsideTheRangeTakeTheNearestPitchOrAnOctave) {
  const auto near = Import(MidiFile({Program(0, kOrgan), On(0, 117), Off(10, 117)}));
  Replay r(near.song);
  r.at(0);
  ASSERT_EQ(r.sounding().size(), 1u);
  EXPECT_NEAR(r.key(r.sounding()[0]), 117, 0.2);
  EXPECT_TRUE(SummaryHas(near, "1 note just outside the chips' range at the nearest pitch they have"));
  EXPECT_EQ(near.octaveMoved, 0u);
  // Key 130 (120 transposed by 10) is 13 semitones above the top: an
  // octave down is still more than a semitone out, so two.
  song::ImportOptions up;
  up.transpose = 10;
  const auto far = Import(MidiFile({Program(0, kOrgan), On(0, 120), Off(10, 120)}), up);
  Replay f(far.song);
  f.at(0);
  ASSERT_EQ(f.sounding().size(), 1u);
  EXPECT_NEAR(f.key(f.sounding()[0]), 106, 0.5);
  EXPECT_TRUE(SummaryHas(far, "1 note moved by octaves into the chips' range"));
}

TEST(MidiPerform, ASongTooLargeIsThinnedBeforeItsNotes) {
  // Piano notes with bends that wobble: the full performance passes the
  // bytes a song may take, the thinned one keeps every note at 100 ticks.
  std::vector<Ev> events;
  for (uint32_t n = 0; n < 6000; ++n) {
    const uint32_t t = n * 12;
    const int channel = static_cast<int>(n % 3), key = 48 + static_cast<int>(n % 24);
    events.push_back(On(t, key, 100, channel));
    events.push_back(Off(t + 34, key, channel));
    // A vibrato of 8 cents either way, centred again before the next note.
    for (uint32_t k = 2; k < 30; k += 2) events.push_back(Bend(t + k, 8192 + (k % 4 ? 33 : -33), channel));
    events.push_back(Bend(t + 30, 8192, channel));
  }
  const Bytes file = MidiFile(events);
  const auto imported = Import(file);
  EXPECT_EQ(imported.tickRate, 100);
  EXPECT_GT(imported.thinned, 0);
  EXPECT_LE(imported.song.size(), song::kMaxSongBytes);
  EXPECT_TRUE(SummaryHas(imported, "thinned to fit 65,534 bytes"));
  const auto starts = midi_test::CheckNoteStarts(file, imported);
  EXPECT_EQ(starts.started, starts.notes);
}

TEST(MidiPerform, ASplitSongIsPartsThatEachStartWithTheChipsState) {
  // A melody of 10,000 notes over a bass held throughout: too long for one
  // song at 100 ticks a second.
  std::vector<Ev> events = {Program(0, kOrgan), Program(0, kOrgan, 1), On(0, 36, 100, 1)};
  for (uint32_t n = 0; n < 10000; ++n) {
    events.push_back(On(n * 12, 60 + static_cast<int>(n % 12)));
    events.push_back(Off(n * 12 + 8, 60 + static_cast<int>(n % 12)));
  }
  events.push_back(Off(120000, 36, 1));
  const Bytes file = MidiFile(events);
  song::ImportOptions split;
  split.split = true;
  const auto imported = Import(file, split);
  EXPECT_TRUE(imported.song.empty());
  ASSERT_GE(imported.parts.size(), 2u);
  EXPECT_EQ(imported.tickRate, 100);
  EXPECT_TRUE(SummaryHas(imported, "split into " + std::to_string(imported.parts.size()) + " parts"));
  uint64_t ticks = 0;
  for (size_t k = 0; k < imported.parts.size(); ++k) {
    const Bytes& part = imported.parts[k];
    EXPECT_LE(part.size(), song::kMaxSongBytes);
    EXPECT_EQ(song::walkStream(part).stop, song::StreamWalk::Stop::EndMark);
    const std::string mark = std::to_string(k + 1) + "/" + std::to_string(imported.parts.size());
    EXPECT_NE(std::string(part.begin() + 32, part.begin() + 64).find(mark), std::string::npos);
    // The bass sounds from the part's first tick, on its own.
    Replay r(part);
    r.at(0);
    bool bass = false;
    for (int v : r.sounding()) bass = bass || std::round(r.key(v)) == 36;
    EXPECT_TRUE(bass) << "part " << k + 1;
    ticks += r.ticks();
  }
  EXPECT_EQ(ticks, 120000u);
  // Without split the same song is thinned or made coarser to fit one.
  const auto one = Import(file);
  EXPECT_TRUE(one.parts.empty());
  EXPECT_LE(one.song.size(), song::kMaxSongBytes);
}

}  // namespace
