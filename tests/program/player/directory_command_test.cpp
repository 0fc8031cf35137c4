#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/player/player_fixture.h"

namespace {

using namespace harness::keys;

constexpr uint16_t kAltC = 0x2E00;
constexpr uint8_t kEditing = 0x70, kDone = 0x17;

// The two commands called on their own after a scan of the folder, as
// the command loop calls them.
class Commands : public player_test::PlayerTest {
 protected:
  void Start() {
    Build();
    player().CreateArrays();
    player().SetNormalColours();
    player().ScanCatalogue();
    bells = 0;
    h->machine().setBellHook([this] { ++bells; });
  }
  void Run(void (player::Player::*command)()) {
    h->run([this, command](platform::Machine&) { (player().*command)(); });
    EXPECT_EQ(h->stepsLeft(), 0u);
  }
  void Songs(const std::string& sub, int count) {
    for (int i = 0; i < count; ++i) folder.write(sub + "S" + std::to_string(i) + ".CMS", "x");
  }
  // Row 24 from column, as many cells as text has, with their attribute.
  void ExpectField(int column, const std::string& text, uint8_t attribute) {
    h->then([=, this] {
      EXPECT_EQ(h->rowText(24).substr(static_cast<size_t>(column - 1), text.size()), text);
      for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(h->attributeAt(24, column + static_cast<int>(i)), attribute);
    });
  }
  std::string Status() { return h->rowText(24); }

