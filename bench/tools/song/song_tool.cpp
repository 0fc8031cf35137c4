// The song tool's work on a large input: a note list of the demo's kind,
// a MIDI file of 14,000 notes (the most a song can hold at 100 ticks a
// second is about that), and the check of a song that fills the buffer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "song/midi_import.h"
#include "song/note_list.h"
#include "song/song_check.h"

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

// A type 0 file: `notes` notes of 10 ms each, four voices of a rising run.
std::vector<uint8_t> midiRun(int notes) {
  std::vector<uint8_t> track;
  auto event = [&](uint8_t delta, std::initializer_list<uint8_t> bytes) {
    track.push_back(delta);
    for (uint8_t b : bytes) track.push_back(b);
  };
  for (int n = 0; n < notes; ++n) {
    const auto key = static_cast<uint8_t>(40 + n % 48);
    event(0, {0x90, key, 100});
    event(1, {0x80, key, 0});
  }
  event(0, {0xFF, 0x2F, 0});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 50, 'M', 'T', 'r', 'k'};
  const auto length = static_cast<uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(length >> shift));
  for (uint8_t b : track) file.push_back(b);
  return file;
}

void BM_ImportMidi(benchmark::State& state) {
  const auto file = midiRun(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(song::importMidi(file, {}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportMidi)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);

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
