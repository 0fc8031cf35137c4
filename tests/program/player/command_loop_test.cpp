#include <gtest/gtest.h>

#include <filesystem>

#include "program/player/player_fixture.h"

namespace {

using harness::keys::ofChar;
using player_test::ConfigFor;
using player_test::FakeDriver;
using player_test::ProgramObjects;
using player_test::TempFolder;

constexpr int16_t kBarY = 192;  // row 25 in mouse pixels

// The whole program started through the player object, so that a test can
// look at its state while it runs and after it ends.
class Loop : public player_test::PlayerTest {
 protected:
  void Songs(int count) {
    for (int i = 0; i < count; ++i) folder.write("S" + std::to_string(100 + i) + ".CMS", "x");
  }
  int Run() {
    return h->run([this](platform::Machine&) { objects->player.StartUp(); });
  }
  harness::Harness& script() { return *h; }
  // A click of the left button at pixel (x, y), released at the next poll.
  void Click(int16_t x, int16_t y) { h->mouse(x, y, 1).mouse(x, y, 0); }
  void ExpectSelection(int16_t selected, int16_t top) {
    h->then([this, selected, top] {
      EXPECT_EQ(player().SelectedIndex, selected);
      EXPECT_EQ(player().TopIndex, top);
    });
  }
};

TEST_F(Loop, PauseResumeAndStopReachTheDriverFromKeysAndTheBar) {
  Build(true);
  script().text("aArRsS");
  Click(230, kBarY);  // Pause
  Click(300, kBarY);  // Resume
  Click(170, kBarY);  // Stop
  script().text("x");
  EXPECT_EQ(Run(), 0);
  using player::kDriverPause, player::kDriverResume, player::kDriverStop;
  EXPECT_EQ(driver->axValues(),
            (std::vector<uint16_t>{player::kDriverVersion, kDriverPause, kDriverPause, kDriverResume, kDriverResume,
                                   kDriverStop, kDriverStop, kDriverPause, kDriverResume, kDriverStop,
                                   kDriverStop /* at exit */}));
}

TEST_F(Loop, TheCommandBarPagesBackAndIgnoresMisses) {
  Songs(40);
  Build();
  script().key(harness::keys::kPgDn).key(harness::keys::kPgDn);
  ExpectSelection(34, 1);
  Click(100, kBarY);  // the later letters of "Directory"
  ExpectSelection(34, 1);
  Click(540, 184);  // row 24
  ExpectSelection(34, 1);
  Click(540, kBarY);  // PGUP
  ExpectSelection(18, 1);
  Click(580, kBarY);  // PGDN
  ExpectSelection(34, 1);
  script().text("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script().stepsLeft(), 0u);
}

TEST_F(Loop, PagingKeysThroughTheLoop) {
  Songs(100);
  Build();
  script().key(harness::keys::kEnd);
  // End sets top 80; the picker shows from the start of its column, 69.
  script().then([this] {
    EXPECT_EQ(player().SelectedIndex, 100);
    EXPECT_EQ(h->rowText(6).substr(3, 13), player().SongList[69]);
    EXPECT_EQ(h->attributeAt(20, 19), 0x64);
  });
  script().key(harness::keys::kHome);
  ExpectSelection(1, 1);
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Loop, PagingAnEmptyListKeepsIndexesAtOne) {
  Build();
  script().key(harness::keys::kPgDn);
  ExpectSelection(1, 1);
  script().key(harness::keys::kEnd);
  ExpectSelection(1, 1);
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Loop, EscRepaintsNothingAndTheDirectoryCommandRepaints) {
  Songs(3);
  Build();
  const auto mark = [this] { script().then([this] { h->pokeCell(6, 2, ' ', 0x17); }); };
  mark();
  script().key(harness::keys::kEsc);
  script().then([this] { EXPECT_EQ(h->attributeAt(6, 2), 0x17); });
  script().text("d").key(harness::keys::kEsc);  // the command leaves at once
  script().then([this] { EXPECT_EQ(h->attributeAt(6, 2), 0x4E); });
  mark();
  script().key(harness::keys::kPgUp);
  script().then([this] { EXPECT_EQ(h->attributeAt(6, 2), 0x4E); });
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Loop, TheMouseCursorShowsExactlyWhileThePickerWaits) {
  Songs(3);
  Build(true);
  // Commands run with the cursor hidden.
  std::vector<int> duringRequests;
  driver->onRequest = [this, &duringRequests] { duringRequests.push_back(h->machine().mouse()->visibility()); };
  script().then([this] { EXPECT_EQ(h->machine().mouse()->visibility(), 0); });
  script().text("s");
  script().then([this] { EXPECT_EQ(h->machine().mouse()->visibility(), 0); });
  script().text("x");
  EXPECT_EQ(Run(), 0);
  // X ends the program at the top of the next pass, before any hide.
  EXPECT_EQ(h->machine().mouse()->visibility(), -1);
  EXPECT_EQ(duringRequests, (std::vector<int>{-1, -1, -1}));  // version, S, the stop at exit
  EXPECT_EQ(script().stepsLeft(), 0u);
}

TEST_F(Loop, ASelectionBeyondANewShorterListIsClampedBeforeThePicker) {
  Songs(40);
  Build();
  script().key(harness::keys::kPgDn).key(harness::keys::kPgDn);
  // The directory now holds 10 songs and the catalogue is read again.
  script().then([this] {
    for (int i = 10; i < 40; ++i) std::filesystem::remove(folder.path() / ("S" + std::to_string(100 + i) + ".CMS"));
    player().ScanCatalogue();
  });
  script().text("d").key(harness::keys::kEsc);
  script().then([this] {
    EXPECT_EQ(player().SelectedIndex, 10);
    EXPECT_EQ(h->attributeAt(15, 4), 0x64);
  });
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Loop, ASelectionOffThePageAfterARescanBringsThePageToIt) {
  // A rescan puts the page back at the top and keeps the selection: the
  // page moves by whole columns until the selection shows, as the picker
  // scrolls when the highlight runs off its last column.
  Songs(200);
  Build();
  script().key(harness::keys::kEnd);
  script().text("d").key(harness::keys::kEnter);  // the same directory again
  script().then([this] {
    EXPECT_EQ(h->attributeAt(18, 64), 0x64);  // entry 200 in the last column of the page from 120
    EXPECT_EQ(h->attributeAt(6, 4), 0x4E);
  });
  script().key(harness::keys::kEsc);
  ExpectSelection(200, 120);
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Loop, StartUpHandsOverItsSettings) {
  config.dos.programPath = "C:\\TOOLS\\MARROW.EXE";
  Build();
  script().then([this] {
    EXPECT_EQ(player().HelpPath, "C:\\TOOLS\\MRT.HLP");
    EXPECT_EQ(player().DriverVersionText, "CMS Ver 1.0");
    EXPECT_EQ(player().RepeatCode, 257);
    EXPECT_EQ(player().SelectedIndex, 1);
    EXPECT_EQ(player().TopIndex, 1);
  });
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Loop, PlayStartsTheSelectedSong) {
  folder.write("A.CMS", player_test::SongFile("First", "", ""));
  Build(true);
  script().then([this] { h->pokeCell(2, 1, '#', 0x17); });
  script().key(harness::keys::kEnter);
  script().then([this] {
    EXPECT_EQ(h->rowText(2).substr(0, 24), "Now Playing:       First");
    EXPECT_EQ(h->attributeAt(2, 13), 0x17);  // the loading line's blanks in the normal colours
  });
  script().text("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(driver->axValues(),
            (std::vector<uint16_t>{player::kDriverVersion, 0x0101, player::kDriverStop /* at exit */}));
}

TEST_F(Loop, AnAlbumEntryPlaysAsAnAlbum) {
  folder.write("MIX.ALB", "A.CMS\r\n");
  Build(true);
  script().text("p");
  script().then([this] { EXPECT_EQ(h->rowText(2).substr(0, 25), "A.CMS: Invalid Song File."); });
  script().text("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(driver->axValues(), (std::vector<uint16_t>{player::kDriverVersion, player::kDriverStop}));
}

// A bar word acts once per press however long it is held, and only for a
// press that began on the bar.
TEST_F(Loop, OneCommandPerPressThatBeganOnTheBar) {
  Songs(200);
  Build();
  script().mouse(580, kBarY, 1).ticks(1).ticks(1).ticks(1).ticks(1).mouse(580, kBarY, 0);
  ExpectSelection(17, 1);
  // Pressed on an entry and dragged over PGDN and then "E<x>it": the
  // highlight follows in the list, nothing runs off it.
  script().ticks(10).mouseAt(8, 5, 1).mouseAt(25, 74, 1).ticks(1).mouseAt(25, 62, 1).ticks(1).mouseAt(25, 62, 0);
  ExpectSelection(3, 1);
  script().then([this] { EXPECT_EQ(player().QuitRequested, 0); });
  Click(580, kBarY);  // a new press acts again
  ExpectSelection(17, 1);
  script().text("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script().stepsLeft(), 0u);
}

// An album never reads the buttons: the release of the click that started it
// comes while it plays, and the press right after it ends is a new one.
TEST_F(Loop, ABarPressRightAfterAnAlbumActs) {
  Songs(40);
  folder.write("A.CMS", player_test::SongFile("A", "", ""));
  folder.write("MIX.ALB", "A.CMS\r\n");
  Build(true);
  driver->onRequest = [this] {
    if (driver->requests.back().ah() == 0x01) player().SetPlayStatus(1);
  };
  script().key(harness::keys::kEnd);  // the album, last in the list
  ExpectSelection(42, 22);
  script().mouse(20, kBarY, 1);  // "<P>lay": the album plays
  script().mouse(20, kBarY, 0).key(harness::keys::kEsc);
  script().mouse(540, kBarY, 1);  // PGUP, pressed before the list looks again
  script().mouse(540, kBarY, 0);
  ExpectSelection(18, 18);
  script().text("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script().stepsLeft(), 0u);
}

TEST_F(Loop, CtrlBreakRepaintsTheWindow) {
  Songs(3);
  Build();
  script().then([this] { h->pokeCell(6, 2, ' ', 0x17); });
  script().key(harness::keys::kCtrlBreak);
  script().then([this] {
    EXPECT_EQ(player().ExitCode, 0);
    EXPECT_EQ(h->attributeAt(6, 2), 0x4E);
  });
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

// A rescan that finds nothing leaves no names of the last folder behind.
TEST_F(Loop, AnEmptyFolderBlanksTheWindow) {
  Songs(100);
  std::filesystem::create_directory(folder.path() / "EMPTY");
  Build();
  script().text("d").key(0x2E00).text("EMPTY").key(harness::keys::kEnter);
  script().mouseAt(1, 1, 0);  // the pointer off the window
  script().then([this] {
    EXPECT_EQ(h->rowText(24).substr(0, 26), "No songs found in C:\\EMPTY");
    // The window, columns 2 to 77: blanks in 4Eh.
    std::string window;
    for (int i = 0; i < 76; ++i) window += "4E";
    for (int row = 6; row <= 22; ++row) {
      EXPECT_EQ(h->rowText(row).substr(1, 76), std::string(76, ' ')) << row;
      EXPECT_EQ(h->rowAttributesHex(row).substr(2, 152), window) << row;
    }
  });
  script().text("x");
  EXPECT_EQ(Run(), 0);
}

// The count set in the Times field goes with the next play request and
// shows on the status line after the next scan.
TEST_F(Loop, TheRepeatCountGoesWithTheNextSong) {
  folder.write("A.CMS", player_test::SongFile("First", "", ""));
  Build(true);
  script().text("t").key(0x2E00).text("3").key(harness::keys::kEnter).key(harness::keys::kEsc);
  script().key(harness::keys::kEnter);
  script().text("d").key(harness::keys::kEnter);
  script().then([this] { EXPECT_EQ(h->rowText(24).substr(65, 10), "Times:   3"); });
  script().text("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(driver->axValues(), (std::vector<uint16_t>{player::kDriverVersion, 0x0103, player::kDriverStop}));
}

}  // namespace
