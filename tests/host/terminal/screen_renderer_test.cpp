#include "host/terminal/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using host::Cell;
using host::Frame;
using host::ScreenRenderer;
using host::TerminalTraits;

Frame blankFrame(int columns = 80, int rows = 25, uint8_t attribute = 0x17) {
  Frame f;
  f.columns = columns;
  f.rows = rows;
  f.cells.assign(static_cast<size_t>(columns) * rows, Cell{' ', attribute});
  f.cursor.startLine = 0x20;  // hidden
  return f;
}

void put(Frame& f, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i)
    f.cells[static_cast<size_t>(row) * f.columns + column + i] = {static_cast<uint8_t>(text[i]), attribute};
}

// A renderer that already shows the frame.
ScreenRenderer showing(const Frame& f, TerminalTraits traits = {80, 25, 256}) {
  ScreenRenderer r(traits);
  r.render(f);
  return r;
}

TEST(ScreenRenderer, FirstFrameClearsAndPaintsEveryCellWithOneColourCode) {
  ScreenRenderer r({80, 25, 256});
  const std::string out = r.render(blankFrame());
  // Clear, one colour code (light grey on blue: 37 and 44), 2000 blanks
  // with the line moves between them, the cursor hidden.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[0;37;44m", 0), 0u) << out.substr(0, 30);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 2000);
  EXPECT_EQ(out.find("\x1b[0;", 12), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

TEST(ScreenRenderer, NothingChangedSendsNothing) {
  const Frame f = blankFrame();
  ScreenRenderer r = showing(f);
  EXPECT_EQ(r.render(f), "");
}

TEST(ScreenRenderer, OnlyTheChangedSpanIsSent) {
  struct Case {
    const char* what;
    int row, column;
    std::string text;
    uint8_t attribute;
    std::string expected;
  };
  const Case cases[] = {
      // Cursor unknown after the last row: an absolute move, then the text.
      {"a word on row 3", 2, 10, "Play", 0x17, "\x1b[3;11HPlay"},
      {"column 1 omits the column", 4, 0, "X", 0x17, "\x1b[5HX"},
      // A new attribute: only the parts that differ.
      {"new foreground", 0, 0, "A", 0x1E, "\x1b[H\x1b[93mA"},
      {"new background", 0, 0, "A", 0x47, "\x1b[H\x1b[41mA"},
      {"bright on 256 colours", 0, 0, "A", 0x1F, "\x1b[H\x1b[97mA"},
      {"blink bit", 0, 0, "A", 0x97, "\x1b[H\x1b[5mA"},
      {"red and blue swap", 0, 0, "A", 0x14, "\x1b[H\x1b[31mA"},
      // Glyphs of code page 437.
      {"box drawing", 0, 0, "\xc4\xb3", 0x17, "\x1b[H\xe2\x94\x80\xe2\x94\x82"},
      {"control pictures and 00h", 0, 0, std::string("\x01\x00\x7f", 3), 0x17, "\x1b[H\xe2\x98\xba \xe2\x8c\x82"},
  };
  for (const Case& c : cases) {
    const Frame before = blankFrame();
    ScreenRenderer r = showing(before);
    Frame after = before;
    put(after, c.row, c.column, c.text, c.attribute);
    EXPECT_EQ(r.render(after), c.expected) << c.what;
  }
}

TEST(ScreenRenderer, ColourCodesOnlyWhereTheAttributeChanges) {
  const Frame before = blankFrame();
  ScreenRenderer r = showing(before);
  Frame after = before;
  put(after, 0, 0, "ab", 0x71);
  put(after, 0, 2, "cd", 0x17);
  put(after, 0, 4, "ef", 0x71);
  EXPECT_EQ(r.render(after), "\x1b[H\x1b[34;47mab\x1b[37;44mcd\x1b[34;47mef");
}

TEST(ScreenRenderer, ShortGapsAreRewrittenLongGapsAreSkipped) {
  const Frame before = blankFrame();
  {
    ScreenRenderer r = showing(before);
    Frame after = before;
    put(after, 1, 0, "a", 0x17);
    put(after, 1, 2, "b", 0x17);  // one unchanged blank between: cheaper to rewrite
    EXPECT_EQ(r.render(after), "\x1b[2Ha b");
  }
  {
    ScreenRenderer r = showing(before);
    Frame after = before;
    put(after, 1, 0, "a", 0x17);
    put(after, 1, 20, "b", 0x17);  // a long gap: a relative move
    EXPECT_EQ(r.render(after), "\x1b[2Ha\x1b[19Cb");
  }
  {
    ScreenRenderer r = showing(before);
    Frame after = before;
    put(after, 1, 79, "a", 0x17);
    put(after, 2, 0, "b", 0x17);  // the right margin leaves the cursor unknown
    EXPECT_EQ(r.render(after), "\x1b[2;80Ha\x1b[3Hb");
  }
  {
    ScreenRenderer r = showing(before);
    Frame after = before;
    put(after, 1, 78, "a", 0x17);
    put(after, 2, 0, "b", 0x17);  // next line's start: CR LF
    EXPECT_EQ(r.render(after), "\x1b[2;79Ha\r\nb");
  }
}

TEST(ScreenRenderer, EightColourTerminalsGetBoldForBright) {
  const Frame before = blankFrame(80, 25, 0x17);
  ScreenRenderer r = showing(before, {80, 25, 8});
  Frame after = before;
  put(after, 0, 0, "A", 0x1F);
  put(after, 0, 1, "B", 0x17);
  EXPECT_EQ(r.render(after), "\x1b[H\x1b[1mA\x1b[22mB");
}

TEST(ScreenRenderer, MonochromeAdaptersShowUnderlineReverseAndInvisibleCells) {
  const Frame before = blankFrame(80, 25, 0x07);
  struct Case {
    uint8_t attribute;
    const char* expected;
  };
  const Case cases[] = {
      {0x07, "\x1b[HA"},             // normal: as it was
      {0x0F, "\x1b[H\x1b[97mA"},     // bright
      {0x01, "\x1b[H\x1b[4mA"},      // underline, whatever its "colour"
      {0x09, "\x1b[H\x1b[4;97mA"},   // bright underline
      {0x70, "\x1b[H\x1b[30;47mA"},  // reverse
      {0x00, "\x1b[H\x1b[30mA"},     // invisible
      {0x4E, "\x1b[H\x1b[97mA"},     // a colour attribute: bright normal
      {0x87, "\x1b[H\x1b[5mA"},      // blink
  };
  for (const Case& c : cases) {
    ScreenRenderer r = showing(before, {80, 25, 256, true});
    Frame after = before;
    put(after, 0, 0, "A", c.attribute);
    EXPECT_EQ(r.render(after), c.expected) << std::hex << int(c.attribute);
  }
}

TEST(ScreenRenderer, CursorFollowsTheBiosCursorAndItsShape) {
  Frame f = blankFrame();
  ScreenRenderer r = showing(f);
  f.cursor = {23, 16, 6, 7};  // underline at row 24, column 17
  EXPECT_EQ(r.render(f), "\x1b[3 q\x1b[24;17H\x1b[?25h");
  f.cursor = {23, 17, 0, 7};  // full cell: block, one step right
  EXPECT_EQ(r.render(f), "\x1b[1 q\x1b[C");
  f.cursor.startLine = 0x20;  // hidden
  EXPECT_EQ(r.render(f), "\x1b[?25l");
  EXPECT_TRUE(r.cursorStyleSent());
  // A terminal that cannot put its own shape back is never given one.
  TerminalTraits plain{80, 25, 256};
  plain.cursorStyles = false;
  ScreenRenderer q = showing(blankFrame(), plain);
  f.cursor = {23, 16, 6, 7};
  EXPECT_EQ(q.render(f), "\x1b[24;17H\x1b[?25h");
  EXPECT_FALSE(q.cursorStyleSent());
}

// Outside a UTF-8 locale every byte sent is 7-bit: lines and blocks through
// the terminal's alternate set (xterm's entry here), the rest as ASCII
// stand-ins. An entry whose alternate set sends 8-bit bytes (the Linux
// console's) is not used for those.
TEST(ScreenRenderer, OutsideUtf8OnlySevenBitBytesAreSent) {
  constexpr const char* kXtermAcs = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  constexpr const char* kConsoleAcs =
      "+\020,\021-\030.\031`\004a\261f\370g\361h\260j\331k\277l\332m\300n\305q\304t\303u\264v\301w\302x\263";
  struct Case {
    const char* what;
    host::GlyphSet glyphs;
    std::string box;  // what the first row sends for "\xC9\xCD\xBB\x82\x10"
  };
  const Case cases[] = {
      {"xterm", host::GlyphSet::narrow(kXtermAcs, "\x1b(0", "\x1b(B"), "\x1b(0lqk\x1b(Be>"},
      {"console", host::GlyphSet::narrow(kConsoleAcs, "\x1b[11m", "\x1b[10m"), "+-+e>"},
      {"no alternate set", host::GlyphSet::narrow("", "", ""), "+-+e>"},
  };
  for (const Case& c : cases) {
    TerminalTraits traits{80, 25, 256};
    traits.glyphs = c.glyphs;
    Frame f = blankFrame();
    for (int i = 0; i < 256; ++i) f.cells[80 + static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 0x17};
    ScreenRenderer r(traits);
    const std::string out = r.render(f);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char b) { return static_cast<uint8_t>(b) >= 0x80; }), 0)
        << c.what;
    ScreenRenderer box = showing(blankFrame(), traits);
    Frame g = blankFrame();
    put(g, 0, 0, "\xC9\xCD\xBB\x82\x10", 0x17);
    EXPECT_EQ(box.render(g), "\x1b[H" + c.box) << c.what;
  }
}

