/*
 * Checks the MIDI importer from end to end: a test lists events, MidiFile has libsmf write them as
 * a real file, Import turns that into a song, and WritesOf reads the song's stream back as timed
 * register writes. The tests then compare those writes, and the counts and summary that the
 * importer returns, with values worked out by hand. At the default tempo and resolution one pulse
 * is one tick, so the event times in a test can be read directly as ticks of the song. The last
 * test skips these steps and feeds damaged bytes straight to the importer.
 */
#include "song/midi_import.h"

#include <smf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "song/song_file.h"
#include "song/stream_events.h"
#include "support/temp_tree.h"

namespace {

// The pulses count from the start of the song, not from the event before. The bytes run from the
// status byte on and leave out the delta time, which libsmf works out when it saves.
struct Ev {
  int track;
  int pulses;
  std::vector<uint8_t> bytes;
};

// The channel is or-ed into the low four bits of the status byte, so it must be 0 to 15: channel
// 9, percussion, gives 0x99.
Ev On(int pulses, int key, int velocity = 127, int channel = 0, int track = 0) {
  return {track, pulses, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}};
}
Ev Off(int pulses, int key, int channel = 0, int track = 0) {
  return {track, pulses, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}};
}
Ev Control(int pulses, int controller, int value, int channel = 0, int track = 0) {
  return {track, pulses, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller), static_cast<uint8_t>(value)}};
}
// The tempo goes out as three bytes, highest first: 1,000,000 microseconds is 0x0F4240, sent as 0F
// 42 40. Larger values than 24 bits hold would lose their top bits.
Ev Tempo(int pulses, uint32_t microsPerQuarter) {
  return {0, pulses, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16), static_cast<uint8_t>(microsPerQuarter >> 8),
                      static_cast<uint8_t>(microsPerQuarter)}};
}
// The length is written as a single byte, which a MIDI variable-length number allows up to 127, so
// the text must be no longer than that.
Ev Text(int type, const std::string& text, int track = 0) {
  Ev e{track, 0, {0xFF, static_cast<uint8_t>(type), static_cast<uint8_t>(text.size())}};
  for (char c : text) e.bytes.push_back(static_cast<uint8_t>(c));
  return e;
}

// A Standard MIDI File made with libsmf's writer. 50 pulses a quarter at
// the default 120 a minute: a pulse is 10 ms, one tick at 100 a second.
std::vector<uint8_t> MidiFile(std::vector<Ev> events, int ppqn = 50) {
  smf_t* smf = smf_new();
  EXPECT_EQ(smf_set_ppqn(smf, ppqn), 0);
  int tracks = 1;
  for (const Ev& e : events) tracks = std::max(tracks, e.track + 1);
  std::vector<smf_track_t*> track;
  for (int t = 0; t < tracks; ++t) {
    track.push_back(smf_track_new());
    // The track has to belong to the song before events are added by pulse, because libsmf turns
    // pulses into seconds with the song's resolution and tempo.
    smf_add_track(smf, track.back());
  }
  // Tests list events in whatever order reads best, such as each On beside its Off. The sort must
  // be stable: a controller listed before a note at the same pulse has to stay before it, or the
  // note would start with the old setting.
  std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) { return a.pulses < b.pulses; });
  for (Ev& e : events) {
    smf_event_t* event = smf_event_new_from_pointer(e.bytes.data(), static_cast<int>(e.bytes.size()));
    smf_track_add_event_pulses(track[size_t(e.track)], event, e.pulses);
  }
  harness::TempTree tree;
  const std::string path = tree.root() + "/t.mid";
  EXPECT_EQ(smf_save(smf, path.c_str()), 0);
  // Frees the tracks and their events as well, so they need no release of their own.
  smf_delete(smf);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

song::Imported Import(const std::vector<uint8_t>& file, song::ImportOptions options = {}) {
  const auto r = song::importMidi(file, options);
  if (const auto* e = std::get_if<song::ImportError>(&r)) {
    // Marks the test as failed but lets it run on with an empty result, which WritesOf turns into
    // an empty list.
    ADD_FAILURE() << e->message;
    return {};
  }
  return std::get<song::Imported>(r);
}

std::vector<song::RegisterWrite> WritesOf(const std::vector<uint8_t>& song) {
  // The stream starts after a header of 128 bytes; without this check subspan would be called with
  // an offset past the end.
  if (song.size() < 128) return {};
  return song::readStream(std::span<const uint8_t>(song).subspan(128)).writes;
}

// Channel 0..11 of a register write, for the per-channel registers.
int ChannelOf(const song::RegisterWrite& w) { return w.chip * 6 + (w.reg & 0x07); }

