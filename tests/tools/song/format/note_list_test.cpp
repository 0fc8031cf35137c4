#include "song/format/note_list.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using song::ChipTone;

TEST(ChipTone, FrequenciesMapToOctaveAndToneNumber) {
  // A4: octave 4, n = 511 - 7159090 * 16 / (512 * 440) = 2.54, so 3.
  const auto a4 = song::chipToneFor(440.0);
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->octave, 4);
  EXPECT_EQ(a4->tone, 3);
  // Across the range the note played is within a quarter tone of the one asked.
  for (int midi = 24; midi <= 108; ++midi) {
    const double f = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    const auto t = song::chipToneFor(f);
    ASSERT_TRUE(t) << midi;
    EXPECT_LE(t->tone, 255);
    EXPECT_LT(std::fabs(1200.0 * std::log2(song::frequencyOf(*t) / f)), 50.0) << midi;
  }
  EXPECT_FALSE(song::chipToneFor(10.0));  // below the chip's lowest note
  EXPECT_FALSE(song::chipToneFor(0.0));
}

std::vector<uint8_t> compiled(const std::string& text) {
  const auto r = song::compileSong(text);
  if (const auto* e = std::get_if<song::SongError>(&r)) ADD_FAILURE() << e->line << ": " << e->message;
  return std::holds_alternative<std::vector<uint8_t>>(r) ? std::get<std::vector<uint8_t>>(r) : std::vector<uint8_t>{};
}

TEST(SongCompiler, HeaderHoldsSignatureRateAndBlankPaddedTexts) {
  const auto song = compiled("title Frère Jacques\ncomposer Traditional\ntempo 120\nv: C4 q\n");
  ASSERT_GE(song.size(), 129u);
  EXPECT_EQ(song[0], 'C');
  EXPECT_EQ(song[1], 'M');
  EXPECT_EQ(song[2], 1);
  EXPECT_EQ(song[3], 0);
  EXPECT_EQ(song[4] | (song[5] << 8), song::kDefaultTickRate);
  const std::string title(song.begin() + 32, song.begin() + 64);
  EXPECT_EQ(title, std::string("Fr\x8Are Jacques") + std::string(19, ' '));  // è is 8Ah
  EXPECT_EQ(std::string(song.begin() + 64, song.begin() + 96), "Traditional" + std::string(21, ' '));
  EXPECT_EQ(std::string(song.begin() + 96, song.begin() + 128), std::string(32, ' '));
  for (int i = 6; i < 32; ++i) EXPECT_EQ(song[i], 0) << i;
}

TEST(SongCompiler, WindowsLineEndsAndAByteOrderMarkReadAsPlainText) {
  EXPECT_EQ(compiled("\xEF\xBB\xBFtitle T\r\ntempo 60\r\nv: A4 q\r\n"), compiled("title T\ntempo 60\nv: A4 q\n"));
}

TEST(SongCompiler, OneNoteIsItsRegisterWritesAndWaits) {
  // One quarter note at 60 a minute: a second, 100 ticks.
  const auto song = compiled("title T\ntempo 60\nv: A4 q\n");
  const std::vector<uint8_t> stream(song.begin() + 128, song.end());
  const std::vector<uint8_t> expected = {0x1C,      0x01, 0x14, 0x01,  // sound on, tone of channel 0 on
                                         0x08,      0x03, 0x10, 0x04,
                                         0x00,      0xDD,     // tone 3, octave 4, amplitude 13 both sides
                                         0x80,      88,   0,  // wait 88 ticks
                                         0x00,      0x00,     // amplitude 0: a gap before the end
                                         0x40 + 11,           // wait 12 ticks
                                         0xFF,      0x00};    // pad to whole words
  EXPECT_EQ(stream, expected);
}

std::vector<song::RegisterWrite> writesOf(const std::vector<uint8_t>& song) {
  if (song.size() < 128) return {};
  return song::readStream(std::span<const uint8_t>(song).subspan(128)).writes;
}

// The value of one register after all writes up to and including `tick`.
int registerAt(const std::vector<song::RegisterWrite>& writes, uint64_t tick, int chip, int reg) {
  int value = 0;
  for (const auto& w : writes)
    if (w.tick <= tick && w.chip == chip && w.reg == reg) value = w.value;
  return value;
}

TEST(SongCompiler, VoicesOfAnOctavePairKeepEachOthersOctave) {
  // Channels 0 and 1 share register 10h. While the first voice still plays
  // A4 (octave 4), the second starts A3: the pair must hold 4 and 3, not
  // the first voice's later octave.
  const auto writes = writesOf(compiled("title T\ntempo 60\na: A4 q, A2 q\nb: A3 h\n"));
  EXPECT_EQ(registerAt(writes, 0, 0, 0x10), 0x34);
  EXPECT_EQ(registerAt(writes, 100, 0, 0x10), 0x32);
}

