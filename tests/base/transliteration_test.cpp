/*
 * Checks how single code points are spelled in a limited character set, and how letters join with
 * the marks after them. Each table row runs twice, against a small set with some non-ASCII letters
 * and against a default-constructed one, so a row shows how the answer depends on what the set
 * holds. Composition takes no set and has a test of its own.
 */
#include "base/transliteration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A set like code page 437's Greek corner: alpha, epsilon, the micro sign
// and the ohm's omega, with the Latin letters it holds.
const base::CharacterSet& smallSet() {
  // Built on the first call and kept, so the returned reference stays good for later rows.
  static const base::CharacterSet set(U"\u00E9\u00C5\u00E6\u00B5\u03B1\u03B5\u03A9\u00B7\u2219");
  return set;
}

struct Case {
  const char* name;
  char32_t cp;
  const char32_t* inSmallSet;  // nullptr: cannot be spelled
  const char32_t* inAscii;
};

class Transliteration : public ::testing::TestWithParam<Case> {};

TEST_P(Transliteration, DecomposesThenMaps) {
  const Case& c = GetParam();
  const base::CharacterSet ascii;
  const auto check = [&](const base::CharacterSet& set, const char32_t* expected, const char* setName) {
    const auto spelled = base::transliterated(c.cp, set);
    if (!expected)
      EXPECT_FALSE(spelled.has_value()) << setName;
    else
      EXPECT_EQ(spelled.value_or(U"<none>"), std::u32string(expected)) << setName;
  };
  check(smallSet(), c.inSmallSet, "small set");
  check(ascii, c.inAscii, "ascii");
}

// U+2022 shows that order counts: the small set holds both U+00B7 and U+2219, and U+2219 must win.
const Case kCases[] = {
    {"held_letter", U'\u00E9', U"\u00E9", U"e"},
    {"mark_dropped", U'\u0151', U"o", U"o"},              // ő
    {"greek_with_tonos", U'\u03AD', U"\u03B5", nullptr},  // έ to ε
    {"mu_as_micro_sign", U'\u03BC', U"\u00B5", nullptr},  // μ to µ
    {"ohm_sign", U'\u2126', U"\u03A9", nullptr},          // Ω to Ω
    {"angstrom_sign", U'\u212B', U"\u00C5", U"A"},
    {"no_decomposition", U'\u0142', U"l", U"l"},  // ł
    {"two_letters", U'\u0152', U"OE", U"OE"},     // Œ
    {"ae_held_or_spelled", U'\u00E6', U"\u00E6", U"ae"},
    {"ligature_of_letters", U'\u01C4', U"DZ", U"DZ"},  // Ǆ
    {"copyright", U'\u00A9', U"(C)", U"(C)"},
    {"trade_mark", U'\u2122', U"TM", U"TM"},
    {"ellipsis", U'\u2026', U"...", U"..."},
    {"dash", U'\u2014', U"-", U"-"},
    {"quote", U'\u2019', U"'", U"'"},
    {"double_quote", U'\u201C', U"\"", U"\""},
    {"bullet_best_first", U'\u2022', U"\u2219", U"*"},
    {"full_width", U'\uFF21', U"A", U"A"},
    {"no_break_space", U'\u00A0', U" ", U" "},
    {"combining_mark_alone", U'\u0301', U"", U""},
    {"ideograph", U'\u65E5', nullptr, nullptr},
    {"micro_in_ascii", U'\u00B5', U"\u00B5", nullptr},
};

// The row's name becomes part of the test's name, so names must be unique and use just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Transliteration, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(Composed, JoinsALetterAndItsMarks) {
  // The first two pairs each join into one code point; x with an acute has no single code point,
  // so it stays as two.
  EXPECT_EQ(base::composed(U"e\u0301\u03B5\u0301x\u0301"),
            U"\u00E9\u03AD"
            U"x\u0301");
}

}  // namespace
