/*
 * Checks the wording given for bytes that are no song input, first when neither format is
 * recognised and the file's name picks the one to mention, then when a MIDI header has begun but
 * the importer must refuse it.
 */
#include "song/file_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/midi/import.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(FileKind, AFileOfNeitherKindIsNamedByWhatItsNameSays) {
  struct Case {
    Bytes bytes;
    const char* name;
    const char* problem;
  };
  // The dot in song.d/x belongs to the folder, so that name points to no format and both are
  // mentioned.
  const Case cases[] = {
      {{}, "x.vgm", "not a VGM log: the file is empty"},
      {Bytes(512, 0), "X.VGZ", "not a VGM log: its 512 bytes are all zero"},
      {Bytes(1, 0), "x.mid", "not a Standard MIDI File: its 1 byte is all zero"},
      {BytesOf("RIFF\0\0\0\0WAVE"), "x.kar", "not a Standard MIDI File (no MThd header)"},
      {BytesOf("RIFF"), "song.d/x", "neither a Standard MIDI File nor a VGM log (no MThd header, no"},
      {{}, "x", "neither a Standard MIDI File nor a VGM log: the file is empty"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(song::startsAsMidi(c.bytes)) << c.name;
    // Searching backwards from position 0 can match only there, so this is a prefix test.
    EXPECT_EQ(song::neitherKindProblem(c.bytes, c.name).rfind(c.problem, 0), 0u)
        << song::neitherKindProblem(c.bytes, c.name);
  }
  // A cut signature still counts as MIDI.
  EXPECT_TRUE(song::startsAsMidi(BytesOf("MTh")));
}

TEST(FileKind, AMidiHeaderCutShortSaysWhere) {
  // Explicit lengths keep the zero bytes, at which a plain literal would end. A length field of
  // 10h asks for 8 + 16 = 24 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"MTh", "the MThd header is cut short at offset 3 (3h), the end of the file (it takes 14 bytes)"},
      {std::string("MThd\0\0\0\6\0", 9), "cut short at offset 9 (9h)"},
      {std::string("MThd\0\0\0\x10\0\1\0\1\0\x60", 14),
       "cut short at offset 14 (Eh), the end of the file (it takes 24"},
      {std::string("MThd\0\0\0\4\0\1\0\1\0\x60", 14), "the MThd header's length is 4, not 6"},
  };
  for (const auto& [bytes, problem] : cases) {
    const auto result = song::importMidi(BytesOf(bytes), {});
    ASSERT_TRUE(std::holds_alternative<song::ImportError>(result)) << problem;
    EXPECT_NE(std::get<song::ImportError>(result).message.find(problem), std::string::npos)
        << std::get<song::ImportError>(result).message;
  }
}

}  // namespace
