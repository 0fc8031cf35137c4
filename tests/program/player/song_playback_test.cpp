#include <gtest/gtest.h>
#include <unistd.h>

#include "program/player/player_fixture.h"

namespace {

using player_test::ConfigFor;
using player_test::FakeDriver;
using player_test::ProgramObjects;
using player_test::SongFile;
using player_test::TempFolder;

// Names go to PlaySongFile 13 characters wide; a longer name would make the unsigned count wrap.
std::string Padded(const std::string& name) { return name + std::string(13 - name.size(), ' '); }
std::string Text32(const std::string& s) { return s + std::string(32 - s.size(), ' '); }

// The player after start-up's first steps, with the real driver or, when
// fake is set, a recording stand-in at vector 80h.
class Playback : public player_test::PlayerTest {
 protected:
  // Returns void because ASSERT_TRUE can only be used in such a function. A failure there leaves
  // Start but not the test that called it.
  void Start(bool fake) {
    Build(fake);
    player().CreateArrays();
    ASSERT_TRUE(player().FindDriver());
    player().SetNormalColours();
  }
  // Rows and columns count from 1; from is turned into a string index here.
  std::string Row(int row, int from, int count) { return h->rowText(row).substr(size_t(from - 1), size_t(count)); }
  std::string SongBufferBytes(uint32_t from, uint32_t count) {
    std::string bytes(count, '\0');
    h->machine().memory().readBlock(player().SongBuffer, static_cast<uint16_t>(from), bytes.data(), count);
    return bytes;
  }
};

TEST_F(Playback, AValidSongShowsItsTextsAndLength) {
  const std::string song = SongFile("Rock Anthem", "J. Doe", "1991");
  folder.write("ROCK.CMS", song);
  Start(true);
  player().PlaySongFile(Padded("ROCK.CMS"));
  // The label and its blanks take 19 columns, so the title starts at column 20 and its 32
  // characters end at column 51.
  EXPECT_EQ(Row(2, 1, 51), "Now Playing:       " + Text32("Rock Anthem"));
  EXPECT_EQ(Row(3, 20, 32), Text32("J. Doe"));
  EXPECT_EQ(Row(4, 20, 32), Text32("1991"));
  // The figure is right-aligned in columns 28 to 33: the song has 134 bytes, hence three blanks
  // before its three digits.
  EXPECT_EQ(Row(5, 1, 34), "Length:" + std::string(20, ' ') + "   " + std::to_string(song.size()) + " ");
  EXPECT_EQ(h->attributeAt(2, 1), 0x1F);
  EXPECT_EQ(h->attributeAt(5, 33), 0x1F);
  ASSERT_EQ(driver->playedData.size(), 1u);
  // The song is shorter than the 160 bytes recorded, so this also checks that zeros follow it in
  // the buffer.
  EXPECT_EQ(driver->playedData[0], (song + std::string(160, '\0')).substr(0, 160));
}

TEST_F(Playback, ThePlayRequestCarriesRepeatCodeStatusAddressAndBuffer) {
  folder.write("ROCK.CMS", SongFile("t", "c", "r"));
  Start(true);
  // Only the low byte of the repeat code may reach AL. 259 is 0103h; added whole to the play
  // request 0100h it would give 0204h, while its low byte 3 gives 0103h.
  player().RepeatCode = 256 + 3;
  player().PlaySongFile(Padded("ROCK.CMS"));
  ASSERT_EQ(driver->axValues(), (std::vector<uint16_t>{0x0103}));
  const platform::Regs& play = driver->requests[0];
  EXPECT_EQ(play.bx, player::kPlayStatusOffset);
  EXPECT_EQ(play.es, platform::kProgramSegment);
  EXPECT_EQ(play.cx, player().SongBuffer);
  EXPECT_EQ(play.ds, 0);
  EXPECT_EQ(play.dx, 0);
  EXPECT_EQ(Row(2, 1, 12), "Now Playing:");
  // Any reply but 0 should count as a refusal; 1 stands for that here, and the message takes the
  // place of "Now Playing:" on row 2.
  driver->reply = 1;
  player().PlaySongFile(Padded("ROCK.CMS"));
  EXPECT_EQ(Row(2, 1, 13), "Error In Song");
}

TEST_F(Playback, FilesThatAreNoSongsAreNamedAndNeverReachTheDriver) {
  struct Case {
    const char* file;
    std::string bytes;
  };
  // Wrong letters, the right letters in lower case, a file too short for both letters, and an
  // empty one. GONE.CMS in the loop below is never written, so a missing file must give the same
  // message.
  const Case cases[] = {
      {"ROCK.CMS", "MZ not a song"}, {"LOWER.CMS", "cm\x01\x00"}, {"ONE.CMS", "C"}, {"EMPTY.CMS", ""}};
  for (const Case& c : cases) folder.write(c.file, c.bytes);
  Start(true);
  for (const char* file : {"ROCK.CMS", "LOWER.CMS", "ONE.CMS", "EMPTY.CMS", "GONE.CMS"}) {
    const std::string shown = Padded(file) + ": Invalid Song File.";
    player().PlaySongFile(Padded(file));
    EXPECT_EQ(Row(2, 1, 33), shown) << file;
    EXPECT_EQ(h->attributeAt(2, 33), 0x1F);
  }
  // Finding the driver in Start sends no request either, so the count is 0 and not 1.
  EXPECT_EQ(driver->requests.size(), 0u);
  EXPECT_EQ(player().PlayStatus(), 0);
}

TEST_F(Playback, AnInvalidFileAfterAValidOneKeepsRowsThreeToFive) {
  folder.write("GOOD.CMS", SongFile("Title of the good one", "Composer", "Remarks"));
  folder.write("BAD.CMS", "no song");
  Start(false);
  player().PlaySongFile(Padded("GOOD.CMS"));
  const std::string rows[] = {h->rowText(3), h->rowText(4), h->rowText(5)};
  player().PlaySongFile(Padded("BAD.CMS"));
  // The message covers columns 1 to 33. The old title began at column 20, so its first 14
  // characters are overwritten and the other 18 stay, up to column 51.
  EXPECT_EQ(Row(2, 1, 51), Padded("BAD.CMS") + ": Invalid Song File." + Text32("Title of the good one").substr(14));
  EXPECT_EQ(h->rowText(3), rows[0]);
  EXPECT_EQ(h->rowText(4), rows[1]);
  EXPECT_EQ(h->rowText(5), rows[2]);
}

// The two letters alone pass the player's own check, so this file goes to the driver, unlike the
// one-byte file above. Its missing header must read as blanks.
TEST_F(Playback, TwoBytesCmAfterASongLeaveNothingOfThatSongInTheBuffer) {
  folder.write("GOOD.CMS", SongFile("Good", "Composer", ""));
  folder.write("TINY.CMS", "CM");
  Start(true);
  player().PlaySongFile(Padded("GOOD.CMS"));
  player().PlaySongFile(Padded("TINY.CMS"));
  EXPECT_EQ(Row(3, 20, 32), std::string(32, ' '));
  EXPECT_EQ(Row(5, 1, 33), "Length:" + std::string(20, ' ') + "     2");
  ASSERT_EQ(driver->playedData.size(), 2u);
  EXPECT_EQ(driver->playedData[1], "CM" + std::string(158, '\0'));
  // Compares the whole buffer, not just the 160 bytes recorded, so anything but zeros after the
  // two letters is found.
  EXPECT_EQ(SongBufferBytes(0, player::kSongBufferBytes), "CM" + std::string(player::kSongBufferBytes - 2, '\0'));
}

// A song goes on playing whole while the next one loads: the next loads
// into the other buffer, and no stop request comes between them. After a
// refused song the buffer of the one before stays the driver's.
TEST_F(Playback, TheNextSongLoadsBesideThePlayingOne) {
  const std::string a = SongFile("A", "", ""), b = SongFile("B", "", "");
  folder.write("A.CMS", a);
  folder.write("B.CMS", b);
  Start(true);
  std::vector<std::string> playingAtEachRequest;
  driver->onRequest = [&] {
    // The first request has none before it. Later the present request is already the last of the
    // list, so the one before it is at size - 2, and its buffer is read while the new song is
    // already loaded.
    if (driver->requests.size() < 2) return;
    const uint16_t playing = driver->requests[driver->requests.size() - 2].cx;
    std::string bytes(a.size(), '\0');
    h->machine().memory().readBlock(playing, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    playingAtEachRequest.push_back(bytes);
  };
  player().PlaySongFile(Padded("A.CMS"));
  player().PlaySongFile(Padded("B.CMS"));
  driver->reply = 1;  // refused: A's buffer again, and B's stays the driver's
  player().PlaySongFile(Padded("A.CMS"));
  driver->reply = 0;
  player().PlaySongFile(Padded("A.CMS"));
  EXPECT_EQ(driver->axValues(), (std::vector<uint16_t>{0x0101, 0x0101, 0x0101, 0x0101}));
  // At the second request A is still whole, at the third B. The fourth looks at the buffer of the
  // refused request, into which A has just been loaded again.
  EXPECT_EQ(playingAtEachRequest, (std::vector<std::string>{a, b.substr(0, a.size()), a}));
  // A and B take different buffers. The refused third request used A's old one, and since a
  // refusal does not swap the buffers, the fourth uses it again.
  const auto buffer = [this](size_t i) { return driver->requests[i].cx; };
  EXPECT_NE(buffer(0), buffer(1));
  EXPECT_EQ(buffer(2), buffer(0));
  EXPECT_EQ(buffer(3), buffer(0));
  EXPECT_EQ(player().SongBuffer, buffer(3));
}

TEST_F(Playback, LongFilesLoadWholeWordsAndNeverMoreThanTheBuffer) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* length;
  };
  // The length field is six wide: "65,535" just fits, while "100,000" needs seven and is marked
  // with a percent sign in front.
  const Case cases[] = {{"ODD.CMS", std::string(65535, 'M').replace(0, 2, "CM"), "65,535"},
                        {"LARGE.CMS", std::string(100000, 'L').replace(0, 2, "CM"), "%100,000"}};
  for (const Case& c : cases) folder.write(c.file, c.bytes);
  Start(true);
  for (const Case& c : cases) {
    // The song loads into the spare buffer; the paragraph after it is not the buffer's.
    const auto after = static_cast<uint16_t>(player().SpareSongBuffer + 0x1000);
    // Marks the two words just past the loaded bytes: the one at offset FFFEh and the first of the
    // next segment. Both are set before playing, through SpareSongBuffer; once the song is
    // accepted the same memory is SongBuffer, which is why the checks below read through that.
    h->machine().memory().write16(player().SpareSongBuffer, 0xFFFE, 0xA5A5);
    h->machine().memory().write16(after, 0, 0xA5A5);
    player().PlaySongFile(Padded(c.file));
    // Index 27 is column 28, where the length figure begins.
    EXPECT_EQ(h->rowText(5).substr(27, std::string(c.length).size()), c.length) << c.file;
    EXPECT_EQ(SongBufferBytes(0, player::kSongBufferBytes), c.bytes.substr(0, player::kSongBufferBytes)) << c.file;
    EXPECT_EQ(h->machine().memory().read16(player().SongBuffer, 0xFFFE), 0xA5A5) << c.file;
    EXPECT_EQ(h->machine().memory().read16(after, 0), 0xA5A5) << c.file;
  }
  EXPECT_EQ(driver->playedData.size(), 2u);
}

