#include "song/note_list.h"
#include "song/song_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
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

TEST(SongCompiler, OneNoteIsItsRegisterWritesAndWaits) {
  // One quarter note at 60 a minute: a second, 100 ticks.
  const auto song = compiled("title T\ntempo 60\nv: A4 q\n");
  const std::vector<uint8_t> stream(song.begin() + 128, song.end());
  const std::vector<uint8_t> expected = {
      0x1C, 0x01, 0x14, 0x01,              // sound on, tone of channel 0 on
      0x08, 0x03, 0x10, 0x04, 0x00, 0xDD,  // tone 3, octave 4, amplitude 13 both sides
      0x80, 88, 0,                         // wait 88 ticks
      0x00, 0x00,                          // amplitude 0: a gap before the end
      0x40 + 11,                           // wait 12 ticks
      0xFF,
      0x00};                               // pad to whole words
  EXPECT_EQ(stream, expected);
}

TEST(SongCompiler, VoicesShareOctaveRegistersByPairs) {
  // Channels 0 and 1 share register 10h: the low and high nibble.
  const auto song = compiled("title T\ntempo 60\na: A4 q\nb: A2 q\n");
  const std::vector<uint8_t> stream(song.begin() + 128, song.end());
  bool sawPair = false;
  for (size_t i = 0; i + 1 < stream.size(); ++i)
    if (stream[i] == 0x10 && stream[i + 1] == 0x24) sawPair = true;
  EXPECT_TRUE(sawPair);
}

TEST(SongCompiler, MistakesNameTheirLine) {
  const std::pair<std::string, int> cases[] = {
      {"title T\ntempo 120\nv: H4 q\n", 3},
      {"title T\ntempo 120\nv: C4 x\n", 3},
      {"title T\ntempo 120\nv: C9 q\n", 3},
      {"title T\ntempo 120\nv: C4\n", 3},
      {"title T\ntempo 5\n", 2},
      {"title " + std::string(33, 'x') + "\n", 1},
      {"title T\nvolume 3\n", 2},
      {"title T\ntempo 120\n", 2},          // no notes
      {"tempo 120\nv: C4 q\n", 2},          // no title
      {"title \xe2\x82\xac\n", 1},          // not in code page 437
  };
  for (const auto& [text, line] : cases) {
    const auto r = song::compileSong(text);
    ASSERT_TRUE(std::holds_alternative<song::SongError>(r)) << text;
    EXPECT_EQ(std::get<song::SongError>(r).line, line) << text;
  }
}


}  // namespace

namespace {

// Walks a song's event stream as the driver's checks do: valid opcodes,
// registers the chips have, an end mark inside the song buffer. Returns the
// length in ticks, or -1 for a stream the driver would refuse.
long streamTicks(const std::vector<uint8_t>& song) {
  if (song.size() < 129 || song[0] != 'C' || song[1] != 'M' || song[2] != 1) return -1;
  const int rate = song[4] | (song[5] << 8);
  if (rate < 1 || rate > 1000) return -1;
  static const std::vector<int> kRegisters = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                              0x0D, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x18, 0x19, 0x1C};
  long ticks = 0;
  for (size_t i = 128; i < song.size() && i < 65534;) {
    const uint8_t op = song[i];
    // The end mark is last, or followed by the one pad byte that makes whole words.
    if (op == 0xFF) return song.size() - (i + 1) <= 1 && song.size() % 2 == 0 ? ticks : -1;
    if (op < 0x40) {
      if (std::find(kRegisters.begin(), kRegisters.end(), op & 0x1F) == kRegisters.end()) return -1;
      i += 2;
    } else if (op < 0x80) {
      ticks += op - 0x40 + 1;
      i += 1;
    } else if (op == 0x80) {
      if (i + 2 >= song.size()) return -1;
      ticks += song[i + 1] | (song[i + 2] << 8);
      i += 3;
    } else {
      return -1;
    }
  }
  return -1;
}

TEST(SongCompiler, TheDemoSongsAreSongsTheDriverTakes) {
  namespace fs = std::filesystem;
  const fs::path demo = fs::path(__FILE__).parent_path() / "../../../data/demo";
  int songs = 0;
  for (const auto& entry : fs::directory_iterator(demo)) {
    if (entry.path().extension() != ".notes") continue;
    ++songs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto song = compiled(text.str());
    const long ticks = streamTicks(song);
    ASSERT_GE(ticks, 0) << entry.path();
    // Short songs, but real ones: 10 seconds to 2 minutes.
    EXPECT_GE(ticks, 10 * song::kDefaultTickRate) << entry.path();
    EXPECT_LE(ticks, 120 * song::kDefaultTickRate) << entry.path();
    // A real title and composer in the header.
    EXPECT_NE(song[32], ' ') << entry.path();
    EXPECT_NE(song[64], ' ') << entry.path();
  }
  EXPECT_GE(songs, 4);
}

}  // namespace