  int bells = 0;
};

// Alt+C, the text, Enter: taken, or refused with a beep and the old count
// back in the field, which stays open.
TEST_F(Commands, TimesReadsTheCountAndRefusesWhatDoesNotFitAByte) {
  const struct {
    std::string typed;
    int16_t repeatCode;  // 0: refused
  } cases[] = {
      {"3", 259}, {"2.5", 258}, {"3.5", 260}, {"1.5", 258}, {".5", 256},  {"abc", 256}, {" 1 ", 257},
      {"0", 256}, {"255", 511}, {"&HF", 271}, {"&17", 271}, {"1E2", 356}, {"-.4", 256}, {"256", 0},
      {"300", 0}, {"-1", 0},    {"1E9", 0},   {"&HG", 256}, {"999", 0},   {"-5", 0},
  };
  for (const auto& c : cases) {
    Start();
    player().RepeatCode = 262;
    h->key(kAltC).text(c.typed).key(kEnter);
    ExpectField(73, c.repeatCode == 0 ? "  6" : (c.typed + "   ").substr(0, 3), kEditing);
    h->key(kEsc);
    Run(&player::Player::TimesCommand);
    EXPECT_EQ(player().RepeatCode, c.repeatCode == 0 ? 262 : c.repeatCode) << c.typed;
    EXPECT_EQ(bells, c.repeatCode == 0 ? 1 : 0) << c.typed;
  }
}

// The field starts right-aligned over the status line's number, stays
// open after Enter, and keeps the text as typed after Esc.
TEST_F(Commands, TimesFieldStaysOpenUntilEsc) {
  Start();
  ExpectField(66, "Times: ", 0x1F);
  ExpectField(73, "  1", kEditing);
  h->key(kAltC).text("3").key(kEnter);
  h->then([this] { EXPECT_EQ(player().RepeatCode, 259); });
  h->text("4").key(kEnter);  // afresh from the first cell
  h->text("12").key(kEsc);
  Run(&player::Player::TimesCommand);
  EXPECT_EQ(player().RepeatCode, 260);
  EXPECT_EQ(Status().substr(65, 10), "Times: 12 ");
  EXPECT_EQ(h->attributeAt(24, 73), kDone);
}

// Keys the field does not act on (F1 included: the help screen comes and
// goes) leave the edit where it stopped.
TEST_F(Commands, TimesResumesAfterF1AndOtherKeys) {
  Start();
  h->key(kAltC).text("1").key(kF1).key(kUp).key(kTab).key(kCtrlBreak).text("2");
  ExpectField(73, "12 ", kEditing);
  h->key(kEnter).key(kEsc);
  Run(&player::Player::TimesCommand);
  EXPECT_EQ(player().RepeatCode, 268);
}

TEST_F(Commands, DirectoryChangesAndRescans) {
  Songs("", 2);
  std::filesystem::create_directory(folder.path() / "SUB");
  Songs("SUB/", 3);
  Start();
  player().TopIndex = 18;
  ExpectField(1, "Enter New Path: ", 0x17);
  ExpectField(17, "C:\\" + std::string(45, ' '), kEditing);
  h->key(kEnd).text("SUB   ").key(kEnter);  // DOS takes no notice of the blanks
  Run(&player::Player::DirectoryCommand);
  EXPECT_EQ(player().console().CurrentDirectory(), "C:\\SUB");
  EXPECT_EQ(player().SongCount, 3);
  EXPECT_EQ(player().TopIndex, 1);
  EXPECT_EQ(Status().substr(0, 26), " 3  songs found in C:\\SUB ");
  EXPECT_EQ(bells, 0);
}

// A path DOS refuses: a beep, the current directory back in the field,
// and editing from its first cell; Esc then leaves without a rescan.
TEST_F(Commands, DirectoryRefusedPathBeepsAndRefills) {
  Songs("", 2);
  Start();
  h->key(kAltC).text("NOWHERE").key(kEnter);
  ExpectField(17, "C:\\     ", kEditing);
  h->then([this] {
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(h->machine().video().cursorColumn(), 16);
  });
  h->then([this] { folder.write("NEW.CMS", "x"); });
  h->key(kEsc);
  Run(&player::Player::DirectoryCommand);
  EXPECT_EQ(player().SongCount, 2);
  EXPECT_EQ(Status().substr(0, 20), "Enter New Path: C:\\ ");
  EXPECT_EQ(h->attributeAt(24, 17), kDone);
}

TEST_F(Commands, DirectoryResumesAfterF1) {
  std::filesystem::create_directory(folder.path() / "SUB");
  Songs("SUB/", 1);
  Start();
  h->key(kEnd).text("SU").key(kF1).text("B").key(kEnter);
  Run(&player::Player::DirectoryCommand);
  EXPECT_EQ(player().console().CurrentDirectory(), "C:\\SUB");
}

// Too deep for the field: shown relative to itself, so that Enter keeps
// the user where he is.
TEST_F(Commands, DirectoryTooLongForTheFieldStays) {
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
  std::filesystem::create_directories(folder.path() / deep);
  Start();
  objects->dos.ChangeDirectory("\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF");
  const std::string here = player().console().CurrentDirectory();
  ASSERT_EQ(here.size(), 56u);
  ExpectField(17, "..\\..\\..\\..\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF ", kEditing);
  h->key(kEnter);
  Run(&player::Player::DirectoryCommand);
  EXPECT_EQ(player().console().CurrentDirectory(), here);
  EXPECT_EQ(bells, 0);
}

TEST(PathField, PadsOrShortensToTheSameDirectory) {
  const std::string forty(40, 'x'), thirty(30, 'y'), twenty(20, 'z');
  const struct {
    std::string directory, shown;
  } cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\MUSIC\\CMS", "C:\\MUSIC\\CMS"},
      {"C:\\" + std::string(45, 'a'), "C:\\" + std::string(45, 'a')},  // exactly 48
      {"C:\\" + thirty + "\\" + twenty + "\\B\\C", "..\\..\\..\\" + twenty + "\\B\\C"},
      {"C:\\A\\" + forty + "\\BB\\CC", "..\\..\\BB\\CC"},
      {"C:\\A\\" + std::string(47, 'b'), "."},  // not even the last folder fits
  };
  for (const auto& c : cases) {
    const std::string field = player::PathFieldText(c.directory);
    EXPECT_EQ(field.size(), 48u);
    EXPECT_EQ(field.substr(0, c.shown.size()), c.shown) << c.directory;
    EXPECT_EQ(field.find_first_not_of(' ', c.shown.size()), std::string::npos) << c.directory;
  }
}

}  // namespace
