/*
 * Runs the whole program, ProgramMain, on a harness machine with scripted keys and compares the 25
 * rows of text and attributes with what they should be. MainScreen composes the expected start
 * screen, Capture reads the actual one, and ExpectScreen compares them row by row. The other tests
 * look at the screen after the program has ended, once without a driver and once after a normal
 * exit.
 */
#include "program/player/program.h"

#include <gtest/gtest.h>

#include "program/player/player_fixture.h"

namespace {

using player_test::ConfigFor;
using player_test::TempFolder;

// s must not be longer than width: the difference is unsigned and would wrap to a huge count.
std::string Padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

struct Screen25 {
  std::vector<std::string> text;
  std::vector<std::vector<uint8_t>> attributes;
};

// The harness counts rows from 1, the vectors from 0, so row 24 of the screen is text[23].
Screen25 Capture(const harness::Harness& h) {
  Screen25 s;
  for (int row = 1; row <= 25; ++row) {
    s.text.push_back(h.rowText(row));
    s.attributes.push_back(h.rowAttributes(row));
  }
  return s;
}

void ExpectScreen(const Screen25& seen, const Screen25& want) {
  for (size_t r = 0; r < 25; ++r) {
    EXPECT_EQ(seen.text[r], want.text[r]) << "row " << r + 1;
    EXPECT_EQ(seen.attributes[r], want.attributes[r]) << "row " << r + 1;
  }
}

// The main screen as start-up leaves it with the entries given, entry 1
// selected, while the picker waits.
Screen25 MainScreen(const std::vector<std::string>& entries, const std::string& status) {
  Screen25 s;
  s.text.assign(25, std::string(80, ' '));
  s.attributes.assign(25, std::vector<uint8_t>(80, 0x17));
  s.text[0] = Padded("Marrowtune Version 2.1 10/91", 80);
  s.attributes[0].assign(80, 0x71);
  // The list window covers rows 6 to 22 and columns 2 to 77. Its shadow, attribute 0, lies one row
  // lower and reaches two columns further right, so it does not overlap the window.
  for (int row = 6; row <= 22; ++row)
    for (int col = 2; col <= 77; ++col) s.attributes[size_t(row - 1)][size_t(col - 1)] = 0x4E;
  for (int col = 3; col <= 78; ++col) s.attributes[22][size_t(col - 1)] = 0x00;
  for (int row = 7; row <= 23; ++row)
    for (int col = 78; col <= 79; ++col) s.attributes[size_t(row - 1)][size_t(col - 1)] = 0x00;
  // Entry i stands on row 6 + i from column 4, in a single column, so this picture holds for at
  // most the 17 rows of the window.
  for (size_t i = 0; i < entries.size(); ++i) s.text[5 + i].replace(3, 13, entries[i]);
  for (int col = 4; col <= 16; ++col) s.attributes[5][size_t(col - 1)] = 0x64;
  // 65 columns of status and 15 of the repeat count make up the full 80.
  s.text[23] = Padded(status, 65) + "Times:   1     ";
  s.attributes[23].assign(80, 0x1F);
  s.text[24] = Padded("<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN", 80);
  s.attributes[24].assign(80, 0x71);
  return s;
}

TEST(Program, StartScreenWithThreeSongsAndTwoAlbums) {
  TempFolder folder;
  for (const char* name : {"ROCK.CMS", "A.CMS", "JAZZ.CMS", "BEST.ALB", "ALL.ALB"}) folder.write(name, "x");
  auto config = ConfigFor(folder);
  config.mouse = platform::MouseSetup::None;
  harness::Harness h(config);
  // The names in the order DOS's search gives them, songs first.
  std::vector<std::string> entries;
  {
    // A second machine over the same folder does the listing, so the expected order follows the
    // search itself and h is still untouched when the program runs on it.
    harness::Harness probe(config);
    player::Console console(probe.machine(), platform::kProgramSegment);
    for (const char* pattern : {"*.CMS", "*.ALB"})
      for (std::string n = console.DirectorySearch(pattern); !n.empty(); n = console.DirectorySearchNext())
        entries.push_back(Padded(n, 13));
  }
  ASSERT_EQ(entries.size(), 5u);
  Screen25 seen;
  // The capture stands in the script ahead of the x that ends the program; after the run the main
  // screen would be gone.
  h.then([&] { seen = Capture(h); }).text("x");
  EXPECT_EQ(h.run(player::ProgramMain), 0);
  ExpectScreen(seen, MainScreen(entries, " 5  songs found in C:\\"));
}

TEST(Program, WithoutTheDriverOnlyTheMessageIsShown) {
  platform::MachineConfig config;
  config.cms.vector = std::nullopt;
  harness::Harness h(config);
  // Row 25 is filled to show that the program leaves it alone, and the odd colour in the first
  // cell shows that the rows above are cleared to 07h, not to the colour found there.
  for (int col = 1; col <= 80; ++col) h.pokeCell(25, col, 'z', 0x4E);
  h.pokeCell(1, 1, 'q', 0x9E);
  int mouseCalls = 0;
  // The mouse handler must be copied to vector F0h before 33h is replaced. The counting service
  // passes each call on through F0h; copied afterwards, that vector would lead back to the service
  // itself without end.
  h.machine().setVector(0xF0, h.machine().vector(0x33));
  h.machine().setVector(0x33, h.machine().addService([&](platform::Regs& r) {
    ++mouseCalls;
    h.machine().interrupt(0xF0, r);
  }));
  EXPECT_EQ(h.run(player::ProgramMain), 0);
  Screen25 want;
  want.text.assign(25, std::string(80, ' '));
  want.attributes.assign(25, std::vector<uint8_t>(80, 0x07));
  want.text[0] = Padded("CMSDRV not loaded.", 80);
  want.text[24] = std::string(80, 'z');
  want.attributes[24].assign(80, 0x4E);
  ExpectScreen(Capture(h), want);
  EXPECT_EQ(mouseCalls, 0);
}

TEST(Program, ExitRestoresTheColoursFoundAtStartAboveTheCommandBar) {
  for (const uint8_t attribute : {uint8_t{0x07}, uint8_t{0x9E}}) {
    TempFolder folder;
    harness::Harness h(ConfigFor(folder));
    // One cell is enough to set the colour: rows 1 to 24 must all come back in the attribute of
    // row 1, column 1. 9Eh also has the blink bit set, which must survive the round trip.
    h.pokeCell(1, 1, ' ', attribute);
    h.text("x");
    EXPECT_EQ(h.run(player::ProgramMain), 0);
    for (int row = 1; row <= 24; ++row) {
      EXPECT_EQ(h.rowText(row), std::string(80, ' ')) << "row " << row;
      EXPECT_EQ(h.rowAttributes(row), std::vector<uint8_t>(80, attribute)) << "row " << row;
    }
    EXPECT_EQ(h.rowText(25), Padded(player::kCommandBarText, 80));
    EXPECT_EQ(h.rowAttributes(25), std::vector<uint8_t>(80, 0x71));
  }
}

}  // namespace
