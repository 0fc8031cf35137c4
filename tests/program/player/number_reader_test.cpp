/*
 * Checks how player::ReadNumber turns text into a double: blanks, tabs and line ends within a
 * number are skipped, reading stops at the first character that does not fit, and text that spells
 * no number gives 0.
 */
#include "program/player/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(NumberReader, ReadsWhatTheTextSpells) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"3", 3},        {"  3", 3},        {"3  ", 3},
      {"2.5", 2.5},    {"-1", -1},        {"+7", 7},
      {"1 2", 12},     {"1\t2", 12},      {"1\r\n2", 12},
      {"- 5", -5},     {"12x5", 12},      {".5", 0.5},
      {"5.", 5},       {"1.2.3", 1.2},    {"1E2", 100},
      {"1d2", 100},    {"1e-1", 0.1},     {"2E+1", 20},
      {"1E", 1},       {"1E-", 1},        {"1E9", 1e9},
      {"1E999", kInf}, {"-1E999", -kInf}, {"1E-999", 0},
      {"abc", 0},      {"", 0},           {"-", 0},
      {".", 0},        {"E5", 0},         {"&HFF", 255},
      {"&hff", 255},   {"& H 1f", 31},    {"&HFFFFFF", 16777215},
      {"&O17", 15},    {"&o17", 15},      {"&17", 15},
      {"&19", 1},      {"&", 0},          {"&H", 0},
      {"&HG", 0},      {"&-1", 0},        {"300", 300},
  };
  // The comparison is exact, with no tolerance, so "1e-1" must give the same double as the literal
  // 0.1.
  for (const auto& c : cases) EXPECT_EQ(player::ReadNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
