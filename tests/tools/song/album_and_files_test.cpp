#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "song/format/album.h"
#include "song/output_file.h"
#include "support/temp_tree.h"

namespace {

TEST(Album, LinesEndWithCrLfAndKeepToWhatThePlayerReads) {
  EXPECT_EQ(std::get<std::string>(song::albumText({"ODE.CMS", "FRERE"})), "ODE.CMS\r\nFRERE\r\n");
  const std::vector<std::vector<std::string>> refused = {
      {},
      std::vector<std::string>(51, "A.CMS"),  // the player reads 50
      {" LEADING.CMS"},                       // a line that begins with a blank is skipped
      {"TRAIL.CMS "},
      {std::string(65, 'A')},
      {"BAD\rNAME.CMS"},
  };
  for (const auto& names : refused)
    EXPECT_TRUE(std::holds_alternative<song::AlbumError>(song::albumText(names))) << names.size();
  // Fifty names is the most accepted, next to the 51 refused above, so the pair pins the limit
  // from both sides.
  EXPECT_TRUE(std::holds_alternative<std::string>(song::albumText(std::vector<std::string>(50, "A.CMS"))));
}

// An album's error names the song at fault as it was given, escaped.
TEST(Album, AnErrorNamesTheSongAtFault) {
  const std::vector<std::string> given = {"songs/ODE.CMS", "songs/BAD\x01.CMS"};
  const auto text = song::albumText({"ODE.CMS", "BAD\x01.CMS"});
  const auto* error = std::get_if<song::AlbumError>(&text);
  ASSERT_TRUE(error);
  EXPECT_EQ(song::albumErrorText(*error, given), "song 2, 'songs/BAD\\x01.CMS': a song name holds a control character");
  EXPECT_EQ(song::albumErrorText(std::get<song::AlbumError>(song::albumText({})), {}),
            "an album needs at least one song");
}

TEST(OutputFile, AFailedWriteLeavesNothingBehind) {
  namespace fs = std::filesystem;
  harness::TempTree tree;
  const fs::path root = tree.root();
  // Into a folder that does not exist, and over a folder.
  EXPECT_TRUE(song::writeWholeFile((root / "missing" / "A.CMS").string(), "x"));
  fs::create_directory(root / "DIR.CMS");
  EXPECT_EQ(song::writeWholeFile((root / "DIR.CMS").string(), "x"), "is a folder");
  EXPECT_TRUE(fs::is_directory(root / "DIR.CMS"));
  // A whole write replaces the old file; no temporary file stays.
  std::ofstream(root / "OLD.CMS") << "old contents";
  EXPECT_FALSE(song::writeWholeFile((root / "OLD.CMS").string(), "new"));
  std::ifstream in(root / "OLD.CMS");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++files;
  // A temporary file left by any of the three writes, the failed ones included, would raise this
  // count.
  EXPECT_EQ(files, 2u);  // DIR.CMS and OLD.CMS
}

TEST(OutputFile, ReadingStopsAtTheLimitAndRefusesFolders) {
  namespace fs = std::filesystem;
  harness::TempTree tree;
  const fs::path big = fs::path(tree.root()) / "BIG";
  { std::ofstream(big) << "x"; }
  // The stream above closed at the end of its block, so its byte is on file before the size is
  // stretched.
  fs::resize_file(big, 1ull << 30);  // a sparse gigabyte
  song::FileBytes file;
  EXPECT_FALSE(song::readFileHead(big.string(), 100, file));
  EXPECT_EQ(file.bytes.size(), 100u);
  // The size is that of the whole file even though only 100 bytes were read.
  EXPECT_EQ(file.size, 1ull << 30);
  EXPECT_EQ(song::readFileHead(tree.root(), 100, file), "is a folder, not a file");
}

}  // namespace
