#include <algorithm>

#include <gtest/gtest.h>

#include "program/player/player_fixture.h"

namespace {

using player_test::FakeDriver;
using player_test::ProgramObjects;

platform::MachineConfig WithoutDriver() {
  platform::MachineConfig config;
  config.cms.vector = std::nullopt;
  return config;
}

TEST(FindDriver, TakesTheLowestVectorWhoseSegmentHoldsTheSignature) {
  struct Copy {
    uint16_t segment;
    uint8_t vector;
    const char* signature;
    uint16_t offset;
  };
  struct Case {
    const char* what;
    std::vector<Copy> copies;
    bool found;
    uint8_t vector;
  };
  // The vectors 80h to BFh are searched, both ends included. With two copies the one at 85h wins
  // although A0h is set up first, so the order is that of the vectors, not of loading.
  const Case cases[] = {
      {"two copies", {{0x0200, 0xA0, "CMSDRV", 0x0104}, {0x0240, 0x85, "CMSDRV", 0x0104}}, true, 0x85},
      {"lower case", {{0x0200, 0x90, "cmsdrv", 0x0104}}, false, 0},
      {"other offset", {{0x0200, 0x90, "CMSDRV", 0x0105}}, false, 0},
      {"last vector", {{0x0200, 0xBF, "CMSDRV", 0x0104}}, true, 0xBF},
      {"below the range", {{0x0200, 0x7F, "CMSDRV", 0x0104}}, false, 0},
      {"above the range", {{0x0200, 0xC0, "CMSDRV", 0x0104}}, false, 0},
      {"none", {}, false, 0},
  };
  for (const Case& c : cases) {
    harness::Harness h(WithoutDriver());
    // Held by pointer because the handler of a FakeDriver captures its address; stored by value,
    // the objects would move when the vector grows.
    std::vector<std::unique_ptr<FakeDriver>> drivers;
    for (const Copy& d : c.copies)
      drivers.push_back(std::make_unique<FakeDriver>(h.machine(), d.segment, d.vector, d.signature, d.offset));
    ProgramObjects o(h.machine());
    EXPECT_EQ(o.player.FindDriver(), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(o.player.DriverVector, c.vector) << c.what;
    }
  }
}

TEST(FindDriver, TheRealDriverIsFoundWhereverItIsPlaced) {
  for (const uint8_t vector : {uint8_t{0x80}, uint8_t{0x9C}, uint8_t{0xBF}}) {
    platform::MachineConfig config;
    config.cms.vector = vector;
    harness::Harness h(config);
    ProgramObjects o(h.machine());
    EXPECT_TRUE(o.player.FindDriver());
    EXPECT_EQ(o.player.DriverVector, vector);
  }
}

TEST(DriverVersion, MajorAndMinorInDecimal) {
  EXPECT_EQ(player::VersionText(0x0000), "CMS Ver 0.0");
  EXPECT_EQ(player::VersionText(0x0102), "CMS Ver 1.2");
  // The high byte is the major number and the low byte the minor, both written in decimal: 0Ah
  // gives 10.
  EXPECT_EQ(player::VersionText(0x010A), "CMS Ver 1.10");
  EXPECT_EQ(player::VersionText(0xFF0A), "CMS Ver 255.10");
}

TEST(DriverVersion, TheQuerySetsOnlyAxAndReadsTheReply) {
  harness::Harness h(WithoutDriver());
  FakeDriver driver(h.machine(), 0x0200, 0x88);
  driver.versionReply = 0xFF0A;
  ProgramObjects o(h.machine());
  ASSERT_TRUE(o.player.FindDriver());
  EXPECT_EQ(player::VersionText(o.player.DriverRequest(player::kDriverVersion)), "CMS Ver 255.10");
  // A count of 1 also shows that FindDriver sends no request of its own.
  ASSERT_EQ(driver.requests.size(), 1u);
  // The registers were recorded before the reply went into AX. Comparing the whole set shows that
  // the others were left at 0.
  EXPECT_EQ(driver.requests[0], (platform::Regs{.ax = 0x00FF}));
}

TEST(ScreenColours, ForegroundCountsTheBlinkBitAndBackgroundNeverIsBright) {
  struct Case {
    uint8_t attribute;
    int16_t foreground, background;
  };
  // Bits 0 to 3 give the foreground, plus 16 when bit 7 is set, and bits 4 to 6 the background:
  // 9Eh gives 14 + 16 = 30 on 1, and F0h gives 0 + 16 = 16 on 7.
  const Case cases[] = {{0x07, 7, 0}, {0x9E, 30, 1}, {0x1F, 15, 1}, {0xF0, 16, 7}, {0x71, 1, 7}};
  for (const Case& c : cases) {
    harness::Harness h;
    ProgramObjects o(h.machine());
    h.pokeCell(1, 1, 'x', c.attribute);
    EXPECT_EQ(o.player.ForegroundAt(1, 1), c.foreground) << int(c.attribute);
    EXPECT_EQ(o.player.BackgroundAt(1, 1), c.background) << int(c.attribute);
  }
}

TEST(StartScreen, TheDriverVersionStandsInBarColoursOnRow24UntilTheCatalogueIsShown) {
  harness::Harness h;
  ProgramObjects o(h.machine());
  // Set by hand before drawing, since no driver is asked in this test. The two-digit minor number
  // makes the text 12 characters long.
  o.player.DriverVersionText = player::VersionText(0x010A);
  o.player.DrawStartScreen();
  EXPECT_EQ(h.rowText(24), std::string(64, ' ') + "CMS Ver 1.10" + std::string(4, ' '));
  std::vector<uint8_t> attributes(80, 0x17);
  // Columns 65 to 76 take the bar colours, exactly as wide as the text; the blanks around it keep
  // 17h.
  std::fill(attributes.begin() + 64, attributes.begin() + 76, 0x71);
  EXPECT_EQ(h.rowAttributes(24), attributes);
  EXPECT_EQ(h.rowText(2), std::string(80, ' '));
  EXPECT_EQ(h.rowAttributes(2), std::vector<uint8_t>(80, 0x17));
  // The bar colours must not stay set for what is printed next.
  EXPECT_EQ(o.player.console().attribute(), 0x17);
}

TEST(ProgramDirectory, IsThePathOfTheRunningProgramUpToItsLastBackslash) {
  struct Case {
    std::vector<std::string> environment;
    std::string programPath;
    std::string directory;
  };
  // DOS keeps the program's path behind the environment strings. A path without a backslash has no
  // directory part and gives an empty string.
  const Case cases[] = {
      {{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}, "C:\\MARROW.EXE", "C:\\"},
      {{"PATH=C:\\"}, "D:\\TOOLS\\MT\\MARROW.EXE", "D:\\TOOLS\\MT\\"},
      {{"A=1"}, "MARROW.EXE", ""},
      {{}, "E:\\MT\\MARROW.EXE", "E:\\MT\\"},  // an environment without strings
  };
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.dos.environment = c.environment;
    config.dos.programPath = c.programPath;
    harness::Harness h(config);
    ProgramObjects o(h.machine());
    EXPECT_EQ(o.player.ProgramDirectory(), c.directory) << c.programPath;
  }
}