// A stand-in is a digit only where the character is one (or a superscript
// one): a count drawn with another glyph is never misread as a number.
TEST(GlyphSet, OnlyDigitsStandInAsDigits) {
  for (int c = 0; c < 256; ++c) {
    const bool digit = (c >= '0' && c <= '9') || c == 0xFD;  // FDh: superscript two
    EXPECT_EQ(std::isdigit(static_cast<unsigned char>(host::asciiStandIn(static_cast<uint8_t>(c)))) != 0, digit)
        << "character " << c;
  }
}

// The lines of a notice as the terminal shows them (no wrap: CR LF apart).
std::vector<std::string> noticeLines(const std::string& out) {
  const std::string clear = "\x1b[H\x1b[2J";
  const size_t at = out.find(clear);
  EXPECT_NE(at, std::string::npos);
  std::vector<std::string> lines;
  std::string rest = out.substr(at + clear.size());
  for (size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2))
    lines.push_back(rest.substr(0, end));
  lines.push_back(rest);
  return lines;
}

TEST(ScreenRenderer, SmallTerminalShowsANoticeWrappedToItsSize) {
  const Frame f = blankFrame();
  const struct {
    int width, height;
    std::vector<std::string> lines;
  } cases[] = {
      {70,
       20,
       {"Marrowtune needs a terminal of at least 80 x 25.", "This one is 70 x 20: please make it larger.",
        "Keys and clicks are ignored until then."}},
      {20, 5, {"Marrowtune needs a", "terminal of at least", "80 x 25.", "This one is 20 x 5:", "please make it"}},
      {5, 2, {"Marro", "wtune"}},
  };
  for (const auto& c : cases) {
    ScreenRenderer r({c.width, c.height, 256});
    EXPECT_EQ(noticeLines(r.render(f)), c.lines) << c.width << " x " << c.height;
    EXPECT_EQ(r.render(f), "");  // shown once
  }
}