TEST(SongCompiler, VolumeAndPanSetEachSide) {
  const std::pair<const char*, int> cases[] = {
      {"vol 15, pan -8, C4 q", 0x0F},                  // left only
      {"vol 8, pan 8, C4 q", 0x80},                    // right only
      {"vol 12, pan 4, C4 q", 0xC6},                   // right full, left half
      {"vol 0, C4 q", 0x00},          {"C4 q", 0xDD},  // the first voice leads at 13
  };
  for (const auto& [items, amplitude] : cases) {
    const auto writes = writesOf(compiled(std::string("title T\ntempo 60\nv: ") + items + "\n"));
    EXPECT_EQ(registerAt(writes, 0, 0, 0x00), amplitude) << items;
  }
}

TEST(SongCompiler, LengthsDotsTiesAndTempoChanges) {
  // At 60 a minute a quarter is 100 ticks; from the change on, 50.
  const auto writes = writesOf(compiled("title T\ntempo 60\nv: C4 h+q, D4 q., E4 q.., F4 t, tempo 120, G4 q, A4 q\n"));
  std::vector<uint64_t> starts;
  for (const auto& w : writes)
    if (w.chip == 0 && w.reg == 0x00 && w.value != 0) starts.push_back(w.tick);
  EXPECT_EQ(starts, (std::vector<uint64_t>{0, 300, 450, 625, 638, 688}));
}

TEST(SongCompiler, NoiseHitsUseTheirChannelsGenerator) {
  // Voices 1 to 4 take channels 0 to 3: channel 3 hears generator 1.
  const auto writes = writesOf(compiled("title T\ntempo 60\na: N2 q\nb: R q\nc: R q\nd: N1 q\n"));
  EXPECT_EQ(registerAt(writes, 0, 0, 0x15), 0x09);  // noise on channels 0 and 3
  EXPECT_EQ(registerAt(writes, 0, 0, 0x14), 0x00);  // and no tone
  EXPECT_EQ(registerAt(writes, 0, 0, 0x16), 0x12);  // rate 2 for generator 0, 1 for generator 1
}

TEST(SongCompiler, SoftwareDecayAndChipEnvelopes) {
  // Decay: one step down every 5 ticks while the note sounds (88 ticks).
  auto writes = writesOf(compiled("title T\ntempo 60\nv: vol 10, decay 5, C4 q\n"));
  std::vector<std::pair<uint64_t, int>> levels;
  for (const auto& w : writes)
    if (w.reg == 0x00) levels.push_back({w.tick, w.value & 0x0F});
  ASSERT_GE(levels.size(), 11u);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(levels[size_t(k)], (std::pair<uint64_t, int>{uint64_t(5 * k), 10 - k}));

  // An envelope voice goes to channel 2 of chip 0 even when it comes first,
  // restarts its envelope at each note and clocks it every 3 ticks down to
  // the decay's last level (15 steps; one more would start it again).
  writes = writesOf(compiled("title T\ntempo 60\nlead: env decay 3, C4 q\nbass: C3 q\n"));
  std::vector<std::pair<uint64_t, int>> envelope;
  for (const auto& w : writes)
    if (w.chip == 0 && w.reg == 0x18) envelope.push_back({w.tick, w.value});
  ASSERT_EQ(envelope.size(), 2u + 15u);
  EXPECT_EQ(envelope[0], (std::pair<uint64_t, int>{0, 0x00}));
  EXPECT_EQ(envelope[1], (std::pair<uint64_t, int>{0, 0xA4}));  // on, external clock, shape 2
  EXPECT_EQ(envelope.back(), (std::pair<uint64_t, int>{45, 0xA4}));
  EXPECT_NE(registerAt(writes, 0, 0, 0x02), 0);
  EXPECT_NE(registerAt(writes, 0, 0, 0x00), 0);  // the bass on channel 0
}