// Amplitude writes (tick, channel, value) in order.
std::vector<std::tuple<uint64_t, int, int>> Amplitudes(const std::vector<song::RegisterWrite>& writes) {
  std::vector<std::tuple<uint64_t, int, int>> out;
  for (const auto& w : writes)
    if (w.reg <= 0x05) out.push_back({w.tick, ChannelOf(w), w.value});
  return out;
}

TEST(MidiImport, OneVoiceBecomesToneOctaveAndAmplitudeAtItsTimes) {
  const auto imported = Import(MidiFile({On(0, 69), Off(50, 69), On(100, 81, 64), Off(125, 81)}));
  const auto writes = WritesOf(imported.song);
  using W = song::RegisterWrite;
  // Velocity 127 at the default channel volume 100 gives amplitude 12.
  const std::vector<W> first = {{0, 0, 0x1C, 0x01}, {0, 0, 0x14, 0x01}, {0, 0, 0x08, 3}, {0, 0, 0x10, 4}, {0, 0, 0x00, 0xCC}};
  // Has to stop the test here, since the next line reads five elements.
  ASSERT_GE(writes.size(), first.size());
  EXPECT_EQ(std::vector<W>(writes.begin(), writes.begin() + 5), first);
  // The second note has velocity 64 at volume 100: 15 * 100/127 * 64/127 is about 5.95, which fits
  // the 6 on both sides. Each Off shows up as a write of 0.
  EXPECT_EQ(Amplitudes(writes), (std::vector<std::tuple<uint64_t, int, int>>{
                                    {0, 0, 0xCC}, {50, 0, 0x00}, {100, 0, 0x66}, {125, 0, 0x00}}));
  EXPECT_EQ(song::readStream(std::span<const uint8_t>(imported.song).subspan(128)).ticks, 125u);
  EXPECT_EQ(imported.song.size() % 2, 0u);
  EXPECT_EQ(imported.tickRate, 100);
  EXPECT_EQ(imported.notes, 2u);
}

TEST(MidiImport, AChordOfFiveTakesFiveChannels) {
  std::vector<Ev> events;
  for (int key : {48, 52, 55, 60, 64}) {
    events.push_back(On(0, key));
    events.push_back(Off(100, key));
  }
  const auto imported = Import(MidiFile(events));
  std::set<int> channels;
  // Amplitudes of 0 are passed over, so a channel counts only if a note really starts on it at
  // tick 0.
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
    // The first twelve keys are 40 to 51 and the last two 70 and 71. No key repeats, so the 13th
    // and 14th notes cannot reuse a tone number already in the register, and their tone writes
    // show which channel they took.
    const int key = n < 12 ? 40 + n : 58 + n;
    events.push_back(On(n, key));
    events.push_back(Off(200, key));
  }
  const auto imported = Import(MidiFile(events));
  // Counts the notes the file holds at once, not the twelve that can sound.
  EXPECT_EQ(imported.mostTogether, 14);
  EXPECT_EQ(imported.cutShort, 2u);
  std::map<uint64_t, int> toneChannelAt;
  for (const auto& w : WritesOf(imported.song))
    if (w.reg >= 0x08 && w.reg <= 0x0D) toneChannelAt[w.tick] = ChannelOf(w);
  EXPECT_EQ(toneChannelAt[0], 0);
  EXPECT_EQ(toneChannelAt[11], 11);
  EXPECT_EQ(toneChannelAt[12], 0);
  EXPECT_EQ(toneChannelAt[13], 1);
  bool summarised = false;
  for (const auto& line : imported.summary) summarised |= line.find("2 notes cut short") != std::string::npos;
  EXPECT_TRUE(summarised);
}

TEST(MidiImport, TheTempoMapIsHonoured) {
  // 120 a minute, then 60 from the second quarter: a pulse is 10 ms, then 20.
  const auto imported = Import(MidiFile({On(0, 60), Off(40, 60), Tempo(50, 1'000'000), On(50, 62), Off(90, 62), On(100, 64),
                                         Off(150, 64)}));
  std::vector<uint64_t> starts;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(imported.song)))
    if (value != 0) starts.push_back(tick);
  // The first 50 pulses last 500 ms and end at tick 50. The next 50 last 20 ms each, a full
  // second, so the note at pulse 100 falls on tick 150.
  EXPECT_EQ(starts, (std::vector<uint64_t>{0, 50, 150}));
  EXPECT_EQ(imported.tempoChanges, 1u);
}

