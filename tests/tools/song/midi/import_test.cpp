/*
 * Builds small MIDI files in memory, imports them and checks the song that comes back, either
 * through its register writes or through the counts and summary lines of the import report. Most
 * cases go from MidiFile to Import, then through WritesOf and Amplitudes to OnsAndOffs, which
 * reduces a song to when each channel starts and stops. At the default 50 pulses a quarter and 120
 * a minute a pulse is one tick at 100 ticks a second, so event times and expected ticks can be
 * compared directly. Malformed files are built byte by byte with Track and given straight to
 * song::importMidi, because there the error itself is the result.
 */
#include "song/midi/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "song/format/song_file.h"
#include "song/format/stream_events.h"
#include "tools/song/midi/midi_bytes.h"
#include "tools/song/midi/note_starts.h"

namespace {

using midi_test::Control;
using midi_test::Ev;
using midi_test::MidiFile;
using midi_test::Off;
using midi_test::On;
using midi_test::Tempo;
using midi_test::Text;
using Bytes = std::vector<uint8_t>;

// These cases are of the plain arrangement (what a note plays as at its
// start); the performed one is tested in perform_test.cpp.
song::ImportOptions Plain() {
  // Tests that need other settings start from this and change single fields, so the plain
  // arrangement stays chosen.
  song::ImportOptions plain;
  plain.plain = true;
  return plain;
}

// For files that should import. An error is recorded as a failure with the importer's message, but
// the test runs on with a default Imported, so what reads the song afterwards may meet an empty
// one.
song::Imported Import(const Bytes& file, song::ImportOptions options = Plain()) {
  const auto r = song::importMidi(file, options);
  if (const auto* e = std::get_if<song::ImportError>(&r)) {
    ADD_FAILURE() << e->message;
    return {};
  }
  return std::get<song::Imported>(r);
}

// The register stream starts after a 128-byte header. The size is checked first because
// subspan(128) on a shorter span is undefined; a song that short, such as the empty one after a
// failed import, counts as having no writes.
std::vector<song::RegisterWrite> WritesOf(const Bytes& song) {
  if (song.size() < 128) return {};
  return song::readStream(std::span<const uint8_t>(song).subspan(128)).writes;
}

// The length of the song as its stream gives it, with the same header skipped and 0 for a song too
// short to hold one.
uint64_t TicksOf(const Bytes& song) {
  return song.size() < 128 ? 0 : song::readStream(std::span<const uint8_t>(song).subspan(128)).ticks;
}

// Channel 0..11 of a register write, for the per-channel registers.
int ChannelOf(const song::RegisterWrite& w) { return w.chip * 6 + (w.reg & 0x07); }

// Amplitude writes (tick, channel, value) in order.
std::vector<std::tuple<uint64_t, int, int>> Amplitudes(const std::vector<song::RegisterWrite>& writes) {
  // Registers 0x00 to 0x05 hold the amplitudes of a chip's six channels, so register 0x02 of chip
  // 1 becomes channel 1 * 6 + 2 = 8. The value keeps both sides, left in the low four bits and
  // right in the high four.
  std::vector<std::tuple<uint64_t, int, int>> out;
  for (const auto& w : writes)
    if (w.reg <= 0x05) out.push_back({w.tick, ChannelOf(w), w.value});
  return out;
}

// Where each channel starts (true) and stops (false) sounding.
std::vector<std::tuple<uint64_t, int, bool>> OnsAndOffs(const Bytes& song) {
  // Any amplitude other than 0 counts as on, on either side. A change of level while a channel
  // sounds therefore adds another true entry, so the expected lists suit notes that hold one
  // level.
  std::vector<std::tuple<uint64_t, int, bool>> out;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(song))) out.push_back({tick, channel, value != 0});
  return out;
}

