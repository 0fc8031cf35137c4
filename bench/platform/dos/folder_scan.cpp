// What the emulated DOS costs over a large music folder: a whole catalogue
// scan (find first and find next over 500 song files with long host names)
// and opening, reading and closing one song by its alias.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/machine.h"
#include "platform/memory_map.h"
#include "support/temp_tree.h"

namespace {

struct Folder {
  harness::TempTree tree;
  explicit Folder(int files) {
    for (int i = 0; i < files; ++i) tree.file("Song number " + std::to_string(i) + ".cms", std::string(4096, 'x'));
  }
};

platform::MachineConfig configFor(const Folder& f) {
  platform::MachineConfig c;
  c.dos.drives.push_back({'C', f.tree.root(), false, ""});
  return c;
}

platform::Regs request(platform::Machine& m, uint16_t ax, const char* name = nullptr, uint16_t bx = 0,
                       uint16_t cx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.ds = platform::kProgramSegment;
  r.dx = 0x0200;
  if (name != nullptr)
    m.memory().writeBlock(r.ds, r.dx, name, static_cast<uint32_t>(std::char_traits<char>::length(name) + 1));
  m.interrupt(0x21, r);
  return r;
}

void CatalogueScan(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  platform::Machine m(configFor(folder));
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (platform::Regs r = request(m, 0x4E00, "*.CMS"); !r.carry(); r = request(m, 0x4F00)) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.counters["names"] = found;
}
BENCHMARK(CatalogueScan)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void OpenReadClose(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  platform::Machine m(configFor(folder));
  for (auto _ : state) {
    const platform::Regs o = request(m, 0x3D00, "SONGNU~1.CMS");
    request(m, 0x3F00, nullptr, o.ax, 4096);
    request(m, 0x3E00, nullptr, o.ax);
  }
}
BENCHMARK(OpenReadClose)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
