#include "song/text/cp437.h"

#include <gtest/gtest.h>

#include "song/format/song_file.h"

namespace {

TEST(Cp437Text, OutsideTextBecomesCodePage437TransliteratedWhereItHasNoForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"Copyright \xC2\xA9 2010", "Copyright (C) 2010"},         // UTF-8
      {"Copyright \xA9 2010", "Copyright (C) 2010"},             // Latin-1
      {"Caf\xC3\xA9 \xC3\x85r \xC3\xB1", "Caf\x82 \x8Fr \xA4"},  // forms the code page has
      {"\xC3\x98ystein \xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC3\x80",
       "Oystein L\xA2"
       "dz A"},  // base letters
      {"\xC5\x92uvre \xC3\x9E", "OEuvre Th"},
      {"\x93Rag\x94 \x96 \x85", "\"Rag\" - ..."},  // Windows-1252 marks
      {"\xE2\x80\x9CRag\xE2\x80\x9D \xE2\x84\xA2 \xE6\x97\xA5", "\"Rag\" TM ?"},
      {"  a\tb\x1B[2Jc\r\n ", "a b [2Jc"},                   // controls as blanks
      {"\xC3\x28", "A("},                                    // not UTF-8: Latin-1
      {"\xCE\xAD \xCE\xBC \xE2\x84\xAB", "\xEE \xE6 \x8F"},  // έ as ε, μ as the micro sign, Å as Å
      {"e\xCC\x81 \xC4\xBF", "\x82 L\xFA"},                  // a letter and its mark as one; Ŀ as L·
  };
  for (const auto& [raw, cp437] : cases) EXPECT_EQ(song::cp437Text(raw, 64), cp437) << raw;
  EXPECT_EQ(song::cp437Text("\xC2\xA9 Mozart", 5), "(C) M");
  EXPECT_EQ(song::cp437Text("ab   cd", 4), "ab");
}

TEST(ToCp437, TakesUtf8ByTheOneRule) {
  EXPECT_EQ(song::toCp437("Caf\xC3\xA9"), std::optional<std::string>("Caf\x82"));
  // An overlong slash, a surrogate, a character cut short: no text.
  for (const char* bad : {"a\xC0\xAF", "\xED\xA0\x80", "x\xE2\x82"}) EXPECT_FALSE(song::toCp437(bad)) << bad;
}

}  // namespace
