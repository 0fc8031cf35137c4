// MIDI files written by others, imported as a user would: for each, the
// import's figures and whether the written song strikes every tonal
// note-on at its pitch (read back from its register writes). Usage:
//   bench_tools_song_real_midi FILE.mid...
// (bench/tools/song/real_midi.sh fetches a set of them from Debian's
// packages). Prints one line a file and the totals of the files whose
// notes fit in the voices; exits 1 when such a file misses a note.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/midi/import.h"
#include "tools/song/midi/note_starts.h"

int main(int argc, char** argv) {
  size_t files = 0, fitting = 0, notes = 0, started = 0, late = 0, missed = 0, refused = 0;
  std::printf("%-44s %6s %5s %5s %6s %6s %6s %5s %6s %8s\n", "file", "notes", "most", "cut", "again", "struck", "late",
              "miss", "rate", "ms");
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    song::ImportOptions options;
    options.fallbackTitle = name;
    ++files;
    const auto begin = std::chrono::steady_clock::now();
    const auto result = song::importMidi(file, options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (const auto* error = std::get_if<song::ImportError>(&result)) {
      ++refused;
      std::printf("%-44s refused: %s\n", name.c_str(), error->message.c_str());
      continue;
    }
    const auto& imported = std::get<song::Imported>(result);
    const midi_test::NoteStarts check = midi_test::CheckNoteStarts(file, imported);
    std::printf("%-44s %6zu %5d %5zu %6zu %6zu %6zu %5zu %6u %8.1f\n", name.c_str(), check.notes, imported.mostTogether,
                imported.cutShort, imported.restruck, check.started, check.late, check.missed.size(), imported.tickRate,
                ms);
    if (imported.cutShort > 0) continue;
    ++fitting;
    notes += check.notes;
    started += check.started;
    late += check.late;
    missed += check.missed.size();
    for (const auto& [tick, key] : check.missed)
      std::printf("  missed: key %d at tick %llu\n", key, static_cast<unsigned long long>(tick));
  }
  std::printf(
      "%zu files, %zu refused; %zu whose notes fit in the voices: %zu tonal note-ons, %zu struck at their tick, "
      "%zu a tick late, %zu missed\n",
      files, refused, fitting, notes, started, late, missed);
  return missed == 0 ? 0 : 1;
}
