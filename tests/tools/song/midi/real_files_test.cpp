// MIDI files written by others (this folder, with their
// licence): imported, every tonal note-on is struck at its pitch, and the
// texts come from where the file keeps them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "song/midi/import.h"
#include "tools/song/midi/note_starts.h"

namespace {

TEST(RealMidiFiles, EveryNoteIsStruckAtItsPitch) {
  const std::pair<const char*, const char*> files[] = {{"ClairDeLaLune.mid", "Clair De La Lune"},
                                                       {"FrereJacques.mid", "Frere Jacques"}};
  for (const auto& [name, title] : files) {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / name, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty()) << name;
    const auto result = song::importMidi(file, {});
    ASSERT_TRUE(std::holds_alternative<song::Imported>(result)) << name;
    const auto& imported = std::get<song::Imported>(result);
    EXPECT_EQ(imported.cutShort, 0u) << name;
    EXPECT_GT(imported.restruck, 50u) << name;  // both repeat notes often
    const auto starts = midi_test::CheckNoteStarts(file, imported);
    EXPECT_GT(starts.notes, 200u) << name;
    EXPECT_EQ(starts.started, starts.notes) << name;
    EXPECT_EQ(std::string(imported.song.begin() + 32, imported.song.begin() + 32 + std::string(title).size()), title);
  }
}

}  // namespace
