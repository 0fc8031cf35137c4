#include <gtest/gtest.h>

#include "program/player/command_loop.h"
#include "program/player/player_fixture.h"

namespace {

using harness::keys::ofChar;
using player_test::SongFile;

std::string Padded(const std::string& name) { return name + std::string(13 - name.size(), ' '); }
using player_test::Repeat;

// The player after start-up's first steps, with an album in SongList(1).
// With the recording driver a play request sets PlayStatus, and a script
// step ends the song.
class Album : public player_test::PlayerTest {
 protected:
  void Start(bool fake = true) {
    Build(fake);
    player().CreateArrays();
    ASSERT_TRUE(player().FindDriver());
    player().SetNormalColours();
    player().SongList[1] = Padded("LIST.ALB");
    player().SelectedIndex = 1;
    if (fake)
      driver->onRequest = [this] {
        if (driver->requests.back().ah() == 0x01) player().SetPlayStatus(1);
      };
  }
  // Song files named by their titles.
  void Songs(std::initializer_list<std::string> names) {
    for (const std::string& n : names) folder.write(n + ".CMS", SongFile(n, "", ""));
  }
  void EndSong() {
    h->then([this] { player().SetPlayStatus(0); });
  }
  void Play() { player().PlayAlbum(player().SelectedIndex); }
  // The titles of the songs the driver was asked to play, in order.
  std::vector<std::string> Played() const {
    std::vector<std::string> titles;
    for (const std::string& data : driver->playedData) {
      const std::string text = data.substr(32, 32);
      titles.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return titles;
  }
  std::vector<std::string> Entries(size_t from, size_t to) {
    return {player().AlbumList.begin() + static_cast<std::ptrdiff_t>(from),
            player().AlbumList.begin() + static_cast<std::ptrdiff_t>(to) + 1};
  }
  // Every cell of the page with a pattern of its own, so that any write shows.
  void FillScreen() {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        h->pokeCell(row, col, static_cast<uint8_t>('a' + (row + col) % 26), static_cast<uint8_t>(row * 3 + col));
  }
};

TEST_F(Album, ReadAlbumTakesOneNamePerLine) {
  const std::vector<std::string> three = {"TUNE1.CMS", "TUNE2.CMS", "tune3.cms", " "};
  const std::string l130(130, 'L');
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> entries;  // from index 1, the end mark last
  };
  const Case cases[] = {
      {"CR LF", "TUNE1\r\nTUNE2.CMS\r\ntune3.cms\r\n", three},
      {"empty and blank lines between", "TUNE1\r\n\r\n  TUNEX\r\nTUNE2.CMS\r\n \r\ntune3.cms\r\n", three},
      {"no line end after the last line", "TUNE1\r\nTUNE2.CMS\r\ntune3.cms", three},
      {"LF alone", "TUNE1\nTUNE2.CMS\n\ntune3.cms\n", three},
      {"CR alone", "TUNE1\rTUNE2.CMS\rtune3.cms\r", three},
      {"end-of-file mark", "TUNE1\r\nTUNE2.CMS\r\ntune3.cms\r\n\x1A", three},
      {"trailing blanks after the extension", "TUNE1   \r\nTUNE2.CMS   \r\ntune3.cms \r\n", three},
      {"drive, folder, short names", "C:\\SONGS\\A.CmS\r\nB\r\n.CMS\r\n", {"C:\\SONGS\\A.CmS", "B.CMS", ".CMS", " "}},
      {"a long line in 128-byte pieces", l130 + "\r\nX\r\n", {std::string(128, 'L') + ".CMS", "LL.CMS", "X.CMS", " "}},
      {"empty file", "", {" "}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("LIST.ALB", c.content);
    player().ReadAlbum(1);
    EXPECT_EQ(Entries(1, c.entries.size()), c.entries);
  }
  // A missing album has no songs.
  player().SongList[1] = Padded("GONE.ALB");
  player().ReadAlbum(1);
  EXPECT_EQ(player().AlbumList[1], " ");
}

TEST_F(Album, ReadAlbumStoresAtMostFiftyNamesAndLeavesOlderEntriesBeyondTheMark) {
  Start();
  std::string names;
  for (int i = 1; i <= 51; ++i) names += "S" + std::to_string(i) + "\r\n";
  folder.write("LIST.ALB", names);
  player().ReadAlbum(1);
  ASSERT_EQ(player().AlbumList.size(), 51u);
  EXPECT_EQ(player().AlbumList[50], "S50.CMS");

  folder.write("LIST.ALB", "A\r\nB\r\n");
  player().ReadAlbum(1);
  EXPECT_EQ(Entries(1, 5), (std::vector<std::string>{"A.CMS", "B.CMS", " ", "S4.CMS", "S5.CMS"}));
}

TEST_F(Album, TwoSongsAfterFivePlayOnlyTheTwo) {
  Songs({"S1", "S2", "S3", "S4", "S5"});
  folder.write("LIST.ALB", "S1\r\nS2\r\nS3\r\nS4\r\nS5\r\n");
  Start();
  for (int i = 0; i < 5; ++i) EndSong();
  Play();
  folder.write("LIST.ALB", "S5\r\nS4\r\n");
  driver->playedData.clear();
  EndSong();
  EndSong();
  Play();
  EXPECT_EQ(h->stepsLeft(), 0u);
  EXPECT_EQ(Played(), (std::vector<std::string>{"S5", "S4"}));
}

// The album plays its songs in order in its window; afterwards every cell
// under the window is back and the song texts end before column 50.
TEST_F(Album, PlaysInOrderInItsWindowAndPutsTheScreenBack) {
  Songs({"TUNE1", "TUNE2", "TUNE3"});
  folder.write("LIST.ALB", "TUNE1\r\n\r\n TUNE9\r\nTUNE2\r\nTUNE3");
  Start();
  FillScreen();
  const std::vector<std::string> before = h->screenRows();
  std::vector<std::vector<uint8_t>> attributes;
  for (int row = 1; row <= 25; ++row) attributes.push_back(h->rowAttributes(row));

  h->then([&] {
    EXPECT_EQ(h->rowText(11).substr(22, 26), "   " + Padded("LIST.ALB") + std::string(10, ' '));
    EXPECT_EQ(h->rowText(13).substr(22, 26), " <N>ext <P>rior <ESC>     ");
    EXPECT_EQ(h->rowText(12).substr(22, 26), std::string(26, ' '));
    for (int row = 11; row <= 14; ++row) EXPECT_EQ(h->rowAttributesHex(row).substr(44, 52), Repeat("2F", 26)) << row;
    // The shadow: below from column 24, to the right from row 12.
    EXPECT_EQ(h->rowAttributesHex(15).substr(46, 52), Repeat("00", 26));
    for (int row = 12; row <= 15; ++row) EXPECT_EQ(h->rowAttributesHex(row).substr(96, 4), Repeat("00", 2)) << row;
    EXPECT_EQ(h->attributeAt(15, 23), attributes[14][22]);
    EXPECT_EQ(h->attributeAt(11, 49), attributes[10][48]);
    EXPECT_EQ(h->rowText(16), before[15]);
  });
  EndSong();
  EndSong();
  EndSong();
  Play();
  EXPECT_EQ(Played(), (std::vector<std::string>{"TUNE1", "TUNE2", "TUNE3"}));
  EXPECT_EQ(h->stepsLeft(), 0u);
  for (int row = 6; row <= 25; ++row) {
    EXPECT_EQ(h->rowText(row), before[static_cast<size_t>(row - 1)]) << row;
    EXPECT_EQ(h->rowAttributes(row), attributes[static_cast<size_t>(row - 1)]) << row;
  }
  for (int row = 2; row <= 5; ++row) {
    EXPECT_EQ(h->rowText(row).substr(49, 29), std::string(29, ' ')) << row;
    EXPECT_EQ(h->rowAttributesHex(row).substr(98, 58), Repeat("17", 29)) << row;
    EXPECT_EQ(h->rowText(row).substr(78), before[static_cast<size_t>(row - 1)].substr(78)) << row;
  }
  EXPECT_EQ(h->rowText(2).substr(0, 24), "Now Playing:       TUNE3");
}

// Next, Prior and Esc: the songs that were asked for, in order, and whether
// the last one still plays when the album is left. No stop request goes
// between the songs: each play request replaces the song.
TEST_F(Album, NextPriorAndEsc) {
  struct Case {
    const char* name;
    std::vector<uint16_t> script;  // a key word, or 0 for the song's end
    std::vector<std::string> played;
    bool stillPlaying;
  };
  const uint16_t end = 0, next = ofChar('n'), prior = ofChar('P'), esc = harness::keys::kEsc;
  const Case cases[] = {
      {"to the end", {end, end, end}, {"T1", "T2", "T3"}, false},
      {"Prior during the first", {prior, end, end, end}, {"T1", "T1", "T2", "T3"}, false},
      {"Prior during the third", {end, end, ofChar('p'), end, end}, {"T1", "T2", "T3", "T2", "T3"}, false},
      {"Next during the first", {ofChar('N'), end, end}, {"T1", "T2", "T3"}, false},
      {"Next during the last", {end, end, next}, {"T1", "T2", "T3"}, true},
      {"Esc during the second", {end, esc}, {"T1", "T2"}, true},
      {"other keys are ignored",
       {ofChar('x'), harness::keys::kF1, harness::keys::kEnter, end, end, end},
       {"T1", "T2", "T3"},
       false},
  };
  Songs({"T1", "T2", "T3"});
  folder.write("LIST.ALB", "T1\r\nT2\r\nT3\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    for (const uint16_t step : c.script)
      if (step == end)
        EndSong();
      else
        h->key(step);
    Play();
    EXPECT_EQ(h->stepsLeft(), 0u);
    EXPECT_EQ(Played(), c.played);
    EXPECT_EQ(player().PlayStatus() != 0, c.stillPlaying);
    EXPECT_EQ(player().AlbumActive, c.script.back() == esc ? 0 : -1);
    EXPECT_EQ(driver->axValues(), std::vector<uint16_t>(c.played.size(), 0x0101));
    EXPECT_EQ(h->rowText(13).find("<N>ext"), std::string::npos);
  }
}

TEST_F(Album, ExactlyFiftyNamesAllPlayAndAFiftyFirstNeverDoes) {
  std::string names;
  for (int i = 1; i <= 51; ++i) {
    const std::string n = "S" + std::to_string(i);
    folder.write(n + ".CMS", SongFile(n, "", ""));
    names += n + "\r\n";
  }
  for (const int count : {50, 51}) {
    SCOPED_TRACE(count);
    folder.write("LIST.ALB", names.substr(0, names.find("S" + std::to_string(count + 1) + "\r\n")));
    Start();
    for (int i = 0; i < 50; ++i) EndSong();
    Play();
    EXPECT_EQ(h->stepsLeft(), 0u);
    ASSERT_EQ(Played().size(), 50u);
    EXPECT_EQ(Played().front(), "S1");
    EXPECT_EQ(Played().back(), "S50");
  }
}

TEST_F(Album, AMissingAlbumOpensAndClosesTheWindow) {
  Start();
  player().SongList[1] = Padded("GONE.ALB");
  FillScreen();
  const std::vector<std::string> before = h->screenRows();
  Play();
  EXPECT_TRUE(driver->requests.empty());
  EXPECT_EQ(h->rowText(2).substr(0, 19), "Now Loading:       ");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(h->rowText(row), before[static_cast<size_t>(row - 1)]) << row;
  EXPECT_EQ(player().ExitCode, player::kNoRepaint);
}

// With the real driver: songs that cannot be played take no time, and each
// song that plays ends within the tick of its last event, so three ticks
// play the three songs.
TEST_F(Album, InvalidAndRefusedSongsMoveOnAndEachEndIsSeenWithinATick) {
  Songs({"ONE", "TWO", "THREE"});
  std::string broken = SongFile("Broken", "", "");
  broken[130] = '\x90';  // no such command: the driver refuses the song
  folder.write("BROKEN.CMS", broken);
  folder.write("BAD.CMS", "no song");
  folder.write("LIST.ALB", "ONE\nGONE\nTWO\nBROKEN\nBAD\nTHREE\n");
  Start(false);
  std::vector<std::string> seen;
  const auto title = [&] { seen.push_back(h->rowText(2).substr(19, 5)); };
  h->then(title).ticks(1).then(title).ticks(1).then(title).ticks(1);
  Play();
  EXPECT_EQ(h->stepsLeft(), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"ONE  ", "TWO  ", "THREE"}));
  EXPECT_EQ(player().PlayStatus(), 0);
}

}  // namespace