TEST(ScreenRenderer, TheNoticeFollowsEveryResizeUntilTheScreenFits) {
  const Frame f = blankFrame();
  ScreenRenderer r({60, 20, 256});
  EXPECT_EQ(noticeLines(r.render(f))[1], "This one is 60 x 20: please make it larger.");
  r.resize(70, 22);
  EXPECT_EQ(noticeLines(r.render(f))[1], "This one is 70 x 22: please make it larger.");
  r.resize(80, 25);
  const std::string out = r.render(f);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 2000);
}

TEST(ScreenRenderer, ALargerTerminalShowsTheScreenCentredInBlack) {
  EXPECT_EQ(host::screenOrigin(100, 30, 80, 25), (host::ScreenOrigin{2, 10}));
  EXPECT_EQ(host::screenOrigin(81, 25, 80, 25), (host::ScreenOrigin{0, 0}));
  EXPECT_EQ(host::screenOrigin(80, 40, 40, 25), (host::ScreenOrigin{7, 20}));
  EXPECT_EQ(host::screenOrigin(60, 20, 80, 25), (host::ScreenOrigin{0, 0}));

  Frame f = blankFrame();
  ScreenRenderer r({100, 30, 256});
  const std::string first = r.render(f);
  // Black around: rows 1, 2, 28 to 30 whole, 10 and 10 cells beside rows 3 to 27.
  EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 2000 + 5 * 100 + 25 * 20);
  EXPECT_NE(first.find("\x1b[0;30;40m\x1b[H" + std::string(100, ' ') + "\x1b[2H"), std::string::npos);
  EXPECT_NE(first.find("\x1b[3;91H" + std::string(10, ' ')), std::string::npos);
  EXPECT_NE(first.find("\x1b[3;11H\x1b[37;44m "), std::string::npos);  // the screen from row 3, column 11
  // Moves are in the terminal's cells; a carriage return would leave the screen.
  put(f, 0, 0, "a", 0x17);
  put(f, 0, 5, "b", 0x17);
  put(f, 1, 0, "c", 0x17);
  EXPECT_EQ(r.render(f), "\x1b[3;11Ha\x1b[4Cb\x1b[4;11Hc");
  // The rightmost column of the screen is not the terminal's: the cursor is known after it.
  Frame g = f;
  put(g, 4, 79, "x", 0x17);
  put(g, 4, 78, "y", 0x17);
  EXPECT_EQ(r.render(g), "\x1b[7;89Hyx");
}

TEST(ScreenRenderer, ResizeRepaintsEverything) {
  Frame f = blankFrame();
  put(f, 5, 5, "hello", 0x4E);
  ScreenRenderer r = showing(f);
  r.resize(80, 25);
  const std::string out = r.render(f);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(out.find("hello"), std::string::npos);
}

TEST(ScreenRenderer, TerminalColourSwapsRedAndBlue) {
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(host::terminalColour(c), expected[c]) << c;
}

}  // namespace
