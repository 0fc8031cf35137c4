/*
 * Checks how the player fills its song list from the current DOS directory and what it then writes
 * on status row 24. Each test prepares a host folder, builds the player over it, runs the scan and
 * compares the list, the count and the screen. Expected names come from the same DOS search the
 * console offers, so the tests do not depend on the order in which the host lists files. Settings
 * in config must be made before the build, while player state and screen cells can only be set
 * between build and scan. The last test needs no player and asks a console directly for the
 * current directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "program/player/player_fixture.h"

namespace {

using player_test::ConfigFor;
using player_test::ProgramObjects;
using player_test::TempFolder;

// The names DOS's search gives for a pattern, in its order.
std::vector<std::string> SearchOrder(player::Console& console, const std::string& pattern) {
  // The first call starts the search and later ones continue it until an empty name ends the loop,
  // so one pattern has to be finished before the next is begun.
  std::vector<std::string> names;
  for (std::string n = console.DirectorySearch(pattern); !n.empty(); n = console.DirectorySearchNext())
    names.push_back(n);
  return names;
}

// Names must have at most 13 characters: the subtraction is unsigned and would wrap for a longer
// one. A.CMS, for example, gets 8 blanks.
std::string Padded(const std::string& name) { return name + std::string(13 - name.size(), ' '); }

void MakeFiles(const TempFolder& folder, const std::string& stem, int count, const std::string& extension) {
  for (int i = 0; i < count; ++i) folder.write(stem + std::to_string(i) + extension, "x");
}

class Catalogue : public player_test::PlayerTest {
 protected:
  // Hides the base method and adds CreateArrays, which sets up the arrays before a scan. Tests
  // that change the player or the screen first call this and then ScanCatalogue themselves.
  void Build() {
    PlayerTest::Build();
    player().CreateArrays();
  }
  void Scan() {
    Build();
    player().ScanCatalogue();
  }
};

TEST_F(Catalogue, SongsComeFirstThenAlbumsEachInSearchOrder) {
  for (const char* name : {"ROCK.CMS", "A.CMS", "JAZZ.CMS"}) folder.write(name, "CM");
  for (const char* name : {"BEST.ALB", "ALL.ALB"}) folder.write(name, "ROCK\r\n");
  folder.write("README.TXT", "x");
  Scan();
  const auto songs = SearchOrder(player().console(), "*.CMS");
  const auto albums = SearchOrder(player().console(), "*.ALB");
  ASSERT_EQ(songs.size(), 3u);
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(player().SongCount, 5);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(player().SongList[i + 1], Padded(songs[i]));
  // Three songs take entries 1 to 3, so the albums start at 4 and entry 6 must be empty.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(player().SongList[i + 4], Padded(albums[i]));
  EXPECT_EQ(player().SongList[6], "");
  EXPECT_EQ(player().TopIndex, 1);

  std::string status = " 5  songs found in C:\\";
  // The count text is filled to 65 columns; the 10 characters of the repeat field and 5 blanks
  // complete the row of 80.
  status += std::string(65 - status.size(), ' ') + "Times:   1" + std::string(5, ' ');
  EXPECT_EQ(h->rowText(24), status);
  EXPECT_EQ(h->rowAttributes(24), std::vector<uint8_t>(80, 0x1F));
}

TEST_F(Catalogue, AShortNameIsFilledWithBlanksTo13) {
  folder.write("A.CMS", "CM");
  Scan();
  EXPECT_EQ(player().SongList[1], "A.CMS        ");
}

TEST_F(Catalogue, OnlyAlbumsStartAtTheFirstEntry) {
  // The album file is empty and is listed all the same.
  folder.write("MIX.ALB", "");
  Scan();
  EXPECT_EQ(player().SongCount, 1);
  EXPECT_EQ(player().SongList[1], Padded("MIX.ALB"));
}

TEST_F(Catalogue, SongsAndAlbumsTogetherStopAt500SongsFirst) {
  struct Case {
    int songs, albums;
    int16_t listedSongs, listedAlbums;
  };
  // Albums get only the room the songs leave: 300 songs leave 200 of the 250 albums, 500 leave
  // none, and of 510 songs the last 10 are dropped.
  for (const Case c : {Case{300, 250, 300, 200}, Case{500, 3, 500, 0}, Case{510, 0, 500, 0}}) {
    TempFolder many;
    MakeFiles(many, "S", c.songs, ".CMS");
    MakeFiles(many, "A", c.albums, ".ALB");
    // Points the next build at this round's folder; without it, Scan would list the fixture's own
    // folder.
    config = ConfigFor(many);
    Scan();
    const auto albums = SearchOrder(player().console(), "*.ALB");
    EXPECT_EQ(player().SongCount, c.listedSongs + c.listedAlbums) << c.songs << " songs";
    for (int16_t i = 1; i <= c.listedSongs; ++i)
      ASSERT_NE(player().SongList[static_cast<size_t>(i)].find(".CMS"), std::string::npos) << i;
    for (int16_t i = 0; i < c.listedAlbums; ++i)
      ASSERT_EQ(player().SongList[static_cast<size_t>(c.listedSongs + 1 + i)], Padded(albums[static_cast<size_t>(i)]));
    EXPECT_EQ(h->rowText(24).substr(0, 22), " 500  songs found in C");
  }
}

TEST_F(Catalogue, HiddenFilesAndDirectoriesAreNotListedAndReadOnlySongsAre) {
  std::filesystem::create_directory(folder.path() / "X.CMS");
  folder.write(".SECRET.CMS", "CM");  // the host's hidden files are hidden in DOS
  folder.write("LOCKED.CMS", "CM");
  folder.makeReadOnly("LOCKED.CMS");
  Scan();
  EXPECT_EQ(player().SongCount, 1);
  EXPECT_EQ(player().SongList[1], Padded("LOCKED.CMS"));
  // A search that asks for hidden files and directories does see the other two.
  int seen = 0;
  // Six bytes take in the terminating zero, which DOS needs to find the end of the pattern.
  h->machine().memory().writeBlock(platform::kProgramSegment, player::kConsolePatternOffset, "*.CMS", 6);
  // Attribute mask 0x12 adds hidden files (0x02) and directories (0x10) to the search. Read-only
  // files match without being asked for, hence 3 in all.
  platform::Regs r{.ax = 0x4E00, .cx = 0x12, .dx = player::kConsolePatternOffset, .ds = platform::kProgramSegment};
  for (h->machine().interrupt(0x21, r); !r.carry(); h->machine().interrupt(0x21, r)) {
    ++seen;
    r = {.ax = 0x4F00, .ds = platform::kProgramSegment};
  }
  EXPECT_EQ(seen, 3);
}

TEST_F(Catalogue, NothingFoundNamesTheDirectoryAndLeavesTopAlone) {
  std::filesystem::create_directory(folder.path() / "SONGS");
  config.dos.currentDirectory = "SONGS";
  Build();
  // A scan that finds songs sets TopIndex to 1, so 18 shows whether an empty one leaves it
  // untouched.
  player().TopIndex = 18;
  // Codes above 127 show as negative numbers: 251 - 256 = -5 in the status row.
  player().RepeatCode = 251;
  player().ScanCatalogue();
  EXPECT_EQ(player().SongCount, 0);
  EXPECT_EQ(player().SongList[1], "");
  EXPECT_EQ(player().TopIndex, 18);
  std::string status = "No songs found in C:\\SONGS";
  status += std::string(65 - status.size(), ' ') + "Times:  -5" + std::string(5, ' ');
  EXPECT_EQ(h->rowText(24), status);
}

TEST_F(Catalogue, AVeryDeepDirectoryIsCutAtTheEndOfTheStatusRow) {
  std::filesystem::path deep = folder.path();
  std::string dosPath;
  for (int i = 0; i < 7; ++i) {
    deep /= "ABCDEFGH";
    dosPath += (i ? "\\" : "") + std::string("ABCDEFGH");
  }
  std::filesystem::create_directories(deep);
  config.dos.currentDirectory = dosPath;
  Build();
  // Row 25 gets a known text and colour after the build and before the scan, so any character
  // running over from row 24 would show.
  for (int c = 1; c <= 80; ++c) h->pokeCell(25, c, 'B', 0x71);
  player().ScanCatalogue();
  EXPECT_EQ(h->rowText(24).substr(0, 24), "No songs found in C:\\ABC");
  EXPECT_EQ(h->rowText(25), std::string(80, 'B'));
  EXPECT_EQ(h->rowAttributes(25), std::vector<uint8_t>(80, 0x71));
}

TEST(ConsoleDirectory, CurrentDirectoryAtTheRootAndBelowIt) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path() / "SONGS" / "NEW");
  // DOS reports the root as an empty path, so the console has to supply the drive and backslash in
  // every case.
  for (const auto& [current, text] : std::vector<std::pair<std::string, std::string>>{
           {"", "C:\\"}, {"SONGS", "C:\\SONGS"}, {"SONGS\\NEW", "C:\\SONGS\\NEW"}}) {
    auto config = ConfigFor(folder);
    config.dos.currentDirectory = current;
    harness::Harness h(config);
    player::Console console(h.machine(), platform::kProgramSegment);
    EXPECT_EQ(console.CurrentDirectory(), text);
  }
}

}  // namespace