// What the sound driver makes of what was loaded.
TEST_F(Playback, TheDriverJudgesTheLoadedSong) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* outcome;
    bool playing;
  };
  // 65,535 bytes: the end mark in the last word that fits, one odd byte after.
  const Case cases[] = {
      {"GOOD.CMS", SongFile("Good", "", ""), "Now Playing:", true},
      {"TINY.CMS", "CM", "Error In Song", false},  // never the earlier song again
      {"FITS.CMS", SongFile("Fits", "", "", 65534) + "\x5A", "Now Playing:", true},
      {"LARGE.CMS", SongFile("Large", "", "", 100000), "Error In Song", false},  // no end mark in the buffer
  };
  for (const Case& c : cases) folder.write(c.file, c.bytes);
  Start(false);
  for (const Case& c : cases) {
    player().PlaySongFile(Padded(c.file));
    EXPECT_EQ(Row(2, 1, static_cast<int>(std::string(c.outcome).size())), c.outcome) << c.file;
    // The status must be 0 after a refusal even though an accepted song came before it, as
    // TINY.CMS follows GOOD.CMS.
    EXPECT_EQ(player().PlayStatus() != 0, c.playing) << c.file;
  }
}

TEST_F(Playback, AReadOnlySongPlays) {
  folder.write("LOCKED.CMS", SongFile("Locked", "", ""));
  // The file must be opened for reading alone; asking for write access would fail here.
  folder.makeReadOnly("LOCKED.CMS");
  Start(true);
  player().PlaySongFile(Padded("LOCKED.CMS"));
  EXPECT_EQ(Row(2, 1, 12), "Now Playing:");
}

