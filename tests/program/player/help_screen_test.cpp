// The help screen: the help file over the main screen, which comes back
// cell for cell; the beep after a failed look-up of the file.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/kernel.h"
#include "program/player/player_fixture.h"

namespace {

constexpr const char* kHelpBar = "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE";

using player_test::Repeat;

class Help : public player_test::PlayerTest {
 protected:
  void BuildHelp() {
    Build();
    h->machine().setBellHook([this] { ++bells; });
  }
  // Every character and attribute of the screen.
  std::string Cells() const {
    std::string s = h->screenText();
    for (int row = 1; row <= 25; ++row) s += "\n" + h->rowAttributesHex(row);
    return s;
  }
  // The largest block DOS can still give.
  uint16_t LargestFree() {
    platform::Regs r{.ax = 0x4800, .bx = 0xFFFF};
    h->machine().interrupt(0x21, r);
    return r.bx;
  }
  int bells = 0;
};

TEST_F(Help, OverTheMainScreenAndBack) {
  folder.write("A.CMS", "x");
  std::string text;
  for (int n = 1; n <= 30; ++n) text += "Line " + std::to_string(100 + n).substr(1) + "\r\n";
  folder.write("MRT.HLP", text);
  config.dos.programPath = "C:\\MARROW.EXE";
  BuildHelp();
  std::string before, titleRow;
  uint16_t freeBefore = 0;
  auto& s = *h;
  s.then([&] {
    before = Cells();
    titleRow = h->rowText(1) + "\n" + h->rowAttributesHex(1);
    freeBefore = LargestFree();
  });
  s.key(harness::keys::ofChar('h'));
  s.then([&] {
    EXPECT_EQ(h->rowText(1) + "\n" + h->rowAttributesHex(1), titleRow);  // row 1 is kept
    EXPECT_EQ(h->rowText(2).substr(0, 7), "Line 01");
    EXPECT_EQ(h->rowText(24).substr(0, 7), "Line 23");
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(h->rowAttributesHex(row), Repeat("1E", 80)) << row;
    EXPECT_EQ(h->rowText(25), kHelpBar + std::string(6, ' '));
    EXPECT_EQ(h->rowAttributesHex(25), Repeat("71", 80));
  });
  s.key(harness::keys::kEnd);
  s.then([&] {
    EXPECT_EQ(h->rowText(23).substr(0, 7), "Line 30");
    EXPECT_EQ(h->rowText(24), std::string(80, '\0'));
    EXPECT_EQ(h->rowText(25), kHelpBar + std::string(6, ' '));
  });
  s.key(harness::keys::kHome).key(harness::keys::kPgDn);
  s.then([&] { EXPECT_EQ(h->rowText(2).substr(0, 7), "Line 24"); });
  s.key(harness::keys::kEsc);
  s.then([&] {
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(LargestFree(), freeBefore);  // both buffers given back
    EXPECT_EQ(player().console().attribute(), 0x17);
  });
  s.key(harness::keys::kF1);
  s.then([&] { EXPECT_EQ(h->rowText(2).substr(0, 7), "Line 01"); });
  s.key(harness::keys::kEsc);
  s.then([&] { EXPECT_EQ(Cells(), before); });
  s.text("x");
  EXPECT_EQ(h->run([this](platform::Machine&) { player().StartUp(); }), 0);
  EXPECT_EQ(h->stepsLeft(), 0u);
  EXPECT_EQ(bells, 0);
}

// Without a file to show the browser returns at once (no key is read) and
// the screen comes back; only a failed look-up beeps, a missing file or one
// that cannot be opened does not.
TEST_F(Help, MissingFilesAndFailedLookUps) {
  folder.write("LOCKED.HLP", "text\r\n");
  config.dos.drives.push_back({'A', folder.str(), true, ""});
  struct Case {
    std::string path;
    int bells;
    bool openFails = false;
  };
  const Case cases[] = {
      {"C:\\MRT.HLP", 0},
      {"C:\\NODIR\\MRT.HLP", 1},
      {"A:\\MRT.HLP", 1},
      {"", 1},
      {"C:\\" + std::string(62, 'A'), 1},
      {"C:\\LOCKED.HLP", 0, true},
  };
  for (const Case& c : cases) {
    bells = 0;
    BuildHelp();
    player().DrawStartScreen();
    const std::string before = Cells();
    if (c.openFails) h->machine().dos().injectExtendedError(0x3D, 0x05);
    player().ShowHelp(c.path);
    EXPECT_EQ(bells, c.bells) << c.path;
    EXPECT_EQ(Cells(), before) << c.path;
  }
}

}  // namespace
