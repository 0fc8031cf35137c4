// The text browser over the machine's own DOS: pages, line steps, the
// sliding window over long files, the drawing rules, the step-wise
// actions, and FileExists and WriteTextAt.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/kernel.h"
#include "platform/bios/keyboard.h"
#include "platform/memory_map.h"
#include "program/dos/toolkit.h"
#include "program/screen/screen.h"
#include "support/harness.h"
#include "support/temp_tree.h"

namespace dos {
namespace {

constexpr int16_t kHome = -71, kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79, kDown = -80, kPgDn = -81;
constexpr uint16_t kBuffer = 0x2000;

// Lines "0001" to the last number, each padded by pad(n) characters and
// ended by CR LF.
std::string Numbered(int last, int (*pad)(int) = nullptr) {
  std::string text;
  char number[16];
  for (int n = 1; n <= last; ++n) {
    std::snprintf(number, sizeof number, "%04d", n);
    text += number + std::string(pad ? static_cast<size_t>(pad(n)) : 0, '.') + "\r\n";
  }
  return text;
}

using Window = std::vector<std::string>;

struct Browse : ::testing::Test {
  static constexpr int kTop = 3;
  int kLeftColumn = 5;
  harness::TempTree folder;
  platform::MachineConfig config;
  std::unique_ptr<harness::Harness> h;
  std::unique_ptr<screen::Screen> screen;
  std::unique_ptr<DosToolkit> toolkit;
  std::unique_ptr<TextFileBrowser> browser;
  BrowserRecord record{};
  int16_t key = 0, action = 0;
  int rows = 5, columns = 10;
  uint16_t bufferSegment = kBuffer;  // the work buffer's segment