TEST(ProgramDirectory, AnEnvironmentWithoutStringsMayHoldOneZeroOrTwo) {
  using namespace std::string_literals;
  struct Case {
    std::string block;
    std::string directory;
  };
  // After the zeros comes the word 1, low byte first, and then the path. The s suffix keeps the
  // zero bytes, at which a plain literal would end.
  const Case cases[] = {
      {"\0\0\1\0D:\\MT\\M.EXE\0"s, "D:\\MT\\"},  // no strings, the double zero written out
      {"\0\1\0E:\\M.EXE\0"s, "E:\\"},            // no strings, a single zero
  };
  for (const Case& c : cases) {
    harness::Harness h;
    // The word at offset 2Ch of the program segment prefix holds the segment of the environment;
    // the block is written over what the machine put there.
    const uint16_t environment = h.machine().memory().read16(platform::kProgramSegment, 0x2C);
    h.machine().memory().writeBlock(environment, 0, c.block.data(), static_cast<uint32_t>(c.block.size()));
    ProgramObjects o(h.machine());
    EXPECT_EQ(o.player.ProgramDirectory(), c.directory) << c.directory;
  }
}

TEST(ProgramDirectory, IsEmptyUnderDosBefore3) {
  platform::MachineConfig config;
  // DOS 2 stores no path behind the environment, so the player has to look at the version before
  // reading there.
  config.dos.versionMajor = 2;
  harness::Harness h(config);
  ProgramObjects o(h.machine());
  EXPECT_EQ(o.player.ProgramDirectory(), "");
}

}  // namespace
