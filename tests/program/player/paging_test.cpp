#include <gtest/gtest.h>

#include "program/player/command_loop.h"

namespace {

struct PageCase {
  const char* key;
  int16_t count, selected, top;
  int16_t wantSelected, wantTop;
};

void Apply(const PageCase& c, int16_t& selected, int16_t& top) {
  const std::string key = c.key;
  if (key == "PgDn") player::PageForward(selected, top, c.count);
  if (key == "PgUp") player::PageBack(selected, top);
  if (key == "Home") player::PageHome(selected, top);
  if (key == "End") player::PageEnd(selected, top, c.count);
}

TEST(Paging, MovesByColumnsOf17AndKeepsTheSelectionOnThePage) {
  const PageCase cases[] = {
      {"PgDn", 200, 1, 1, 17, 1},    {"PgDn", 200, 17, 1, 34, 1},  {"PgDn", 200, 85, 1, 102, 18},
      {"PgDn", 100, 85, 1, 100, 18}, {"PgDn", 10, 3, 1, 10, 1},    {"PgDn", 100, 100, 18, 100, 18},
      {"PgUp", 200, 18, 1, 1, 1},    {"PgUp", 200, 34, 1, 18, 1},  {"PgUp", 200, 35, 18, 18, 18},
      {"PgUp", 200, 5, 1, 1, 1},     {"PgUp", 200, 102, 35, 86, 35}, {"PgUp", 200, 40, 35, 18, 18},
      {"Home", 200, 150, 86, 1, 1},  {"End", 100, 1, 1, 100, 80},  {"End", 500, 1, 1, 500, 480},
      // Indexes below 1 become 1: the picker cannot take them.
      {"End", 20, 1, 1, 20, 1},      {"End", 5, 1, 1, 5, 1},       {"End", 0, 1, 1, 1, 1},
      {"PgDn", 0, 1, 1, 1, 1},       {"PgDn", 10, 10, 1, 10, 1},
  };
  for (const PageCase& c : cases) {
    int16_t selected = c.selected, top = c.top;
    Apply(c, selected, top);
    EXPECT_EQ(selected, c.wantSelected) << c.key << " count " << c.count << " from " << c.selected;
    EXPECT_EQ(top, c.wantTop) << c.key << " count " << c.count << " from " << c.selected;
  }
}

TEST(CommandBar, WordsOfTheBarGiveTheirCommandsAndTheGapsNothing) {
  struct Case {
    int16_t x;
    std::optional<int16_t> code;
  };
  const Case cases[] = {
      {0, 'P'},    {40, 'P'},   {48, std::nullopt},  {56, 'D'},   {88, 'D'},   {100, std::nullopt},
      {168, 'S'},  {208, 'S'},  {216, std::nullopt}, {224, 'A'},  {272, 'A'},  {288, 'R'},
      {344, 'R'},  {360, 'T'},  {408, 'T'},          {424, 'H'},  {464, 'H'},  {480, 'X'},
      {520, 'X'},  {528, std::nullopt}, {536, -73},  {540, -73},  {560, -73},  {568, std::nullopt},
      {576, -81},  {600, -81},  {608, std::nullopt}, {632, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(player::CommandBarCode(c.x), c.code) << "x = " << c.x;
}

}  // namespace