TEST_F(Playback, HeaderBytesBelowBlankAreWrittenAsTheyAre) {
  // The text is joined from two literals, and the explicit length 3 takes the control bytes as
  // they are.
  folder.write("ODD.CMS", SongFile(std::string("\x01\x02\x1F", 3) + "x", "", ""));
  Start(true);
  player().PlaySongFile(Padded("ODD.CMS"));
  EXPECT_EQ(Row(2, 20, 4), std::string("\x01\x02\x1Fx", 4));
}

// Sizes are unsigned 32-bit: a song of 2 GiB or more shows its length and
// plays its first 65,534 bytes, like the same song padded to 1 MB. A
// shorter figure leaves nothing of a longer one before it.
TEST_F(Playback, LengthsOfAnySizeAndAShorterFigureBlanksALongerOne) {
  const std::string small = SongFile("Small", "", "");
  folder.write("SMALL.CMS", small);
  // Songs followed by zeros up to their size.
  for (const auto& [file, size] : {std::pair{"MEGA.CMS", off_t{1000000}}, std::pair{"GIANT.CMS", off_t{3} << 30}}) {
    folder.write(file, SongFile(file, "", ""));
    // Lengthens the file without writing its data, so 3 GiB take hardly any room on a host with
    // sparse files; on a host that refuses, the test is skipped. 3 << 30 is 3,221,225,472, above
    // the signed 32-bit range but within the unsigned one.
    if (::truncate((folder.path() / file).c_str(), size) != 0) GTEST_SKIP() << "no sparse file of " << size << " bytes";
  }
  Start(false);
  const std::string smallFigure =
      std::string(6 - std::to_string(small.size()).size(), ' ') + std::to_string(small.size());
  struct Case {
    const char* file;
    std::string field;  // columns 28 to 41
  };
  // The order matters: the short figure comes after a long one and must blank its tail, then the
  // longest fills all 14 columns, and the last must blank the four it leaves over.
  for (const Case& c : {Case{"MEGA.CMS", "%1,000,000    "}, Case{"SMALL.CMS", smallFigure + std::string(8, ' ')},
                        Case{"GIANT.CMS", "%3,221,225,472"}, Case{"MEGA.CMS", "%1,000,000    "}}) {
    player().PlaySongFile(Padded(c.file));
    EXPECT_EQ(Row(2, 1, 12), "Now Playing:") << c.file;
    EXPECT_EQ(Row(5, 28, 14), c.field) << c.file;
  }
}

}  // namespace
