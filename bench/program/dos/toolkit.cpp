// What the DOS toolkit's routines cost over the machine's DOS: loading a
// song that fills the song buffer (FileLoadFar, two 32 KB pieces) and
// reading a 50-song album line by line (FileAtEnd and FileReadLine per line).
#include <benchmark/benchmark.h>

#include <string>

#include "program/dos/toolkit.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "support/temp_tree.h"

namespace {

struct Folder {
  harness::TempTree tree;
  Folder() {
    tree.file("BIG.CMS", "CM" + std::string(65532, 'x'));
    std::string album;
    for (int i = 0; i < 50; ++i) album += "SONG" + std::to_string(i) + ".CMS\r\n";
    tree.file("ROCK.ALB", album);
  }
  platform::MachineConfig config() const {
    platform::MachineConfig c;
    c.dos.drives = {{'C', tree.root(), false, ""}};
    return c;
  }
};

void BM_FileLoadFarSongBuffer(benchmark::State& state) {
  Folder folder;
  platform::Machine machine(folder.config());
  dos::DosToolkit toolkit(machine, platform::kProgramSegment);
  for (auto _ : state) {
    toolkit.FileLoadFar("BIG.CMS      ", 0x2000, 0, 2, 32767);
    if (toolkit.LastDosFailed() != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65534);
}
BENCHMARK(BM_FileLoadFarSongBuffer);

void BM_ReadAlbum50Lines(benchmark::State& state) {
  Folder folder;
  platform::Machine machine(folder.config());
  dos::DosToolkit toolkit(machine, platform::kProgramSegment);
  std::string buffer(128, ' ');
  for (auto _ : state) {
    int16_t handle = 0;
    toolkit.FileOpenRead("ROCK.ALB", handle);
    int lines = 0;
    while (toolkit.FileAtEnd(handle) == 0) {
      benchmark::DoNotOptimize(toolkit.FileReadLine(handle, buffer));
      ++lines;
    }
    toolkit.FileClose(handle);
    if (lines != 50) state.SkipWithError("wrong line count");
  }
}
BENCHMARK(BM_ReadAlbum50Lines);

}  // namespace

BENCHMARK_MAIN();
