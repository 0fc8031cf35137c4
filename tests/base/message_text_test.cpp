/*
 * Runs two escaping functions over tables of cases. Each table row carries the raw text and the
 * exact output wanted, and a parameterized test compares the two, so a new case needs only a new
 * row. printable takes a length limit and a choice for non-ASCII text, while terminalText takes a
 * charset and lets line breaks and tabs through.
 */
#include "base/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::NonAscii;
using base::printable;

// The limit applies to the raw text, so one escape counts once however long it prints: four
// control bytes with limit 2 give two escapes and then the dots.
struct Case {
  const char* name;
  std::string raw;
  size_t limit;
  NonAscii nonAscii;
  std::string shown;
};

class Printable : public ::testing::TestWithParam<Case> {};

TEST_P(Printable, EscapesAndCuts) {
  const Case& c = GetParam();
  EXPECT_EQ(printable(c.raw, c.limit, c.nonAscii), c.shown);
}

// Literals are split where a hex escape is followed by a hex digit, as in 9B before 2J, because
// the escape would otherwise swallow the digit. The nul row passes its length 3, since a plain
// literal would end at the zero byte.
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
    {"right_to_left_override",
     "abc\xE2\x80\xAE"
     "fdp.exe",
     80, NonAscii::KeepUtf8, "abc\\u202Efdp.exe"},
    {"isolate_and_mark", "\xE2\x81\xA6x\xE2\x80\x8F\xD8\x9C", 80, NonAscii::KeepUtf8, "\\u2066x\\u200F\\u061C"},
};

// The row's name becomes the suffix of the test's name, so it must be unique in its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Printable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

struct TerminalCase {
  const char* name;
  std::string text;
  std::string utf8;
  std::string ascii;
};

class TerminalText : public ::testing::TestWithParam<TerminalCase> {};

// Both charsets are checked on the same text, since controls, direction marks and malformed bytes
// must be escaped alike in each.
TEST_P(TerminalText, FollowsTheLocale) {
  const TerminalCase& c = GetParam();
  EXPECT_EQ(base::terminalText(c.text, base::Charset::Utf8), c.utf8);
  EXPECT_EQ(base::terminalText(c.text, base::Charset::Ascii), c.ascii);
}

const TerminalCase kTerminalCases[] = {
    {"plain_lines", "song.cms: ok\n\tnext\r\n", "song.cms: ok\n\tnext\r\n", "song.cms: ok\n\tnext\r\n"},
    {"letters",
     "Caf\xC3\xA9 \xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     "Caf\xC3\xA9 \xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     "Cafe Lodz"},
    {"signs", "\xC2\xA9 \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x94 \xE2\x80\xA6",
     "\xC2\xA9 \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x94 \xE2\x80\xA6", "(C) \"x\" - ..."},
    {"no_spelling", "\xE6\x97\xA5 \xC2\xB5", "\xE6\x97\xA5 \xC2\xB5", "\\u65E5 \\u00B5"},
    {"direction_controls",
     "a\xE2\x80\xAE"
     "b\xE2\x81\xA9",
     "a\\u202Eb\\u2069", "a\\u202Eb\\u2069"},
    {"controls", "\x1B[2J\xC2\x9B\x7F", "\\x1B[2J\\u009B\\x7F", "\\x1B[2J\\u009B\\x7F"},
    {"malformed", "\xC3\x28\xFF\xE2\x82", "\\xC3(\\xFF\\xE2\\x82", "\\xC3(\\xFF\\xE2\\x82"},
    {"latin1_byte_of_a_tag",
     "\xDB"
     "2J",
     "\\xDB2J", "\\xDB2J"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TerminalText, ::testing::ValuesIn(kTerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& p) { return std::string(p.param.name); });

}  // namespace
