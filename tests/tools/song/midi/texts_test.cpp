/*
 * Runs song::importMidi on one small made file for each row of a table, and checks the title and
 * composer that reach the song's header and the source the summary gives for them. A row's text
 * events get one note added, are built into a file and imported, and the result is held against
 * the row's expectations. A new rule for texts therefore needs a new row, not new test code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/midi/import.h"
#include "tools/song/midi/midi_bytes.h"

namespace {

using midi_test::Ev;
using midi_test::Text;

constexpr int kName = 0x03, kCopyright = 0x02, kText = 0x01, kLyric = 0x05;

// A made file's texts, what the song's header gets, and where the summary
// says each came from.
struct Case {
  // Also becomes the name of the row's test, so it must be unique in the table and hold just
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  std::vector<Ev> texts;
  std::string title, composer, from;
};

// Fields are 32 bytes wide: field 1, the title, is bytes 32 to 63, and field 2, the composer,
// bytes 64 to 95. The song passed in must reach the end of the field. Padding spaces are cut from
// the end, so a field of nothing but spaces reads as an empty string.
std::string HeaderText(const std::vector<uint8_t>& song, size_t field) {
  std::string t(song.begin() + static_cast<std::ptrdiff_t>(32 * field),
                song.begin() + static_cast<std::ptrdiff_t>(32 * field + 32));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

class MidiTexts : public ::testing::TestWithParam<Case> {};

TEST_P(MidiTexts, TitleAndComposerFollowTheRules) {
  const Case& c = GetParam();
  std::vector<Ev> events = c.texts;
  // The importer refuses a file without notes, so each row gets one.
  events.push_back(midi_test::On(0, 60));
  events.push_back(midi_test::Off(10, 60));
  song::ImportOptions options;
  // A row that expects "rag" as its title says that none of the file's texts was taken for one.
  options.fallbackTitle = "rag";
  const auto result = song::importMidi(midi_test::MidiFile(events), options);
  ASSERT_TRUE(std::holds_alternative<song::Imported>(result));
  const auto& imported = std::get<song::Imported>(result);
  EXPECT_EQ(HeaderText(imported.song, 1), c.title);
  EXPECT_EQ(HeaderText(imported.song, 2), c.composer);
  // A substring search in the first summary line, so a row need give just the telling part of the
  // wording.
  EXPECT_NE(imported.summary.at(0).find(c.from), std::string::npos) << imported.summary[0];
}

// Neighbouring rows often differ in the one detail that decides: (1685-1750) spans 65 years and
// marks a person, while (1801-1802) spans one and marks a work.
const Case kCases[] = {
    {"composer_text_wins_over_the_notice",
     {Text(kCopyright, "(C) 1997 Some Sequencer"), Text(kText, "Music by J. S. Bach")},
     "rag",
     "J. S. Bach",
     "composer \"J. S. Bach\" (a text event)"},
    {"a_title_by_its_composer",
     {Text(kName, "Invention 1 by J. S. Bach"), Text(kCopyright, "Copyright (c) 2001 Someone")},
     "Invention 1 by J. S. Bach",
     "J. S. Bach",
     "(a text event)"},
    {"a_name_with_life_dates",
     {Text(kCopyright, "(C) 1997 Some Sequencer"), Text(kText, "J. S. Bach (1685-1750)")},
     "rag",
     "J. S. Bach",
     "(a text event)"},
    {"dates_of_a_work_name_nobody", {Text(kText, "Sonata (1801-1802)")}, "rag", "", "the file names none"},
    {"sequenced_by_names_no_composer",
     {Text(kText, "Sequenced by Someone"), Text(kText, "Copyright 1997 by Someone")},
     "rag",
     "",
     "the file names none"},
    {"year_only_notice", {Text(kCopyright, "(C) 2018")}, "rag", "", "no composer"},
    {"year_and_rights_only", {Text(kCopyright, "Copyright \xC2\xA9 1999-2004, All Rights Reserved")}, "rag", "", ""},
    {"converter_stamp", {Text(kCopyright, "QMUS2MID (C) S.Bacquet")}, "rag", "", "no composer"},
    {"template_placeholder", {Text(kCopyright, "(c) xxxx Copyright Holder")}, "rag", "", "no composer"},
    {"sequencer_template_text", {Text(kCopyright, "Rhapsody4 file copyright message - ")}, "rag", "", "no composer"},
    {"a_real_notice_still_counts",
     {Text(kCopyright, "(C) 2018 Jane Roe")},
     "rag",
     "(C) 2018 Jane Roe",
     "(the copyright notice)"},
    {"karaoke_markup",
     {Text(kText, "@KMIDI KARAOKE FILE"), Text(kName, "Words", 1), Text(kText, "@LENGL", 1),
      Text(kText, "@TBy The Sea", 1), Text(kText, "\\By ", 1, 1), Text(kText, "/the ", 1, 2)},
     "rag",
     "",
     "the file names no sequence"},
    {"karaoke_track_keeps_the_notice",
     {Text(kText, "@KMIDI KARAOKE FILE"), Text(kCopyright, "(C) 1990 Jane Roe"), Text(kText, "by me", 0, 1)},
     "rag",
     "(C) 1990 Jane Roe",
     "(the copyright notice)"},
    {"lyric_events", {Text(kLyric, "Composed by nobody")}, "rag", "", "the file names none"},
    {"second_track_name_as_title",
     {Text(kName, "Tempo Track"), Text(kName, "Maple Leaf Rag", 1)},
     "Maple Leaf Rag",
     "",
     "(the second track's name)"},
    {"second_track_unnamed_first", {Text(kName, "Maple Leaf Rag", 1)}, "Maple Leaf Rag", "", ""},
    {"second_track_a_part", {Text(kName, "Conductor"), Text(kName, "Piano 1", 1)}, "rag", "", "is a placeholder"},
    {"first_track_named_wins", {Text(kName, "Sonata"), Text(kName, "Allegro", 1)}, "Sonata", "", "(the sequence name)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MidiTexts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
