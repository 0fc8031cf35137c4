/*
 * Checks the VGM export from two sides. One test builds a small song and compares the exported
 * header field by field and the writes read back one by one, for one pass, three passes and an
 * endless loop. The other sends the demo songs through compiler, export, gzip, reader and importer
 * and expects the events they started with. In both, judgeSong comes before the export, because
 * exportVgm takes the parsed song from its verdict.
 */
#include "song/vgm/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "song/vgm/gzip_stream.h"
#include "song/format/note_list.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"
#include "song/vgm/file.h"
#include "song/vgm/import.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before its shift, as a value of 80h or more would not fit a signed int.
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

song::VgmLog ReadBack(const std::vector<uint8_t>& file) {
  auto log = song::readVgm(file);
  // ADD_FAILURE, because ASSERT needs a function that returns void. The caller goes on with an
  // empty log.
  if (const auto* e = std::get_if<song::VgmError>(&log)) {
    ADD_FAILURE() << e->offset << ": " << e->message;
    return {};
  }
  return std::get<song::VgmLog>(log);
}

TEST(VgmExport, ALogOfVersion171StartingEachPassAsTheDriverDoes) {
  // At 1000 ticks a second a tick is 44.1 samples: ticks 1, 5 and 10 fall
  // at samples 44, 221 (220.5 rounded up) and 441.
  struct Case {
    int repeat;
    bool chip1;
    size_t passes;
    bool loops;
  };
  // A repeat of 0 asks for endless play: the stream holds one pass and the header's loop covers
  // it. With a count the passes are written out one after another, so 3 gives 3 * 882 samples and
  // no loop.
  const std::vector<Case> cases = {{1, false, 1, false}, {1, true, 1, false}, {3, true, 3, false}, {0, false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "repeat " << c.repeat << (c.chip1 ? ", chip 1" : ""));
    song::SongWriter writer;
    writer.write(1, 0, 0x00, 0x0F);
    writer.write(5, c.chip1 ? 1 : 0, 0x08, 100);
    writer.write(10, 0, 0x00, 0);
    writer.extendTo(20);
    const auto file = writer.build({"Title", "Author", "Notes"}, 1000);
    const auto verdict = song::judgeSong(file, file.size());
    ASSERT_TRUE(verdict.valid);
    const song::VgmExported exported = song::exportVgm(file, verdict.song, c.repeat);
    const std::vector<uint8_t>& vgm = exported.log;

    EXPECT_EQ(std::string(vgm.begin(), vgm.begin() + 4), "Vgm ");
    // Header offsets count from their own field: the end at 04h is size - 4, and a loop to the
    // stream's start at 100h reads 100h - 1Ch = E4h.
    EXPECT_EQ(Le32(vgm, 0x04), vgm.size() - 4);
    EXPECT_EQ(Le32(vgm, 0x08), 0x171u);
    EXPECT_EQ(Le32(vgm, 0x34) + 0x34, 0x100u);
    EXPECT_EQ(Le32(vgm, 0xC8), 7159090u | (c.chip1 ? song::kVgmTwoChips : 0));
    const uint32_t passSamples = 882;  // 20 ticks
    EXPECT_EQ(Le32(vgm, 0x18), passSamples * c.passes);
    EXPECT_EQ(Le32(vgm, 0x1C), c.loops ? 0x100u - 0x1C : 0u);
    EXPECT_EQ(Le32(vgm, 0x20), c.loops ? passSamples : 0u);
    // The rest of the header must be zero, so no other chip gets a clock. 14h, the tag's offset,
    // is left out here and tested through the texts read back below.
    for (size_t at = 0x0C; at < 0x100; at += 4) {
      if (at == 0x14 || at == 0x18 || at == 0x1C || at == 0x20 || at == 0x34 || at == 0xC8) continue;
      EXPECT_EQ(Le32(vgm, at), 0u) << at;
    }

    const song::VgmLog log = ReadBack(vgm);
    std::vector<song::VgmWrite> expected;
    const int chips = c.chip1 ? 2 : 1;
    for (size_t pass = 0; pass < c.passes; ++pass) {
      const uint64_t start = pass * passSamples;
      // A pass opens by clearing all 32 registers and writing 1 to 1Ch, though this song never
      // writes 1Ch, so nothing left by the pass before carries over. Chip 1 is included only if
      // the song uses it.
      for (uint8_t chip = 0; chip < chips; ++chip)
        for (uint8_t reg = 0; reg < 32; ++reg) expected.push_back({start, chip, reg, 0});
      for (uint8_t chip = 0; chip < chips; ++chip) expected.push_back({start, chip, 0x1C, 0x01});
      expected.push_back({start + 44, 0, 0x00, 0x0F});
      expected.push_back({start + 221, static_cast<uint8_t>(c.chip1 ? 1 : 0), 0x08, 100});
      expected.push_back({start + 441, 0, 0x00, 0});
    }
    EXPECT_EQ(log.writes, expected);
    EXPECT_EQ(log.samples, passSamples * c.passes);
    ASSERT_TRUE(log.texts);
    EXPECT_EQ((*log.texts)[song::kGd3Track], U"Title");
    EXPECT_EQ((*log.texts)[song::kGd3Author], U"Author");
    EXPECT_EQ((*log.texts)[song::kGd3Notes], U"Notes");
    EXPECT_EQ(log.loop.has_value(), c.loops);
  }
}

TEST(VgmExport, EveryDemoSongComesBackWithTheSameWritesAtTheSameTicks) {
  namespace fs = std::filesystem;
  const fs::path demo = fs::path(__FILE__).parent_path() / "../../../../data/demo";
  int songs = 0;
  for (const auto& entry : fs::directory_iterator(demo)) {
    if (entry.path().extension() != ".notes") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++songs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto song = std::get<std::vector<uint8_t>>(song::compileSong(text.str()));
    const auto verdict = song::judgeSong(song, song.size());
    ASSERT_TRUE(verdict.valid);
    const auto packed = song::gzip(song::exportVgm(song, verdict.song, 1).log);
    ASSERT_TRUE(packed);
    auto imported = song::importVgm(ReadBack(*packed), {});
    ASSERT_TRUE(std::holds_alternative<song::VgmImported>(imported))
        << std::get<song::VgmImportError>(imported).message;
    const auto& back = std::get<song::VgmImported>(imported);
    ASSERT_EQ(back.songs.size(), 1u);
    EXPECT_EQ(back.tickRate, verdict.song.tickRate);
    const auto again = song::judgeSong(back.songs[0], back.songs[0].size());
    ASSERT_TRUE(again.valid);
    // Events are compared, not bytes, since the importer encodes the stream anew. Equality also
    // means that the registers the export clears at its start add no events to the song.
    const auto original = song::readStream(verdict.song.stream);
    const auto returned = song::readStream(again.song.stream);
    EXPECT_EQ(returned.writes, original.writes);
    EXPECT_EQ(returned.ticks, original.ticks);
    EXPECT_TRUE(std::equal(song.begin() + 32, song.begin() + 96, back.songs[0].begin() + 32));  // title and composer
  }
  // Without this an empty directory would pass.
  EXPECT_GT(songs, 0);
}

}  // namespace
