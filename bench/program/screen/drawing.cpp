// Cost of the screen toolkit's drawing on the emulated PC: one list picker
// call (a full page of 85 entries drawn, then a key), the list window
// painted, and the whole screen saved and restored; each on a VGA and on a
// CGA, where every access waits for a retrace.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/machine.h"
#include "program/screen/screen.h"

namespace {

platform::MachineConfig onAdapter(int64_t cga) {
  platform::MachineConfig c;
  c.adapter = cga ? platform::Adapter::Cga : platform::Adapter::VgaColour;
  return c;
}

void PickerPage(benchmark::State& state) {
  platform::Machine machine(onAdapter(state.range(0)));
  screen::Screen s(machine);
  int16_t present = 0;
  s.MouseReset(present);
  std::vector<std::string> list(101, "SONGNAME.CMS ");
  for (auto _ : state) {
    machine.keyboard().push(0x011B);  // Esc ends the call after the first drawing
    int16_t selected = 1, top = 1, code = 0, row = 6, col = 4;
    s.ListPicker(list, selected, top, 100, code, 0x4E, 0x64, 17, 5, 2, row, col);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(PickerPage)->ArgName("cga")->Arg(0)->Arg(1);

void PaintWindow(benchmark::State& state) {
  platform::Machine machine(onAdapter(state.range(0)));
  screen::Screen s(machine);
  for (auto _ : state) s.PaintRect(6, 2, 22, 77, 0x4E);
}
BENCHMARK(PaintWindow)->ArgName("cga")->Arg(0)->Arg(1);

void SaveRestoreScreen(benchmark::State& state) {
  platform::Machine machine(onAdapter(state.range(0)));
  screen::Screen s(machine);
  for (auto _ : state) {
    s.SaveRect(1, 1, 25, 80, 0x5000, 0);
    s.RestoreRect(1, 1, 25, 80, 0x5000, 0);
  }
}
BENCHMARK(SaveRestoreScreen)->ArgName("cga")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
