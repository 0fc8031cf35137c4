/*
 * Tests the list paging functions and the mapping from a horizontal position to a command of the
 * bar. A paging case starts from a selected and a top entry, applies one key and compares both
 * results. The bar test works out the code wanted at each of the 80 columns from the bar's own
 * text, then asks for every column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/player/command_loop.h"
#include "program/player/texts.h"

namespace {

struct PageCase {
  const char* key;
  int16_t count, selected, top;
  int16_t wantSelected, wantTop;
};

// Paging changes selected and top in place; a key name other than these four would leave both as
// they were.
void Apply(const PageCase& c, int16_t& selected, int16_t& top) {
  const std::string key = c.key;
  if (key == "PgDn") player::PageForward(selected, top, c.count);
  if (key == "PgUp") player::PageBack(selected, top);
  if (key == "Home") player::PageHome(selected, top);
  if (key == "End") player::PageEnd(selected, top, c.count);
}

TEST(Paging, MovesByColumnsOf17AndKeepsTheSelectionOnThePage) {
  // PgDn goes to the last entry of a column: from 85 it reaches 102, and top becomes 18 because
  // five columns of 17 end there. PgUp fits (selected - 17) / 17 * 17 + 1 in whole numbers: 34
  // gives 17 / 17 * 17 + 1 = 18.
  const PageCase cases[] = {
      {"PgDn", 200, 1, 1, 17, 1},
      {"PgDn", 200, 17, 1, 34, 1},
      {"PgDn", 200, 85, 1, 102, 18},
      {"PgDn", 100, 85, 1, 100, 18},
      {"PgDn", 10, 3, 1, 10, 1},
      {"PgDn", 100, 100, 18, 100, 18},
      {"PgUp", 200, 18, 1, 1, 1},
      {"PgUp", 200, 34, 1, 18, 1},
      {"PgUp", 200, 35, 18, 18, 18},
      {"PgUp", 200, 5, 1, 1, 1},
      {"PgUp", 200, 102, 35, 86, 35},
      {"PgUp", 200, 40, 35, 18, 18},
      {"Home", 200, 150, 86, 1, 1},
      {"End", 100, 1, 1, 100, 80},
      {"End", 500, 1, 1, 500, 480},
      // Indexes below 1 become 1: the picker cannot take them.
      {"End", 20, 1, 1, 20, 1},
      {"End", 5, 1, 1, 5, 1},
      {"End", 0, 1, 1, 1, 1},
      {"PgDn", 0, 1, 1, 1, 1},
      {"PgDn", 10, 10, 1, 10, 1},
  };
  for (const PageCase& c : cases) {
    int16_t selected = c.selected, top = c.top;
    Apply(c, selected, top);
    EXPECT_EQ(selected, c.wantSelected) << c.key << " count " << c.count << " from " << c.selected;
    EXPECT_EQ(top, c.wantTop) << c.key << " count " << c.count << " from " << c.selected;
  }
}

// Each word on the bar, where the bar shows it, gives its key; the cells
// around the words give nothing. Of "<D>irectory" only "<D>ir" counts.
TEST(CommandBar, WordsOfTheBarGiveTheirCommandsAndTheGapsNothing) {
  struct Word {
    const char* text;  // the cells that take a click
    int16_t code;
  };
  const Word words[] = {{"<P>lay", 'P'},  {"<D>ir", 'D'},  {"<S>top", 'S'}, {"P<a>use", 'A'}, {"<R>esume", 'R'},
                        {"<T>imes", 'T'}, {"<H>elp", 'H'}, {"E<x>it", 'X'}, {"PGUP", -73},    {"PGDN", -81}};
  const std::string bar = player::kCommandBarText;
  // Cells outside the words stay nullopt, which is what CommandBarCode must return for them.
  std::vector<std::optional<int16_t>> want(80);
  for (const Word& w : words) {
    const size_t at = bar.find(w.text);
    // Ends the test if the bar lacks the word, since npos would index far outside want.
    ASSERT_NE(at, std::string::npos) << w.text;
    for (size_t i = 0; i < std::string(w.text).size(); ++i) want[at + i] = w.code;
  }
  // Positions run 8 units to a column, so the last column, 79 here, is asked for as 632.
  for (int16_t column = 0; column < 80; ++column)
    EXPECT_EQ(player::CommandBarCode(static_cast<int16_t>(8 * column)), want[column])
        << "column " << column + 1 << " of \"" << bar << "\"";
}

}  // namespace