TEST(MidiImport, PercussionPlaysOnTheNoiseGeneratorsOrIsDropped) {
  const auto file = MidiFile({On(0, 36, 127, 9, 1), Off(1, 36, 9, 1), On(50, 42, 127, 9, 1), Off(51, 42, 9, 1), On(0, 60),
                              Off(100, 60)});
  const auto imported = Import(file);
  EXPECT_EQ(imported.drumHits, 2u);
  std::vector<std::pair<uint64_t, int>> rates;
  int noiseEnable = 0;
  for (const auto& w : WritesOf(imported.song)) {
    if (w.chip == 0 && w.reg == 0x16) rates.push_back({w.tick, w.value});
    if (w.chip == 0 && w.reg == 0x15) noiseEnable = w.value;
  }
  // Channel 5 hears generator 1: the bass drum low (rate 2), the hat high (0).
  EXPECT_EQ(rates, (std::vector<std::pair<uint64_t, int>>{{0, 0x20}, {50, 0x00}}));
  // Bit 5 alone is set: noise is on for channel 5 and for no other channel of the first chip.
  EXPECT_EQ(noiseEnable, 0x20);
  // The hit fades over several writes, longer than its one-pulse note.
  int fades = 0;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(imported.song)))
    if (channel == 5 && tick > 0 && tick < 50 && value != 0) ++fades;
  EXPECT_GE(fades, 3);

  song::ImportOptions noDrums;
  noDrums.drums = false;
  const auto without = Import(file, noDrums);
  EXPECT_EQ(without.drumHits, 0u);
  // The hits left out are still counted, so that the loss can be reported.
  EXPECT_EQ(without.droppedDrums, 2u);
  for (const auto& w : WritesOf(without.song)) EXPECT_NE(w.reg, 0x15);
}

TEST(MidiImport, PanVelocityAndVolumeSetTheSides) {
  const auto imported = Import(MidiFile({Control(0, 10, 0), Control(0, 7, 127), On(0, 60), Off(10, 60), Control(20, 10, 127),
                                         On(20, 60, 64), Off(30, 60), Control(40, 10, 64), On(40, 60), Off(50, 60)}));
  std::vector<int> values;
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(imported.song)))
    if (value != 0) values.push_back(value);
  // The low four bits are the left side and the high four the right. Pan 0 gives 0x0F; pan 127
  // with velocity 64 gives 15 * 64/127, about 7.6, hence 8 on the right; pan 64 leaves both sides
  // at full level.
  EXPECT_EQ(values, (std::vector<int>{0x0F, 0x80, 0xFF}));
  // A channel turned down to nothing stays silent; the quietest note that
  // sounds keeps amplitude 1.
  const auto quiet = Import(MidiFile({Control(0, 7, 0), On(0, 60), Off(10, 60), Control(20, 7, 127), On(20, 60, 1), Off(30, 60)}));
  values.clear();
  for (const auto& [tick, channel, value] : Amplitudes(WritesOf(quiet.song)))
    if (value != 0) values.push_back(value);
  EXPECT_EQ(values, (std::vector<int>{0x11}));
}

TEST(MidiImport, PitchErrorIsTheWorstOfTheNotesPlayed) {
  const auto imported = Import(MidiFile({On(0, 60), Off(10, 60), On(10, 100), Off(20, 100)}));
  double worst = 0;
  // The expected value comes from the same tone search the importer's library offers, taken
  // without sign, since a note may lie above or below its key.
  for (int key : {60, 100}) worst = std::max(worst, std::fabs(song::centsOff(*song::chipToneFor(song::midiFrequency(key)), song::midiFrequency(key))));
  EXPECT_NEAR(imported.worstCents, worst, 1e-9);
  // Out of the chips' range: moved by octaves into it.
  const auto low = Import(MidiFile({On(0, 5), Off(10, 5)}));
  EXPECT_EQ(low.octaveMoved, 1u);
  // The error is measured from the pitch after the move; against key 5 itself it would be 1200
  // cents or more.
  EXPECT_LT(low.worstCents, 50.0);
}

TEST(MidiImport, TextsComeFromTheFileUnlessGiven) {
  const auto file = MidiFile({Text(0x03, "Sonata"), Text(0x02, "(c) Mozart"), On(0, 60), Off(10, 60)});
  auto imported = Import(file);
  EXPECT_EQ(std::string(imported.song.begin() + 32, imported.song.begin() + 38), "Sonata");
  EXPECT_EQ(std::string(imported.song.begin() + 64, imported.song.begin() + 74), "(c) Mozart");
  song::ImportOptions options;
  options.title = "Mine";
  options.composer = "Me";
  imported = Import(file, options);
  EXPECT_EQ(std::string(imported.song.begin() + 32, imported.song.begin() + 36), "Mine");
  // Shorter texts are padded with spaces, so nothing of the file's longer title may show behind
  // the given one.
  EXPECT_EQ(imported.song[36], ' ');
  EXPECT_EQ(std::string(imported.song.begin() + 64, imported.song.begin() + 67), "Me ");
}

