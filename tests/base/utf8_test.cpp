/*
 * Checks how UTF-8 bytes split into steps, and that decoding a whole string replaces bad stretches
 * by the same split. Each table row is read from front to back, with the length of one step giving
 * the start of the next, and the steps are written as text to compare with the row. The last test
 * checks the decoded string and its well-formed flag together.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::Utf8Step;

// What a row of bytes reads as, step by step: a code point, M (a malformed
// stretch) or T (a truncated one), each with the bytes it takes.
struct Case {
  const char* name;
  // Filled from plain literals, so a row's bytes end at the first zero byte.
  std::string bytes;
  std::string steps;
};

std::string stepsOf(std::string_view bytes) {
  std::string out;
  // The step's length is the loop's sole advance, so a step of length 0 would never let it end.
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = base::utf8Step(bytes.substr(i));
    if (!out.empty()) out += ' ';
    if (step.kind == Utf8Step::Character) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(step.codePoint));
      out += buffer;
    } else {
      out += step.kind == Utf8Step::Malformed ? 'M' : 'T';
    }
    out += '/' + std::to_string(step.length);
    i += step.length;
  }
  return out;
}

class Utf8 : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8, ReadsByTheOneRule) { EXPECT_EQ(stepsOf(GetParam().bytes), GetParam().steps); }

// A malformed stretch takes the lead and the continuations that still fit: E2 82 before "(" is
// M/2, but 80 cannot follow E0, so E0 80 AF gives three M/1. The literal after \x80 is split
// because "a" would otherwise be read as another hex digit.
const Case kCases[] = {
    {"ascii", "a\x7F", "U+0061/1 U+007F/1"},
    {"two_three_four", "\xC3\xA9\xE2\x80\xAE\xF0\x9F\x8E\xB5", "U+00E9/2 U+202E/3 U+1F3B5/4"},
    {"the_edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     "U+0080/2 U+07FF/2 U+0800/3 U+FFFF/3 U+10000/4 U+10FFFF/4"},
    {"overlong_two", "\xC0\xAF\xC1\xBF", "M/1 M/1 M/1 M/1"},
    {"overlong_three", "\xE0\x80\xAF", "M/1 M/1 M/1"},
    {"overlong_four", "\xF0\x8F\xBF\xBF", "M/1 M/1 M/1 M/1"},
    {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", "M/1 M/1 M/1 M/1 M/1 M/1"},
    {"beyond_10FFFF", "\xF4\x90\x80\x80\xF5\x80", "M/1 M/1 M/1 M/1 M/1 M/1"},
    {"lone_continuation",
     "\x80"
     "a",
     "M/1 U+0061/1"},
    {"broken_by_ascii", "\xE2\x82(", "M/2 U+0028/1"},
    {"broken_by_a_lead", "\xF0\x9F\x8E\xC3\xA9", "M/3 U+00E9/2"},
    {"truncated_at_end", "a\xF0\x9F\x8E", "U+0061/1 T/3"},
    {"lead_alone_at_end", "\xE2", "T/1"},
    {"invalid_leads", "\xF8\x88\x80\x80\x80\xFF", "M/1 M/1 M/1 M/1 M/1 M/1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(DecodeUtf8, GivesOneReplacementEachMalformedStretch) {
  bool wellFormed = true;
  // The cut-off F0 9F at the end also becomes a single U+FFFD, like E2 82 before the parenthesis.
  EXPECT_EQ(base::decodeUtf8("\xE2\x82(\xC3\xA9\xF0\x9F", &wellFormed), U"\uFFFD(\u00E9\uFFFD");
  EXPECT_FALSE(wellFormed);
  // Set back to true so the first call's false cannot carry over.
  wellFormed = true;
  EXPECT_EQ(base::decodeUtf8("Caf\xC3\xA9", &wellFormed), U"Caf\u00E9");
  EXPECT_TRUE(wellFormed);
}

}  // namespace
