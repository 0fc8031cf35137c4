/*
 * Runs printable over a table of raw strings and compares each result with the text expected. The
 * rows cover control bytes, UTF-8 kept or escaped, malformed sequences and the cut at the limit.
 * One parameterised test body serves every row.
 */
#include "base/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::NonAscii;
using base::printable;

struct Case {
  const char* name;
  std::string raw;
  // Counted before escaping: four control bytes with limit 2 give two whole escapes, and the three
  // dots come on top.
  size_t limit;
  NonAscii nonAscii;
  std::string shown;
};

class Printable : public ::testing::TestWithParam<Case> {};

TEST_P(Printable, EscapesAndCuts) {
  const Case& c = GetParam();
  EXPECT_EQ(printable(c.raw, c.limit, c.nonAscii), c.shown);
}

// The literals with 9B are split before "2J" because the hex escape would otherwise take the 2 as
// another digit.
const Case kCases[] = {
    {"plain", "TUNE.CMS", 80, NonAscii::KeepUtf8, "TUNE.CMS"},
    {"title_sequence", "\x1B]0;owned\x07x", 80, NonAscii::KeepUtf8, "\\x1B]0;owned\\x07x"},
    {"delete_and_newline", "a\x7F\nb", 80, NonAscii::KeepUtf8, "a\\x7F\\x0Ab"},
    {"utf8_kept", "Caf\xC3\xA9", 80, NonAscii::KeepUtf8, "Caf\xC3\xA9"},
    {"utf8_escaped", "Caf\xC3\xA9", 80, NonAscii::Escape, "Caf\\xC3\\xA9"},
    {"invalid_utf8", "\xC3(\xFF", 80, NonAscii::KeepUtf8, "\\xC3(\\xFF"},
    {"overlong_slash", "\xC0\xAF", 80, NonAscii::KeepUtf8, "\\xC0\\xAF"},
    {"surrogate", "\xED\xA0\x80", 80, NonAscii::KeepUtf8, "\\xED\\xA0\\x80"},
    {"c1_csi_as_utf8",
     "\xC2\x9B"
     "2J",
     80, NonAscii::KeepUtf8, "\\xC2\\x9B2J"},
    {"raw_csi",
     "\x9B"
     "2J",
     80, NonAscii::KeepUtf8, "\\x9B2J"},
    {"cut", "abcdefghij", 4, NonAscii::KeepUtf8, "abcd..."},
    {"cut_counts_escapes_once", "\x01\x02\x03\x04", 2, NonAscii::KeepUtf8, "\\x01\\x02..."},
    {"exactly_the_limit", "abcd", 4, NonAscii::KeepUtf8, "abcd"},
    {"empty", "", 80, NonAscii::KeepUtf8, ""},
    {"nul", std::string("a\0b", 3), 80, NonAscii::KeepUtf8, "a\\x00b"},
};

// GoogleTest builds the test's name from this, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Printable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