// Looks for the text inside each line, so a test can name just the part of the summary it is
// about.
bool SummaryHas(const song::Imported& imported, const std::string& text) {
  return std::any_of(imported.summary.begin(), imported.summary.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The header's texts stand in fields of 32 bytes: field 1, bytes 32 to 63, is the title and field
// 2, bytes 64 to 95, the composer.
std::string TextAt(const Bytes& song, size_t field) {
  std::string t(song.begin() + static_cast<std::ptrdiff_t>(32 * field),
                song.begin() + static_cast<std::ptrdiff_t>(32 * field + 32));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Spaces at the end are the field's padding and are dropped, so the result compares with the
  // bare text.
  return t;
}

// Checks the exact opening writes as well as the timing. The amplitude comes last of the five, so
// the channel is silent until its tone number and octave are in place.
TEST(MidiImport, OneVoiceBecomesToneOctaveAndAmplitudeAtItsTimes) {
  const auto imported = Import(MidiFile({On(0, 69), Off(50, 69), On(100, 81, 64), Off(125, 81)}));
  const auto writes = WritesOf(imported.song);
  using W = song::RegisterWrite;
  // Velocity 127 at the default channel volume 100 gives amplitude 12.
  const std::vector<W> first = {
      {0, 0, 0x1C, 0x01}, {0, 0, 0x14, 0x01}, {0, 0, 0x08, 3}, {0, 0, 0x10, 4}, {0, 0, 0x00, 0xCC}};
  // An ASSERT, since taking the first five writes of a shorter list would run past its end.
  ASSERT_GE(writes.size(), first.size());
  EXPECT_EQ(std::vector<W>(writes.begin(), writes.begin() + 5), first);
  // Velocity 64 at volume 100 gives 15 * 64/127 * 100/127 = 5.95, so amplitude 6 on both sides, or
  // 0x66.
  EXPECT_EQ(Amplitudes(writes),
            (std::vector<std::tuple<uint64_t, int, int>>{{0, 0, 0xCC}, {50, 0, 0x00}, {100, 0, 0x66}, {125, 0, 0x00}}));
  // The song stops at the last note's end, tick 125, with no time added after it.
  EXPECT_EQ(TicksOf(imported.song), 125u);
  EXPECT_EQ(imported.song.size() % 2, 0u);
  EXPECT_EQ(imported.tickRate, 100);
  EXPECT_EQ(imported.notes, 2u);
}

// Notes that start together fill the channels from 0 upwards. The set checks which channels are
// used, not which key each one gets.
TEST(MidiImport, AChordOfFiveTakesFiveChannels) {
  std::vector<Ev> events;
  for (int key : {48, 52, 55, 60, 64}) {
    events.push_back(On(0, key));
    events.push_back(Off(100, key));
  }
  const auto imported = Import(MidiFile(events));
  std::set<int> channels;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(imported.song)))
    if (tick == 0 && value != 0) channels.insert(channel);
  EXPECT_EQ(channels, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(imported.mostTogether, 5);
  EXPECT_EQ(imported.cutShort, 0u);
}

TEST(MidiImport, BeyondTwelveTheLongestSoundingNoteGivesWay) {
  // Fourteen notes start a tick apart and all last: the 13th and 14th take
  // the channels of the 1st and 2nd (keys that need a new tone number).
  std::vector<Ev> events;
  for (int n = 0; n < 14; ++n) {
    // The last two keys are 70 and 71. Simply counting on would give 52 and 53, an octave above 40
    // and 41, where the tone number can stay the same and only the octave change; the check below
    // finds channels by their tone number writes.
    const int key = n < 12 ? 40 + n : 58 + n;
    events.push_back(On(static_cast<uint32_t>(n), key));
    events.push_back(Off(200, key));
  }
  const auto imported = Import(MidiFile(events));
  // Counts the notes the file holds at once, not the channels, so it can go above twelve.
  EXPECT_EQ(imported.mostTogether, 14);
  EXPECT_EQ(imported.cutShort, 2u);
  std::map<uint64_t, int> toneChannelAt;
  for (const auto& w : WritesOf(imported.song))
    if (w.reg >= 0x08 && w.reg <= 0x0D) toneChannelAt[w.tick] = ChannelOf(w);
  EXPECT_EQ(toneChannelAt[0], 0);
  EXPECT_EQ(toneChannelAt[11], 11);
  EXPECT_EQ(toneChannelAt[12], 0);
  EXPECT_EQ(toneChannelAt[13], 1);
  EXPECT_TRUE(SummaryHas(imported, "2 notes cut short"));
}

TEST(MidiImport, TheTempoMapIsHonouredAndItsChangesCountedWhereApplied) {
  // 120 a minute, then 60 from the second quarter: a pulse is 10 ms, then 20.
  const auto imported = Import(
      MidiFile({On(0, 60), Off(40, 60), Tempo(50, 1'000'000), On(50, 62), Off(90, 62), On(100, 64), Off(150, 64)}));
  std::vector<uint64_t> starts;
  for (const auto& [tick, channel, on] : OnsAndOffs(imported.song))
    if (on) starts.push_back(tick);
  // The second quarter starts at pulse 50, or 500 ms. The note at pulse 100 comes 50 pulses of 20
  // ms later, at 1500 ms, which is tick 150.
  EXPECT_EQ(starts, (std::vector<uint64_t>{0, 50, 150}));

  const std::vector<Ev> note = {On(10, 60), Off(20, 60)};
  // Puts the tempos ahead of the note events. MidiFile sorts by tick and keeps the given order
  // within one tick, which the case of two tempos at tick 0 relies on.
  auto with = [&](std::vector<Ev> tempos) {
    tempos.insert(tempos.end(), note.begin(), note.end());
    return Import(MidiFile(tempos)).tempoChanges;
  };
  // The note lasts from pulse 10 to 20, so a different tempo at 15 is a change that is heard,
  // while one at 20 no longer affects anything played.
  const std::vector<std::pair<std::vector<Ev>, size_t>> cases = {
      {{Tempo(0, 600'000)}, 0},  // the opening tempo is no change
      {{Tempo(0, 500'000)}, 0},
      {{Tempo(0, 400'000), Tempo(0, 600'000)}, 0},  // one tick: the later holds
      {{Tempo(0, 600'000), Tempo(15, 300'000)}, 1},
      {{Tempo(0, 600'000), Tempo(15, 300'000), Tempo(17, 300'000)}, 1},  // the same again
      {{Tempo(0, 600'000), Tempo(20, 300'000), Tempo(30, 900'000)}, 0},  // at or after the last note event
  };
  for (const auto& [tempos, changes] : cases) EXPECT_EQ(with(tempos), changes) << changes;
  // 600,000 microseconds a quarter is 60,000,000 / 600,000 = 100 a minute.
  EXPECT_TRUE(SummaryHas(Import(MidiFile({Tempo(0, 600'000), On(0, 60), Off(10, 60)})),
                         "tempo 100 a minute at the first note, no tempo change after it"));
  // A tempo far beyond any a file means is still a plain number.
  EXPECT_TRUE(SummaryHas(Import(MidiFile({Tempo(0, 1), On(0, 60), Off(10, 60)})),
                         "tempo 60,000,000 a minute at the first note"));
}

// Channel 9, counted from 0, is the percussion channel of General MIDI. Its two hits are on a
// second track beside a tonal note, so both kinds have to be placed in one song.
TEST(MidiImport, PercussionPlaysOnTheNoiseGeneratorsOrIsDropped) {
  const auto file = MidiFile(
      {On(0, 36, 127, 9, 1), Off(1, 36, 9, 1), On(50, 42, 127, 9, 1), Off(51, 42, 9, 1), On(0, 60), Off(100, 60)});
  const auto imported = Import(file);
  EXPECT_EQ(imported.drumHits, 2u);
  std::vector<std::pair<uint64_t, int>> rates;
  // Keeps the last value written. 0x20 is bit 5 alone, so channel 5 is the one noise channel on
  // the first chip and the tonal note stays off the noise.
  int noiseEnable = 0;
  for (const auto& w : WritesOf(imported.song)) {
    if (w.chip == 0 && w.reg == 0x16) rates.push_back({w.tick, w.value});
    if (w.chip == 0 && w.reg == 0x15) noiseEnable = w.value;
  }
  // Channel 5 hears generator 1: the bass drum low (rate 2), the hat high (0).
  EXPECT_EQ(rates, (std::vector<std::pair<uint64_t, int>>{{0, 0x20}, {50, 0x00}}));
  EXPECT_EQ(noiseEnable, 0x20);
  // The hit fades over several writes, longer than its one-pulse note.
  int fades = 0;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(imported.song)))
    if (channel == 5 && tick > 0 && tick < 50 && value != 0) ++fades;
  EXPECT_GE(fades, 3);

  // With drums off the same two hits are counted as dropped and the noise enable register, 0x15,
  // is never written.
  song::ImportOptions noDrums = Plain();
  noDrums.drums = false;
  const auto without = Import(file, noDrums);
  EXPECT_EQ(without.drumHits, 0u);
  EXPECT_EQ(without.droppedDrums, 2u);
  for (const auto& w : WritesOf(without.song)) EXPECT_NE(w.reg, 0x15);
}

TEST(MidiImport, TonalNotesCutAndDrumHitsCutAreCountedApart) {
  // One note and 48 drum hits, three at a time: no note is cut, but with
  // two noise channels every third hit cuts one short.
  std::vector<Ev> events = {On(0, 60), Off(400, 60)};
  // Sixteen moments 250 ms apart, three hits at each. The hits have no note-off, as their own fade
  // ends them. Of the three, two take the noise channels and the third cuts one short, so 16 of
  // the 48 are cut.
  for (uint32_t n = 0; n < 16; ++n)
    for (int key : {36, 38, 42}) events.push_back(On(n * 25, key, 127, 9));
  const auto imported = Import(MidiFile(events));
  EXPECT_EQ(imported.cutShort, 0u);
  EXPECT_EQ(imported.drumHits, 48u);
  EXPECT_EQ(imported.drumsCut, 16u);
  EXPECT_TRUE(SummaryHas(imported, "every note had a channel of its own"));
  EXPECT_TRUE(SummaryHas(imported, "48 drum hits on the noise generators, 16 cut short by a later one"));
}

TEST(MidiImport, PanVelocityAndVolumeSetTheSides) {
  const auto imported =
      Import(MidiFile({Control(0, 10, 0), Control(0, 7, 127), On(0, 60), Off(10, 60), Control(20, 10, 127),
                       On(20, 60, 64), Off(30, 60), Control(40, 10, 64), On(40, 60), Off(50, 60)}));
  std::vector<int> values;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(imported.song)))
    if (value != 0) values.push_back(value);
  // Pan 0 at full level leaves only the left, 0x0F. Pan 127 at velocity 64 gives 15 * 64/127 =
  // 7.56, so 8 on the right, 0x80. The centre, 64, plays both sides in full, 0xFF. Each control
  // precedes its note at the same tick and must stay so to apply to it.
  EXPECT_EQ(values, (std::vector<int>{0x0F, 0x80, 0xFF}));
  // A channel turned down to nothing stays silent; the quietest note that
  // sounds keeps amplitude 1.
  const auto quiet =
      Import(MidiFile({Control(0, 7, 0), On(0, 60), Off(10, 60), Control(20, 7, 127), On(20, 60, 1), Off(30, 60)}));
  values.clear();
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(quiet.song)))
    if (value != 0) values.push_back(value);
  // Velocity 1 at full volume comes to 15/127 = 0.12, which would round to silence but is raised
  // to 1 on each side. The note at volume 0 adds no entry.
  EXPECT_EQ(values, (std::vector<int>{0x11}));
}

TEST(MidiImport, PitchErrorIsTheWorstOfTheNotesPlayed) {
  const auto imported = Import(MidiFile({On(0, 60), Off(10, 60), On(10, 100), Off(20, 100)}));
  // Works out the error of both keys with the song library's own tone choice, so the expected
  // value follows the chip's tone table and no fixed number has to be kept up to date.
  double worst = 0;
  for (int key : {60, 100})
    worst = std::max(worst,
                     std::fabs(song::centsOff(*song::chipToneFor(song::midiFrequency(key)), song::midiFrequency(key))));
  EXPECT_NEAR(imported.worstCents, worst, 1e-9);
  // Out of the chips' range: moved by octaves into it.
  const auto low = Import(MidiFile({On(0, 5), Off(10, 5)}));
  EXPECT_EQ(low.octaveMoved, 1u);
  // The error is taken against the note after its octave moves. Against the original key it would
  // be at least 1200 cents.
  EXPECT_LT(low.worstCents, 50.0);
}

TEST(MidiImport, ARepeatedKeyIsStruckAgain) {
  using Sound = std::tuple<uint64_t, int, bool>;  // tick, channel, on
  struct Case {
    const char* what;
    std::vector<Ev> events;
    std::vector<Sound> sounds;
  };
  // A channel that strikes its key again needs a silent tick between, so the first note stops a
  // tick early: at 49 for a strike at 50. When the strikes are at 0 and 1 there is no room for
  // that, so the silence takes tick 1 and the second sound starts at 2. Two strikes at one tick
  // become one sound that lasts until the later note-off, at 40.
  const std::vector<Case> cases = {
      {"back to back at one tick",
       {On(0, 60), Off(50, 60), On(50, 60), Off(100, 60)},
       {{0, 0, true}, {49, 0, false}, {50, 0, true}, {100, 0, false}}},
      {"overlapping",
       {On(0, 60), On(30, 60), Off(60, 60), Off(90, 60)},
       {{0, 0, true}, {29, 0, false}, {30, 0, true}, {90, 0, false}}},
      {"three in a row",
       {On(0, 60), Off(20, 60), On(20, 60), Off(40, 60), On(40, 60), Off(60, 60)},
       {{0, 0, true}, {19, 0, false}, {20, 0, true}, {39, 0, false}, {40, 0, true}, {60, 0, false}}},
      {"a chord repeated",
       {On(0, 60), On(0, 64), Off(50, 60), Off(50, 64), On(50, 60), On(50, 64), Off(80, 60), Off(80, 64)},
       {{0, 0, true},
        {0, 1, true},
        {49, 0, false},
        {49, 1, false},
        {50, 0, true},
        {50, 1, true},
        {80, 0, false},
        {80, 1, false}}},
      {"a tick after the last: a tick late",
       {On(0, 60), On(1, 60), Off(50, 60), Off(60, 60)},
       {{0, 0, true}, {1, 0, false}, {2, 0, true}, {60, 0, false}}},
      {"struck twice at one tick: one sound",
       {On(0, 60), On(0, 60), Off(30, 60), Off(40, 60)},
       {{0, 0, true}, {40, 0, false}}},
      // Another channel's key at the instant one ends: a channel of its own.
      {"on another channel",
       {On(0, 60), Off(50, 60), On(50, 60, 127, 1), Off(90, 60, 1)},
       {{0, 0, true}, {50, 0, false}, {50, 1, true}, {90, 1, false}}},
  };
  for (const Case& c : cases) {
    const Bytes file = MidiFile(c.events);
    const auto imported = Import(file);
    EXPECT_EQ(OnsAndOffs(imported.song), c.sounds) << c.what;
    const auto starts = midi_test::CheckNoteStarts(file, imported);
    // Late starts are accepted because of the case struck again after one tick; a note that
    // neither starts on time nor late fails.
    EXPECT_EQ(starts.started + starts.late, starts.notes) << c.what;
  }
}

TEST(MidiImport, TheSongEndsWithItsLastNoteAndKeepsASecondOfSilenceBeforeIt) {
  struct Case {
    const char* what;
    std::vector<Ev> events;
    uint64_t firstStart, ticks;
    const char* summary;
  };
  // MidiFile ends a track right after its last event, so the text events are there to put the end
  // of track at a later pulse. The drum hit at 5 fades for 14 ticks, so its song ends at 19. Three
  // seconds of silence shrink from 300 ticks to 100, which puts the end of the 50-tick note at
  // 150.
  const std::vector<Case> cases = {
      {"an end of track far later", {On(0, 60), Off(50, 60), Text(0x01, "x", 0, 6000)}, 0, 50, nullptr},
      {"a note held to the end", {On(0, 60), Text(0x01, "x", 0, 200)}, 0, 200, nullptr},
      {"a drum hit last: its fade", {On(0, 60), Off(5, 60), On(5, 36, 127, 9)}, 0, 19, nullptr},
      {"half a second before the first note", {On(50, 60), Off(100, 60)}, 50, 100, nullptr},
      {"three seconds before it",
       {On(300, 60), Off(350, 60)},
       100,
       150,
       "the 3.0 s of silence before the first note cut to 1.0 s"},
  };
  for (const Case& c : cases) {
    const auto imported = Import(MidiFile(c.events));
    const auto sounds = OnsAndOffs(imported.song);
    // Stops the test here, as front() on an empty list is undefined.
    ASSERT_FALSE(sounds.empty()) << c.what;
    EXPECT_EQ(std::get<0>(sounds.front()), c.firstStart) << c.what;
    EXPECT_EQ(TicksOf(imported.song), c.ticks) << c.what;
    // A null summary means the silence was left alone, and then no line may mention it.
    if (c.summary)
      EXPECT_TRUE(SummaryHas(imported, c.summary)) << c.what;
    else
      EXPECT_FALSE(SummaryHas(imported, "of silence")) << c.what;
  }
}

TEST(MidiImport, TitleAndComposerComeFromTheFileWhereItNamesThem) {
  struct Case {
    std::vector<Ev> texts;
    std::string title, composer, from;
  };
  const std::vector<Case> cases = {
      {{Text(0x03, "Sonata"), Text(0x02, "Copyright \xC2\xA9 1998 W. A. Mozart")},
       "Sonata",
       "(C) 1998 W. A. Mozart",
       "(the sequence name), composer \"(C) 1998 W. A. Mozart\" (the copyright notice)"},
      {{Text(0x03, "Track 1"), Text(0x01, "Composed by Scott Joplin, 1899"), Text(0x02, "(c) Someone")},
       "rag",
       "Scott Joplin",
       "(the file's name: the sequence name \"Track 1\" is a placeholder), composer \"Scott Joplin\" (a text event)"},
      {{Text(0x03, "  control TRACK "), Text(0x01, "By <Name>"), Text(0x01, "Generated by NoteWorthy Composer")},
       "rag",
       "",
       "no composer (the file names none)"},
      {{Text(0x03, "Staff-1")}, "rag", "", "the sequence name \"Staff-1\" is a placeholder"},
      {{Text(0x03, "12 34")}, "rag", "", "is a placeholder"},
      {{Text(0x03, "untitled")}, "rag", "", "is a placeholder"},
      {{Text(0x01, "x"), Text(0x03, "Melody", 1)}, "rag", "", "the file names no sequence"},
      {{Text(0x03, "Sequence"), Text(0x03, "Written by Kyle T. (2010)", 1)}, "rag", "Kyle T.", "a text event"},
      // Latin-1, not UTF-8: the sign and the letters the code page has.
      {{Text(0x03, "Caf\xE9 \xC5r"), Text(0x02, "Copyright \xA9 \xD8ystein")},
       "Caf\x82 \x8Fr",
       "(C) Oystein",
       "\"Caf\xC3\xA9 \xC3\x85r\" (the sequence name)"},
      {{Text(0x03, std::string(40, 'L'))}, std::string(32, 'L'), "", "(the sequence name)"},
  };
  for (const Case& c : cases) {
    std::vector<Ev> events = c.texts;
    events.push_back(On(0, 60));
    events.push_back(Off(10, 60));
    song::ImportOptions options = Plain();
    // The title expected wherever the file gives no usable name, standing in for the file's own
    // name.
    options.fallbackTitle = "rag";
    const auto imported = Import(MidiFile(events), options);
    EXPECT_EQ(TextAt(imported.song, 1), c.title) << c.from;
    EXPECT_EQ(TextAt(imported.song, 2), c.composer) << c.from;
    EXPECT_TRUE(SummaryHas(imported, c.from)) << imported.summary[0];
  }
  song::ImportOptions given = Plain();
  given.title = "Mine \xC2\xA9";
  given.composer = "Me";
  const auto imported = Import(MidiFile({Text(0x03, "Sonata"), On(0, 60), Off(10, 60)}), given);
  EXPECT_EQ(TextAt(imported.song, 1), "Mine (C)");
  EXPECT_EQ(TextAt(imported.song, 2), "Me");
  EXPECT_TRUE(SummaryHas(imported, "title \"Mine (C)\" (given), composer \"Me\" (given)"));
}

TEST(MidiImport, ATooLongSongTakesACoarserTickRateOrIsRefused) {
  // A trill of 10 ms notes: too many waits at 100 ticks a second.
  std::vector<Ev> events;
  for (uint32_t n = 0; n < 14000; ++n) {
    // Alternating keys avoid the silent tick that striking the same key again would need, so each
    // pulse simply ends one note and starts the next.
    events.push_back(On(n, n % 2 ? 62 : 60));
    events.push_back(Off(n + 1, n % 2 ? 62 : 60));
  }
  const auto file = MidiFile(events);
  const auto imported = Import(file);
  EXPECT_LT(imported.tickRate, 100);
  EXPECT_LE(imported.song.size(), song::kMaxSongBytes);
  // A rate asked for is not lowered to make the song fit, so the same file that imported above is
  // refused at 100 ticks a second.
  song::ImportOptions fixed = Plain();
  fixed.tickRate = 100;
  const auto r = song::importMidi(file, fixed);
  ASSERT_TRUE(std::holds_alternative<song::ImportError>(r));
  EXPECT_NE(std::get<song::ImportError>(r).message.find("65,534"), std::string::npos);
}

// A type 0 file of one track with these bytes, 50 pulses a quarter.
Bytes Track(std::vector<uint8_t> events, uint16_t division = 50) { return midi_test::FileOfTracks({events}, division); }

// The bytes go in unchanged, delta times included, so each copy follows on in time from the one
// before.
std::vector<uint8_t> Repeat(std::vector<uint8_t> bytes, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Puts a track together from pieces. Nothing is added, so callers append the end-of-track bytes
// themselves, or leave them out to test that.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MidiImport, TheReaderTakesWhatFilesHoldAndRefusesWhatTheyMayNot) {
  const std::vector<uint8_t> note = {0x00, 0x90, 60, 100, 0x32, 0x80, 60, 0};  // 0 to 50 pulses
  const std::vector<uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
  // The length 300 takes two bytes, 82h 2Ch: 2 * 128 + 44.
  std::vector<uint8_t> text300 = {0x00, 0xFF, 0x01, 0x82, 0x2C};  // 300 bytes
  text300.resize(text300.size() + 300, 'a');
  // 0F4240h is 1,000,000 microseconds a quarter, so a pulse is 20 ms and the 50-pulse note ends at
  // tick 100.
  const std::vector<uint8_t> slowTempo = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};  // 60 a minute
  Bytes type2 = Track(Join({note, end}));
  // Byte 9 is the low byte of the header's format number.
  type2[9] = 2;
  Bytes pastEnd = Track(Join({note, end}));
  // The track's length field is bytes 18 to 21, after the 14-byte header and the four letters
  // MTrk. The track holds 12 bytes, and this makes it claim 64.
  pastEnd[21] = 0x40;
  Bytes alien = Track(Join({note, end}));
  // Puts a complete chunk with a two-byte body between the header and the track; the reader has to
  // step over it by its length.
  alien.insert(alien.begin() + 14, {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2});
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::tuple<uint64_t, int, bool>> sounds;  // or
    // Part of the expected message, or null where the file must import. Offsets count from the
    // start of the file, where the events begin at 22: a first event with a one-byte delta has its
    // status at 23, and one after the 8-byte note at 31.
    const char* error;
  };
  // E728h means -25 and 40, or 1000 pulses a second, and 83h 74h is 500 pulses, so that note ends
  // at tick 50. A delta of 0FFFFFFFh at 10 ms a pulse is about 31 days, allowed only where no note
  // sounds or follows. 131,069 notes is one above the limit. The 30,000 notes stand 100 ms apart,
  // one tick at 10 a second; 90,128 bytes is the 128-byte header and three bytes for each.
  const std::vector<Case> cases = {
      {"running status across a meta event",
       Track(Join({{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x32, 60, 0}, end})),
       {{0, 0, true}, {50, 0, false}},
       nullptr},
      {"running status across SysEx",
       Track(Join({{0x00, 0x90, 60, 100, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x32, 60, 0}, end})),
       {{0, 0, true}, {50, 0, false}},
       nullptr},
      {"a 300-byte text before the tempo",
       Track(Join({text300, slowTempo, note, end})),
       {{0, 0, true}, {100, 0, false}},
       nullptr},
      {"an F7 escape",
       Track(Join({{0x00, 0xF7, 0x02, 0xF3, 0x01}, note, end})),
       {{0, 0, true}, {50, 0, false}},
       nullptr},
      {"F0, then an F7 continuation",
       Track(Join({{0x00, 0xF0, 0x03, 0x43, 0x12, 0x00, 0x00, 0xF7, 0x02, 0x34, 0xF7}, note, end})),
       {{0, 0, true}, {50, 0, false}},
       nullptr},
      {"SMPTE: 25 frames of 40 ticks",
       Track(Join({{0x00, 0x90, 60, 100, 0x83, 0x74, 0x80, 60, 0}, end}), 0xE728),
       {{0, 0, true}, {50, 0, false}},
       nullptr},
      {"a chunk of another kind", alien, {{0, 0, true}, {50, 0, false}}, nullptr},
      {"a delta of 0FFFFFFFh before the end",
       Track(Join({note, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}})),
       {{0, 0, true}, {50, 0, false}},
       nullptr},
      {"a one-byte tempo",
       Track(Join({{0x00, 0xFF, 0x51, 0x01, 0x07}, note, end})),
       {},
       "track 1 at offset 23 (17h): a tempo event of 1 byte (a tempo takes 3)"},
      {"a tempo of 0",
       Track(Join({note, {0x00, 0xFF, 0x51, 0x03, 0, 0, 0}, end})),
       {},
       "track 1 at offset 31 (1Fh): a tempo of 0"},
      {"a delta of 0FFFFFFFh before a note",
       Track(Join({{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0x32, 0x80, 60, 0}, end})),
       {},
       "the file's notes last longer than a day"},
      {"a note held past a day",
       Track(Join({{0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0}, end})),
       {},
       "the file's notes last longer than a day"},
      {"a note sounding until an end of track past a day",
       Track(Join({{0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}})),
       {},
       "the file's notes last longer than a day"},
      {"type 2", type2, {}, "a type 2 MIDI file"},
      {"a track length past the end", pastEnd, {}, "track 1's length runs past the end of the file"},
      {"SMPTE of 20 frames", Track(Join({note, end}), 0xEC28), {}, "SMPTE time division of 20 frames a second"},
      {"no header", {}, {}, "not a Standard MIDI File"},
      {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, {}, "not a Standard MIDI File"},
      {"no track", Bytes(pastEnd.begin(), pastEnd.begin() + 14), {}, "the file ends after 0 of its 1 tracks"},
      {"two tracks in type 0",
       midi_test::FileOfTracks({Join({note, end}), end}, 50, 0),
       {},
       "a type 0 MIDI file holds exactly"},
      {"no end of track", Track(note), {}, "track 1 at offset 30 (1Eh): the track has no end-of-track event"},
      {"a time of five bytes",
       Track(Join({{0x80, 0x80, 0x80, 0x80, 0x00}, end})),
       {},
       "a time of more than four bytes"},
      {"a data byte first", Track(Join({{0x00, 60, 100}, end})), {}, "a data byte stands where an event should start"},
      {"a status byte among data", Track(Join({{0x00, 0x90, 60, 0x80, 60, 0}, end})), {}, "cut short by a status byte"},
      {"a meta event past its track",
       Track({0x00, 0xFF, 0x03, 0x28, 'x', 0x00, 0xFF, 0x2F, 0x00}),
       {},
       "a meta event runs past the end of its track"},
      {"SysEx past its track", Track({0x00, 0xF0, 0x28, 0x00}), {}, "a system-exclusive event runs past the end"},
      {"a system message",
       Track(Join({{0x00, 0xF1, 0x00}, end})),
       {},
       "a system message (F1h) that a file does not hold"},
      {"no notes", Track(Join({{0x00, 0xB0, 7, 100}, end})), {}, "the file has no notes to play"},
      {"too many notes",
       Track(Join({Repeat({0x00, 0x90, 60, 100, 0x00, 60, 0}, 131069), end})),
       {},
       "the file has more than 131,068 notes"},
      {"notes at too many moments",
       Track(Join({Repeat({0x00, 0x90, 60, 100, 0x0A, 60, 0}, 30000), end})),
       {},
       "the notes are too many and too close: even at 10 ticks a second the song would take at least 90,128 bytes"},
  };
  for (const Case& c : cases) {
    const auto r = song::importMidi(c.file, Plain());
    if (c.error) {
      // Checked before std::get, which throws if the result holds the other alternative.
      ASSERT_TRUE(std::holds_alternative<song::ImportError>(r)) << c.what;
      EXPECT_NE(std::get<song::ImportError>(r).message.find(c.error), std::string::npos)
          << c.what << ": " << std::get<song::ImportError>(r).message;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<song::Imported>(r)) << c.what << ": " << std::get<song::ImportError>(r).message;
    const auto& imported = std::get<song::Imported>(r);
    EXPECT_EQ(OnsAndOffs(imported.song), c.sounds) << c.what;
    // Each list of sounds ends with the last note going off, and the song has to stop at that same
    // tick, whatever delta stands before the end of track.
    EXPECT_EQ(TicksOf(imported.song), std::get<0>(c.sounds.back())) << c.what;
  }
}

}  // namespace
