// How long the player takes to read a full catalogue (500 entries) and to
// load and start a song that fills the song buffer.
#include <benchmark/benchmark.h>

#include "program/dos/toolkit.h"
#include "platform/memory_map.h"
#include "program/player/player.h"
#include "program/screen/screen.h"
#include "support/harness.h"
#include "support/temp_tree.h"

namespace {

// Both benchmarks write their input files through Folder, mount its directory as drive C on a
// harness machine, and build Program on that machine. Files, machine and player are set up once,
// before the timed loop, so each iteration repeats only the scan or the song start.
class Folder {
 public:
  void write(const std::string& name, const std::string& bytes) const { tree_.file(name, bytes); }
  platform::MachineConfig config() const {
    platform::MachineConfig c;
    platform::DriveMount drive;
    drive.letter = 'C';
    drive.hostPath = tree_.root();
    c.dos.drives = {drive};
    return c;
  }

 private:
  harness::TempTree tree_;
};

struct Program {
  explicit Program(platform::Machine& m)
      : screen(m), dos(m, platform::kProgramSegment), player(m, screen, dos, platform::kProgramSegment) {
    player.CreateArrays();
    player.FindDriver();
  }
  // The player's constructor takes screen and dos, and members are initialised in declaration
  // order, so both must stay declared before it.
  screen::Screen screen;
  dos::DosToolkit dos;
  player::Player player;
};

void BM_ScanCatalogue500(benchmark::State& state) {
  Folder folder;
  for (int i = 0; i < 400; ++i) folder.write("S" + std::to_string(i) + ".CMS", "x");
  // With the 400 songs this makes 550 files, more than the 500 entries of a full catalogue.
  for (int i = 0; i < 150; ++i) folder.write("A" + std::to_string(i) + ".ALB", "x");
  harness::Harness h(folder.config());
  Program p(h.machine());
  for (auto _ : state) {
    p.player.ScanCatalogue();
    benchmark::DoNotOptimize(p.player.SongCount);
  }
}
BENCHMARK(BM_ScanCatalogue500)->Unit(benchmark::kMicrosecond);

void BM_PlaySongFile64K(benchmark::State& state) {
  Folder folder;
  std::string song(128, '\0');
  song[0] = 'C';
  song[1] = 'M';
  song[2] = 1;
  song[4] = 100;
  while (song.size() + 3 < 65534) song += std::string("\x80\x00\x00", 3);
  // The loop stops at 65,531 bytes (128 + 3 * 21,801), so this end byte brings the song to 65,532,
  // within the 65,534 limit.
  song += '\xFF';
  folder.write("BIG.CMS", song);
  harness::Harness h(folder.config());
  Program p(h.machine());
  for (auto _ : state) p.player.PlaySongFile("BIG.CMS      ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(song.size()));
}
BENCHMARK(BM_PlaySongFile64K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