TEST(SongCompiler, MistakesNameTheirLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
    const char* message;  // the start of it
  };
  const Case cases[] = {
      {"title T\ntempo 120\nv: C4 q, H4 q\n", 3, 10, "unknown note H4"},
      {"title T\ntempo 120\nv: C4 x\n", 3, 7, "unknown length x"},
      {"title T\ntempo 120\nv: C9 q\n", 3, 4, "unknown note C9"},
      {"title T\ntempo 120\nv: C4\n", 3, 4, "a note needs a pitch and a length"},
      {"title T\ntempo 120\nv: C4 q, vol 16\n", 3, 10, "vol is"},
      {"title T\ntempo 120\nv:   pan 9\n", 3, 6, "pan is"},
      {"title T\ntempo 120\nv: env wobble\n", 3, 4, "unknown envelope 'wobble'"},
      {"title T\ntempo 120\nv: C4 q, tempo 900\n", 3, 10, "tempo must"},
      {"title T\ntempo 5\n", 2, 7, "tempo must"},
      {"title " + std::string(33, 'x') + "\n", 1, 7, "texts hold"},
      {"title T\n  volume 3\n", 2, 3, "unknown statement 'volume'"},
      {"title T\nrate 0\n", 2, 6, "rate is"},
      {"title T\n  tempo\n", 2, 8, "tempo must"},  // no value: the column after the word
      {"title T\nrate\n", 2, 5, "rate is"},
      {"title T\ntempo 120\n", 2, 0, "the song has no notes"},
      {"tempo 120\nv: C4 q\n", 2, 0, "the song needs a title"},
      {"title \xe2\x82\xac\n", 1, 7, "a character"},
      {"title T\ntempo 60\na: env decay, C4 q\nb: env decay, C4 q\nc: env rise, C4 q\nd: env hold, C4 q\n"
       "e: env decay, C4 q\n",
       7, 4, "at most 4 voices use envelopes"},
  };
  for (const Case& c : cases) {
    const auto r = song::compileSong(c.text);
    ASSERT_TRUE(std::holds_alternative<song::SongError>(r)) << c.text;
    const auto& e = std::get<song::SongError>(r);
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
    EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << c.text << " -> " << e.message;
  }
}

TEST(SongCompiler, AMistakeQuotesItsTokenCutAndEscaped) {
  const std::string token = "\x1B]0;owned\x07" + std::string(100000, 'Z');
  const std::pair<std::string, std::string> cases[] = {
      {"title T\ntempo 120\nv: " + token + " q\n", "unknown note \\x1B]0;owned\\x07" + std::string(30, 'Z') + "..."},
      {"title T\n" + token + " 3\n", "unknown statement '\\x1B]0;owned\\x07" + std::string(30, 'Z') + "...'"},
      {"title Caf\xC3\xA9 \xE2\x82\xAC\n", "a character of 'Caf\\xC3\\xA9 \\xE2\\x82\\xAC' is not in code page 437"},
  };
  for (const auto& [text, message] : cases) {
    const auto r = song::compileSong(text);
    ASSERT_TRUE(std::holds_alternative<song::SongError>(r));
    EXPECT_EQ(std::get<song::SongError>(r).message, message);
  }
}

TEST(SongCompiler, TooManyVoicesOrBytesAreRefused) {
  // A thousand voices: refused at the thirteenth.
  std::string text = "title T\ntempo 120\n";
  for (int v = 0; v < 1000; ++v) text += "v" + std::to_string(v) + ": C4 q\n";
  auto r = song::compileSong(text);
  ASSERT_TRUE(std::holds_alternative<song::SongError>(r));
  EXPECT_EQ(std::get<song::SongError>(r).line, 15);
  EXPECT_EQ(std::get<song::SongError>(r).column, 1);

  std::string many = "title T\ntempo 120\nv: ";
  for (int n = 0; n < 20000; ++n) many += "C4 t, D4 t, ";
  r = song::compileSong(many + "C4 q\n");
  ASSERT_TRUE(std::holds_alternative<song::SongError>(r));
  EXPECT_NE(std::get<song::SongError>(r).message.find("65,534"), std::string::npos);
}

}  // namespace

namespace {

TEST(SongCompiler, TheDemoSongsAreSongsThePlayerPlays) {
  namespace fs = std::filesystem;
  const fs::path demo = fs::path(__FILE__).parent_path() / "../../../../data/demo";
  int songs = 0;
  for (const auto& entry : fs::directory_iterator(demo)) {
    if (entry.path().extension() != ".notes") continue;
    ++songs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto song = compiled(text.str());
    const auto verdict = song::judgeSong(song, song.size());
    ASSERT_TRUE(verdict.valid) << entry.path() << ": " << verdict.problem;
    EXPECT_TRUE(verdict.warnings.empty()) << entry.path();
    EXPECT_EQ(song.size() % 2, 0u) << entry.path();
    // Only registers the chips have.
    static const std::set<int> kRegisters = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                             0x0D, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x18, 0x19, 0x1C};
    for (const auto& w : song::readStream(verdict.song.stream).writes)
      ASSERT_TRUE(kRegisters.count(w.reg)) << entry.path() << ": register " << int(w.reg);
    // Short songs, but real ones: 10 seconds to 2 minutes.
    EXPECT_GE(verdict.song.passTicks, 10u * song::kDefaultTickRate) << entry.path();
    EXPECT_LE(verdict.song.passTicks, 120u * song::kDefaultTickRate) << entry.path();
    // A real title and composer in the header.
    EXPECT_NE(song[32], ' ') << entry.path();
    EXPECT_NE(song[64], ' ') << entry.path();
  }
  EXPECT_GE(songs, 4);
}

}  // namespace