  Browse() {
    config.dos.drives = {{'C', folder.root(), false, ""}, {'A', folder.root(), true, ""}};
    config.dos.currentDrive = 'C';
  }
  void Build() {
    browser.reset();
    toolkit.reset();
    screen.reset();
    h = std::make_unique<harness::Harness>(config);
    screen = std::make_unique<screen::Screen>(h->machine());
    toolkit = std::make_unique<DosToolkit>(h->machine(), platform::kProgramSegment);
    browser = std::make_unique<TextFileBrowser>(*toolkit, *screen);
    record = {0x1E, kTop, static_cast<int16_t>(kLeftColumn), static_cast<int16_t>(kTop + rows - 1),
              static_cast<int16_t>(kLeftColumn + columns - 1)};
  }
  // A step-wise browse of text in T.TXT: the start, then one call per key.
  void Start(const std::string& text) {
    folder.file("T.TXT", text);
    Build();
    h->machine().setIdleHook([] {});  // a poll that finds nothing returns 0
    key = 0;
    action = kBrowseStart;
    Call();
    ASSERT_EQ(action, kBrowseStep);
  }
  void Call(const std::string& name = "T.TXT") { browser->TextBrowser(name, key, action, record, bufferSegment, 0); }
  void Press(std::initializer_list<int16_t> keys) {
    for (const int16_t k : keys) Press(k);
  }
  void Press(int16_t k) {
    key = k;
    action = kBrowseStep;
    Call();
  }
  // Row i of the window, without the empty cells (character 0) at its end.
  std::string Row(int i) const {
    std::string s = h->rowText(kTop + i).substr(kLeftColumn - 1, static_cast<size_t>(columns));
    return s.substr(0, s.find_last_not_of('\0') + 1);
  }
  Window Shown() const {
    Window w;
    for (int i = 0; i < rows; ++i) w.push_back(Row(i));
    return w;
  }
  bool EndFlag() const { return record[browser_word::kLineCounter + 1] < 0; }
  uint32_t WindowPosition() const {
    return static_cast<uint16_t>(record[browser_word::kWindowPosition]) |
           static_cast<uint32_t>(static_cast<uint16_t>(record[browser_word::kWindowPosition + 1])) << 16;
  }
  int TopNumber() const { return std::atoi(Row(0).substr(0, 4).c_str()); }
};

TEST_F(Browse, KeysOverANumberedText) {
  struct Case {
    std::vector<int16_t> keys;
    Window window;
    std::string text = Numbered(40);
  };
  const Window first = {"0001", "0002", "0003", "0004", "0005"};
  const Window end = {"0037", "0038", "0039", "0040", ""};
  const Case cases[] = {
      {{}, first},
      {{kDown}, {"0002", "0003", "0004", "0005", "0006"}},
      {{kPgDn}, {"0006", "0007", "0008", "0009", "0010"}},  // the line after the old bottom row
      {{kPgDn, kPgDn, kPgUp}, {"0006", "0007", "0008", "0009", "0010"}},
      {{kUp}, first},
      {{kPgUp}, first},
      {{kPgDn, kUp, kPgUp}, first},  // PgUp near the start stops at line 1
      {{kEnd}, end},
      {{kEnd, kDown}, end},
      {{kEnd, kEnd}, end},
      {{kEnd, kPgDn}, end},
      {{kEnd, kUp}, {"0036", "0037", "0038", "0039", "0040"}},
      {{kEnd, kPgUp}, {"0032", "0033", "0034", "0035", "0036"}},  // the line before the old top row at the bottom
      {{kEnd, kHome}, first},
      // PgDn with the last line fewer than height + 2 lines below: the End
      // position, whether or not the text ends with a line feed.
      {{kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kDown, kDown, kDown, kDown, kPgDn}, end},
      {{kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kDown, kDown, kDown, kPgDn}, end},
      {{kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kDown, kDown, kDown, kPgDn}, end, Numbered(39) + "0040"},
      // From height + 2 lines above the last one PgDn still moves a whole page.
      {{kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kDown, kDown, kPgDn}, {"0038", "0039", "0040", "", ""}},
      // Down stops once the last line is in the next-to-last row.
      {{kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, end},
      {{kRight, kRight}, {"01", "02", "03", "04", "05"}},
      {{kRight, kRight, kRight, kRight, kRight}, {"", "", "", "", ""}},  // past the longest line
      {{kRight, kLeft, kLeft, kLeft}, first},
      {{kRight, kRight, kDown, kHome}, first},
      {{-74, -76, -78}, first},
      // An empty line that is only a line feed is one line.
      {{kDown}, {"", "b", "c", "d", "e"}, "a\r\n\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n"},
      {{kDown, kDown}, {"b", "c", "d", "e", "f"}, "a\r\n\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n"},
  };
  for (const Case& c : cases) {
    Start(c.text);
    for (const int16_t k : c.keys) Press(k);
    std::string keys;
    for (const int16_t k : c.keys) keys += std::to_string(k) + " ";
    EXPECT_EQ(Shown(), c.window) << "keys " << keys;
  }
}

TEST_F(Browse, DrawsBytesAsTheyAre) {
  struct Case {
    std::string text;
    Window window;
    bool end;
  };
  const std::string empty;
  const Case cases[] = {
      {"", {"", "", "", "", ""}, true},
      {"one\r\ntwo", {"one", "two", "", "", ""}, true},
      {"one\r\ntwo\r\n", {"one", "two", "", "", ""}, true},
      {"ABCDEFGHIJKLMNOP\r\nnext\r\n", {"ABCDEFGHIJ", "next", "", "", ""}, true},  // cut at the width
      {"abcdefgh\rXY\n", {"XYcdefgh", "", "", "", ""}, true},                      // the rest of the row stays
      {"abcdefgh\rXY\r\n", {"XY", "", "", "", ""}, true},  // the line's own CR clears behind the place
      {"abcdefgh\rXY", {"XY", "", "", "", ""}, true},      // so does the end of the text
      {"ab\ncd\r\nef\n", {"ab", std::string("\0\0cd", 4), "ef", "", ""}, true},  // a lone LF keeps the place
      {"a\tb\x1A"
       "c\x01\r\n",
       {"a\tb\x1A"
        "c\x01",
        "", "", "", ""},
       true},                                                           // control bytes show as cells
      {"1\r\n2\r\n3\r\n4\r\n5\r\n", {"1", "2", "3", "4", "5"}, false},  // the end is not met
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6", {"1", "2", "3", "4", "5"}, false},
      {"1\r\n2\r\n3\r\n4\r\n5678901234567", {"1", "2", "3", "4", "5678901234"}, true},  // cut last row meets the end
  };
  for (const Case& c : cases) {
    Start(c.text);
    EXPECT_EQ(Shown(), c.window) << c.text;
    EXPECT_EQ(EndFlag(), c.end) << c.text;
    for (int i = 0; i < rows; ++i) EXPECT_EQ(h->attributeAt(kTop + i, kLeftColumn), 0x1E);
    EXPECT_EQ(h->attributeAt(kTop, kLeftColumn - 1), 0x07);  // the window's cells only
    EXPECT_EQ(h->attributeAt(kTop, kLeftColumn + columns), 0x07);
    if (!c.end) continue;
    // The end is visible: Down, PgDn and End change nothing, Up and PgUp
    // keep line 1 at the top.
    const Window before = Shown();
    for (const int16_t k : {kDown, kPgDn, kEnd, kUp, kPgUp, kHome}) {
      Press(k);
      EXPECT_EQ(Shown(), before) << c.text << " key " << k;
    }
    EXPECT_EQ(record[browser_word::kLineCounter], -1);
  }
}

TEST_F(Browse, ScrollsSidewaysOverALongLine) {
  Start("ABCDEFGHIJKLMNOPQRST\r\nab\r\n");
  Press({kRight, kRight, kRight});
  EXPECT_EQ(Shown(), (Window{"DEFGHIJKLM", "", "", "", ""}));
  Press(kLeft);
  EXPECT_EQ(Shown(), (Window{"CDEFGHIJKL", "", "", "", ""}));
  Press(kHome);
  EXPECT_EQ(Shown(), (Window{"ABCDEFGHIJ", "ab", "", "", ""}));
}

// Several hundred KB paged to the end and back: no page overlaps or skips
// a line, and the first page comes back as it was.
TEST_F(Browse, PagesALongFileToTheEndAndBack) {
  rows = 23;
  columns = 80;
  kLeftColumn = 1;
  const int lines = 8000;
  const std::string text = Numbered(lines, [](int n) { return n * 37 % 71; });
  ASSERT_GT(text.size(), 300'000u);
  Start(text);
  const Window first = Shown();
  int top = 1, presses = 0;
  while (!EndFlag() && presses++ < 1000) {
    Press(kPgDn);
    // A whole page on; only the last one may stop at the End position.
    if (TopNumber() != top + rows) {
      EXPECT_TRUE(EndFlag());
      EXPECT_EQ(TopNumber(), lines - (rows - 2));
    }
    top = TopNumber();
  }
  ASSERT_TRUE(EndFlag());
  EXPECT_EQ(Row(lines - top).substr(0, 4), std::to_string(lines));
  EXPECT_EQ(Row(rows - 1), "");
  while (top > 1 && presses++ < 2000) {
    Press(kPgUp);
    EXPECT_EQ(TopNumber(), std::max(top - rows, 1));
    top = TopNumber();
  }
  EXPECT_EQ(Shown(), first);
  EXPECT_EQ(WindowPosition(), 0u);
}

// Files of 16-byte lines that fill the buffer's halves exactly: End shows
// nothing past the last byte, and Up goes back line by line through every
// backward move of the window to line 1.
TEST_F(Browse, ExactHalvesThenUpToTheStart) {
  for (const int lines : {2048, 3072}) {  // 32,768 and 49,152 bytes
    const std::string text = Numbered(lines, [](int) { return 10; });
    ASSERT_EQ(text.size(), static_cast<size_t>(lines) * 16);
    Start(text);
    Press(kEnd);
    const std::string last = std::to_string(lines) + std::string(6, '.');
    EXPECT_EQ(Shown(), (Window{std::to_string(lines - 3) + "......", std::to_string(lines - 2) + "......",
                               std::to_string(lines - 1) + "......", last, ""}));
    EXPECT_NE(WindowPosition(), 0u);
    for (int top = lines - 3; top > 1; --top) {
      Press(kUp);
      ASSERT_EQ(TopNumber(), top - 1) << lines;
    }
    EXPECT_EQ(WindowPosition(), 0u);
  }
}

// The top line at buffer offset 0 of a window past the start of the file
// (a long page carried the window on): Up moves the window back a half.
TEST_F(Browse, UpFromTheFirstByteOfTheBuffer) {
  Start(Numbered(1030, [](int n) { return n <= 1024 ? 10 : 5000; }));
  record[browser_word::kTarget] = 0x4000;  // line 1025
  Press(0);
  ASSERT_EQ(TopNumber(), 1025);
  ASSERT_EQ(record[browser_word::kTopPosition], 0);
  ASSERT_EQ(WindowPosition(), 0x8000u);
  Press(kUp);
  EXPECT_EQ(TopNumber(), 1024);
  EXPECT_EQ(Row(1).substr(0, 4), "1025");
  EXPECT_EQ(WindowPosition(), 0u);
  Press({kDown, kDown});
  EXPECT_EQ(TopNumber(), 1026);
}

// Pages of more than 16 KB: the top line stays the top line through every
// key, whatever the drawing read past it.
TEST_F(Browse, LinesLongerThanAHalfBuffer) {
  rows = 23;
  columns = 80;
  kLeftColumn = 1;
  Start(Numbered(30, [](int n) { return 8200 + n; }));
  EXPECT_EQ(TopNumber(), 1);
  EXPECT_EQ(Row(22).substr(0, 4), "0023");
  struct Step {
    int16_t key;
    int top;
  };
  for (const Step& s : {Step{kDown, 2}, Step{kDown, 3}, Step{kUp, 2}, Step{kPgDn, 25}, Step{kPgUp, 2}, Step{kEnd, 9},
                        Step{kUp, 8}, Step{kPgUp, 1}, Step{kPgDn, 24}, Step{kHome, 1}}) {
    Press(s.key);
    ASSERT_EQ(TopNumber(), s.top) << "key " << s.key;
    EXPECT_EQ(Row(1).substr(0, 4), s.top < 30 ? std::to_string(10000 + s.top + 1).substr(1) : "");
  }
}

TEST_F(Browse, ABinaryFileOfSeveralMegabytes) {
  rows = 23;
  columns = 80;
  kLeftColumn = 1;
  std::string bytes(3 << 20, '\0');
  uint32_t seed = 12345;
  for (char& b : bytes) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<char>(seed >> 24);
  }
  Start(bytes);
  const Window first = Shown();
  Press({kPgDn, kPgDn, kDown, kRight, kEnd, kPgUp, kUp, kLeft});
  Press(kHome);
  EXPECT_EQ(Shown(), first);
  // One long line without a line feed: a page is that one line.
  Start(std::string(3 << 20, 'x'));
  Window onePage(23);
  onePage[0] = std::string(80, 'x');
  EXPECT_EQ(Shown(), onePage);
  Press({kDown, kPgDn, kEnd, kUp, kPgUp});
  EXPECT_EQ(Row(0), std::string(80, 'x'));
}

// A work buffer in video memory is read byte by byte (the machine sees
// each read there), one elsewhere searched in blocks: the same window and
// record after every key, over lines short and long and none at all.
TEST_F(Browse, AWorkBufferInVideoMemoryBrowsesAlike) {
  const std::vector<int16_t> keys = {kPgDn, kPgDn, kDown, kRight, kEnd, kUp,   kPgUp, kLeft,
                                     kPgDn, kEnd,  kPgUp, kHome,  kEnd, kPgUp, kPgUp, kDown};
  const std::string texts[] = {Numbered(6000, [](int n) { return n * 37 % 71; }),
                               Numbered(30, [](int n) { return 8200 + n; }), std::string(100'000, 'x'),
                               std::string(70'000, '\n')};
  for (const std::string& text : texts) {
    std::vector<std::pair<Window, BrowserRecord>> seen[2];
    for (int i = 0; i < 2; ++i) {
      bufferSegment = i == 0 ? kBuffer : platform::kMonoVideoSegment;
      Start(text);
      seen[i].emplace_back(Shown(), record);
      for (const int16_t k : keys) {
        Press(k);
        seen[i].emplace_back(Shown(), record);
      }
    }
    EXPECT_EQ(seen[0], seen[1]) << text.size();
  }
}

TEST_F(Browse, StepWiseActionsAndMoveToTarget) {
  Start(Numbered(100));  // 6 bytes a line
  // The key given first is handled, the next one is read and handed back.
  h->machine().keyboard().push(0x5000);
  Press(kDown);
  EXPECT_EQ(TopNumber(), 2);
  EXPECT_EQ(key, kDown);
  EXPECT_EQ(action, kBrowseStep);

  struct Target {
    uint32_t offset;
    int top;
  };
  for (const Target& t :
       {Target{6 * 49 + 3, 50}, Target{6 * 9, 10}, Target{6 * 97 + 5, 98}, Target{1, 1}, Target{100'000, 100}}) {
    record[browser_word::kTarget] = static_cast<int16_t>(t.offset & 0xFFFF);
    record[browser_word::kTarget + 1] = static_cast<int16_t>(t.offset >> 16);
    Press(0);
    EXPECT_EQ(TopNumber(), t.top) << t.offset;
    EXPECT_EQ(record[browser_word::kTarget], 0);
    EXPECT_EQ(record[browser_word::kTarget + 1], 0);
  }

  // Redraw: the page comes back over whatever was written on it.
  h->pokeCell(kTop, kLeftColumn, '#', 0x07);
  key = 0;
  action = kBrowseRedraw;
  Call();
  EXPECT_EQ(Row(0), "0100");
  EXPECT_EQ(action, kBrowseStep);

  // Esc closes the file; the record forgets the handle.
  Press(27);
  EXPECT_EQ(action, kBrowseEscaped);
  EXPECT_EQ(record[browser_word::kHandle], -1);
  Call();
  EXPECT_EQ(action, kBrowseStep);
}

// Esc closes the file once: a file opened afterwards that gets the same
// handle number survives the close action.
TEST_F(Browse, TheCloseActionAfterEscLeavesOtherFilesAlone) {
  folder.file("T.TXT", Numbered(10));
  folder.file("OTHER.TXT", "other");
  Build();
  int16_t browsing = -1;
  h->then([&] { h->pokeCell(kTop, kLeftColumn, '#', 0x07); })
      .key(harness::keys::ofChar('a'))
      .then([&] { EXPECT_EQ(h->charAt(kTop, kLeftColumn), '#'); })  // read and ignored: no redraw
      .key(0x4C00)                                                  // keypad 5, scan 76: a redraw
      .then([&] { EXPECT_EQ(Row(0), "0001"); })
      .key(harness::keys::kEsc);
  action = kBrowseModal;
  h->run([&](platform::Machine&) { Call(); });
  EXPECT_EQ(action, kBrowseEscaped);
  EXPECT_EQ(h->stepsLeft(), 0u);
  toolkit->FileOpenRead("OTHER.TXT", browsing);
  ASSERT_EQ(browsing, 5);  // the number the browser had
  action = kBrowseClose;
  Call();
  std::string buffer(5, ' ');
  toolkit->FileReadBytes(browsing, buffer);
  EXPECT_EQ(toolkit->LastDosFailed(), 0);
  EXPECT_EQ(buffer, "other");
}

// A file that is missing or cannot be opened: nothing is drawn, no key is
// read, the action stays, no handle is kept; only a failed look-up leaves
// an error behind.
TEST_F(Browse, MissingAndUnopenableFiles) {
  folder.file("T.TXT", "text\r\n");
  folder.dir("SUB");
  struct Case {
    std::string name;
    int16_t error;
    bool openFails = false;
  };
  const Case cases[] = {
      {"NONE.TXT", 0},   {"SUB", 0},         {"NODIR\\T.TXT", 76}, {"", 64}, {std::string(65, 'A'), 64},
      {"A:\\T.TXT", 71}, {"T.TXT", 0, true},
  };
  for (const Case& c : cases) {
    for (const int16_t start : {kBrowseModal, kBrowseStart}) {
      Build();  // no script: a key read would end the test
      if (c.openFails) h->machine().dos().injectExtendedError(0x3D, 0x05);
      h->pokeCell(kTop, kLeftColumn, '#', 0x07);
      key = kDown;
      action = start;
      Call(c.name);
      EXPECT_EQ(action, start) << c.name;
      EXPECT_EQ(key, kDown) << c.name;
      EXPECT_EQ(record[browser_word::kHandle], -1) << c.name;
      EXPECT_EQ(h->charAt(kTop, kLeftColumn), '#') << c.name;
      EXPECT_EQ(toolkit->LastDosError(), c.error) << c.name;
    }
  }
}

// A read that fails in the middle of the file counts as its end there.
TEST_F(Browse, AReadErrorEndsTheText) {
  Start(Numbered(40));
  h->machine().dos().injectCriticalError(0x3F, 0x02);
  Press(kEnd);  // a window of 32 KB already holds the whole file: nothing to read
  EXPECT_EQ(Row(3), "0040");
  Press(kHome);  // the window is at the start: Home reads nothing either
  Start(Numbered(8000));
  h->machine().dos().injectCriticalError(0x3F, 0x02);
  Press(kEnd);  // the next half cannot be read: the text ends at the buffer's end
  EXPECT_TRUE(EndFlag());
  EXPECT_LT(TopNumber(), 8000);
  EXPECT_EQ(toolkit->LastDosError(), 0);  // the browser's own requests set no error number
}

TEST_F(Browse, FileExists) {
  folder.file("T.TXT", "x");
  folder.dir("SUB");
  Build();
  struct Case {
    std::string name;
    int16_t exists, error;
  };
  for (const Case& c : {Case{"NONE.TXT", 0, 0}, Case{"T.TXT", -1, 0}, Case{"t.txt", -1, 0}, Case{"SUB", 0, 0},
                        Case{"NODIR\\T.TXT", 0, 76}, Case{"T.TXT", -1, 0}, Case{"", 0, 64},
                        Case{std::string(65, 'A'), 0, 64}, Case{"A:\\T.TXT", 0, 71}, Case{"*.TXT", -1, 0}}) {
    EXPECT_EQ(toolkit->FileExists(c.name), c.exists) << c.name;
    EXPECT_EQ(toolkit->LastDosError(), c.error) << c.name;
  }
}

TEST_F(Browse, WriteTextAt) {
  Build();
  for (int col = 1; col <= 80; ++col) h->pokeCell(25, col, '.', 0x42);
  browser->WriteTextAt("abc", 25, 2, 0x1E);
  browser->WriteTextAt("XY", 25, 10, 255);  // the cells keep their attributes
  browser->WriteTextAt("end of the page", 25, 75, 0x1E);
  browser->WriteTextAt("off", 0, 1, 0x1E);
  const std::string row = h->rowText(25);
  EXPECT_EQ(row, ".abc.....XY" + std::string(63, '.') + "end of");
  EXPECT_EQ(h->attributeAt(25, 2), 0x1E);
  EXPECT_EQ(h->attributeAt(25, 10), 0x42);
  EXPECT_EQ(h->attributeAt(25, 80), 0x1E);
  EXPECT_EQ(h->rowText(1).substr(0, 3), std::string(3, ' '));

  // On a CGA every access waits for the retrace with interrupts off.
  config.adapter = platform::Adapter::Cga;
  Build();
  h->machine().startTrace();
  browser->WriteTextAt("snow", 5, 5, 0x1E);
  int writes = 0;
  for (const platform::TraceEvent& e : h->machine().stopTrace())
    if (e.kind == platform::TraceEvent::Kind::VideoWrite) {
      ++writes;
      EXPECT_FALSE(e.interruptsEnabled);
    }
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(h->rowText(5).substr(4, 4), "snow");
}

}  // namespace
}  // namespace dos
