// The song tool's work on a large input: a note list of the demo's kind,
// a MIDI file of 14,000 notes (the most a song can hold at 100 ticks a
// second is about that), MIDI files of 1 and 16 MB and of 65,535 tracks
// (time and peak memory), and the check of a song that fills the buffer.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "song/midi/import.h"
#include "song/format/note_list.h"
#include "song/format/check.h"
#include "tools/song/midi/midi_bytes.h"

namespace {

std::string demoNotes() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../../../data/demo/FRERE.notes", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_CompileDemoSong(benchmark::State& state) {
  const std::string notes = demoNotes();
  for (auto _ : state) benchmark::DoNotOptimize(song::compileSong(notes));
}
BENCHMARK(BM_CompileDemoSong)->Unit(benchmark::kMicrosecond);

// A type 0 file: `notes` notes of 10 ms each, a rising run.
std::vector<uint8_t> midiRun(int notes) {
  std::vector<uint8_t> track;
  for (int n = 0; n < notes; ++n) {
    const auto key = static_cast<uint8_t>(40 + n % 48);
    track.insert(track.end(), {0x00, 0x90, key, 100, 0x01, 0x80, key, 0x00});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return midi_test::FileOfTracks({track});
}

void BM_ImportMidi(benchmark::State& state) {
  const auto file = midiRun(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(song::importMidi(file, {}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportMidi)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);

// Resident memory of this process in MB, now and at its peak since the
// last reset (which sets the peak to what is resident now).
double statusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
  return 0;
}
void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Big files, with the peak memory of the import (the file itself
// included) beside the time: `start_MB` is resident before the import,
// `peak_MB` the most resident during it.
void importBig(benchmark::State& state, const std::vector<uint8_t>& file) {
  resetPeak();
  const double start = statusMegabytes("VmRSS:");
  bool refused = false;
  for (auto _ : state) {
    const auto result = song::importMidi(file, {});
    refused = std::holds_alternative<song::ImportError>(result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
  state.counters["start_MB"] = start;
  state.counters["peak_MB"] = statusMegabytes("VmHWM:");
  state.counters["refused"] = refused;
}

// Notes 10 ms apart filling `kilobytes` (8 bytes a note): too many and too
// close for a song, refused before they are arranged, or, beyond the notes
// a song could ever start, while the file is read.
void BM_ImportMidiKilobytesOfNotes(benchmark::State& state) {
  const auto file = midiRun(static_cast<int>(state.range(0) << 10) / 8);
  importBig(state, file);
}
BENCHMARK(BM_ImportMidiKilobytesOfNotes)->Arg(512)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(3);

// 16 MB of pitch bends (3 bytes each, running status) around 1,000 notes:
// the whole file is read.
void BM_ImportMidiSixteenMegabytesOfBends(benchmark::State& state) {
  std::vector<uint8_t> track;
  for (int n = 0; n < 1000; ++n) {
    const auto key = static_cast<uint8_t>(40 + n % 48);
    track.insert(track.end(), {0x00, 0x90, key, 100, 0x00, 0xE0, 0x00, 0x40});
    for (int b = 0; b < ((16 << 20) - 20000) / 3 / 1000; ++b)
      track.insert(track.end(), {0x00, static_cast<uint8_t>(b & 0x7F), 0x40});
    track.insert(track.end(), {0x0A, 0x80, key, 0x00});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  const auto file = midi_test::FileOfTracks({track});
  track = {};
  importBig(state, file);
}
BENCHMARK(BM_ImportMidiSixteenMegabytesOfBends)->Unit(benchmark::kMillisecond)->Iterations(3);

// 16 MB of a performance: eight channels of held chords under the pedal,
// each note swelling by expression and bent ten times a pulse while it
// sounds, too large for one song unthinned, so every thinning and rate is
// tried.
void BM_ImportMidiSixteenMegabytesPerformed(benchmark::State& state) {
  std::vector<uint8_t> track = {0x00, 0xB0, 64, 127};
  uint8_t value = 0;
  for (int n = 0; track.size() < (16u << 20) - 64; ++n) {
    const auto channel = static_cast<uint8_t>(n % 8), key = static_cast<uint8_t>(36 + n % 48);
    track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | channel), key, 100});
    for (int k = 0; k < 400; ++k) {
      value = static_cast<uint8_t>((value + 7) & 0x7F);
      track.insert(track.end(), {static_cast<uint8_t>(k % 10 == 0), static_cast<uint8_t>(0xB0 | channel), 11, value,
                                 0x00, static_cast<uint8_t>(0xE0 | channel), 0, value});
    }
    track.insert(track.end(), {0x00, static_cast<uint8_t>(0x80 | channel), key, 0});
    if (n % 64 == 63) track.insert(track.end(), {0x00, 0xB0, 64, 0, 0x00, 0xB0, 64, 127});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  const auto file = midi_test::FileOfTracks({track});
  track = {};
  importBig(state, file);
}
BENCHMARK(BM_ImportMidiSixteenMegabytesPerformed)->Unit(benchmark::kMillisecond)->Iterations(1);

// 65,535 tracks of one note each, a pulse apart.
void BM_ImportMidiManyTracks(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> tracks;
  for (uint32_t t = 0; t < 65535; ++t) {
    std::vector<uint8_t> track;
    midi_test::AppendNumber(track, t);
    const auto key = static_cast<uint8_t>(40 + t % 48);
    track.insert(track.end(), {0x90, key, 100, 0x01, 0x80, key, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    tracks.push_back(track);
  }
  const auto file = midi_test::FileOfTracks(tracks);
  tracks = {};
  importBig(state, file);
}
BENCHMARK(BM_ImportMidiManyTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckFullSong(benchmark::State& state) {
  std::vector<uint8_t> song(65534, 0);
  song[0] = 'C';
  song[1] = 'M';
  song[2] = 1;
  song[4] = 100;
  for (size_t i = 128; i + 2 < song.size(); i += 2) song[i] = 0x1C, song[i + 1] = 1;
  song[65532] = 0x40;
  song[65533] = 0xFF;
  for (auto _ : state) benchmark::DoNotOptimize(song::judgeSong(song, song.size()));
}
BENCHMARK(BM_CheckFullSong)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