TEST(MidiImport, ATooLongSongTakesACoarserTickRateOrIsRefused) {
  // A trill of 10 ms notes: too many waits at 100 ticks a second.
  std::vector<Ev> events;
  // The keys alternate so that every note needs a new pitch. With 14,000 notes in at most 65,534
  // bytes, fewer than five bytes are left for each.
  for (int n = 0; n < 14000; ++n) {
    events.push_back(On(n, n % 2 ? 62 : 60));
    events.push_back(Off(n + 1, n % 2 ? 62 : 60));
  }
  const auto file = MidiFile(events);
  const auto imported = Import(file);
  EXPECT_LT(imported.tickRate, 100);
  EXPECT_LE(imported.song.size(), song::kMaxSongBytes);
  song::ImportOptions fixed;
  // A rate that is asked for is kept, so the importer cannot fall back on a coarser one and has to
  // refuse the file.
  fixed.tickRate = 100;
  const auto r = song::importMidi(file, fixed);
  ASSERT_TRUE(std::holds_alternative<song::ImportError>(r));
  EXPECT_NE(std::get<song::ImportError>(r).message.find("65,534"), std::string::npos);
}

TEST(MidiImport, BadFilesGiveAClearError) {
  const auto good = MidiFile({On(0, 60), Off(10, 60)});
  std::vector<uint8_t> longTrack = good;
  // The header chunk takes 14 bytes and the track's name 4 more, so its length fills bytes 18 to
  // 21. This sets the lowest byte, claiming at least 255 bytes in a far shorter file.
  longTrack[14 + 7] = 0xFF;  // the track's length far past the end
  std::vector<uint8_t> type2 = good;
  // Low byte of the format number, which follows the 8 bytes of chunk name and length.
  type2[9] = 2;
  std::vector<uint8_t> smpte = good;
  smpte[12] = 0xE7;  // -25 frames a second
  // A type 0 file of one track with these event bytes.
  auto withTrack = [](std::vector<uint8_t> events) {
    // The track length is given in its last byte alone, so a case may hold at most 255 event
    // bytes.
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 50, 'M', 'T', 'r', 'k', 0, 0, 0,
                              static_cast<uint8_t>(events.size())};
    for (uint8_t b : events) f.push_back(b);
    return f;
  };
  const std::vector<uint8_t> notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0};
  const std::vector<std::pair<std::vector<uint8_t>, const char*>> cases = {
      {{}, "not a Standard MIDI File"},
      {notMidi, "not a Standard MIDI File"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 14), "the file ends after 0 of its 1 tracks"},
      {std::vector<uint8_t>(good.begin(), good.end() - 3), "track 1's length runs past the end of the file"},
      {longTrack, "track 1's length runs past the end of the file"},
      {type2, "a type 2 MIDI file"},
      {smpte, "SMPTE time division"},
      {MidiFile({Control(0, 7, 100)}), "the file has no notes"},
      // Damaged tracks, which libsmf would meet with an assertion.
      {withTrack({0, 0x90, 60, 100, 10, 0x80, 60, 0}), "track 1 is damaged: the track has no end-of-track event"},
      {withTrack({0, 0xF7, 1, 0x42, 0, 0xFF, 0x2F, 0}), "track 1 is damaged: an escaped system-exclusive event"},
      {withTrack({0, 60, 100, 0, 0xFF, 0x2F, 0}), "track 1 is damaged: a data byte stands where"},
      {withTrack({0, 0xFF, 0x03, 40, 'x', 0, 0xFF, 0x2F, 0}), "track 1 is damaged: a meta event runs past"},
      {withTrack({0x80, 0x80, 0x80, 0x80, 0}), "track 1 is damaged: an event is cut off"},
  };
  for (const auto& [bytes, message] : cases) {
    const auto r = song::importMidi(bytes, {});
    ASSERT_TRUE(std::holds_alternative<song::ImportError>(r)) << message;
    // The message must begin with the expected text; whatever detail follows it is left open.
    EXPECT_EQ(std::get<song::ImportError>(r).message.rfind(message, 0), 0u) << std::get<song::ImportError>(r).message;
  }
}

}  // namespace
