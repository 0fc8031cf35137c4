// Cost of the text browser on the emulated PC, in the help screen's window
// (23 rows of 80 columns): one PgDn through a 1 MB text file (the line
// steps, the window's moves and the redraw of the page), on a VGA and on a
// CGA; one End from the top of that file; and one PgDn through lines of
// 9 KB, whose pages carry the window past their top line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/memory_map.h"
#include "program/dos/toolkit.h"
#include "program/screen/screen.h"
#include "support/temp_tree.h"

namespace {

constexpr int16_t kHome = -71, kEnd = -79, kPgDn = -81;
constexpr uint16_t kBuffer = 0x2000;

// Numbered lines of 20 to 79 characters, CR LF, to about a megabyte.
std::string MegabyteOfText() {
  std::string text;
  char number[16];
  for (int n = 1; text.size() < (1u << 20); ++n) {
    std::snprintf(number, sizeof number, "%06d ", n);
    text += number + std::string(static_cast<size_t>(13 + n * 37 % 60), static_cast<char>('a' + n % 26)) + "\r\n";
  }
  return text;
}

struct Browse {
  harness::TempTree folder;
  platform::Machine machine;
  screen::Screen screen{machine};
  dos::DosToolkit toolkit{machine, platform::kProgramSegment};
  dos::TextFileBrowser browser{toolkit, screen};
  dos::BrowserRecord record{0x1E, 2, 1, 24, 80};

  static platform::MachineConfig Config(const harness::TempTree& folder, bool cga) {
    platform::MachineConfig c;
    c.adapter = cga ? platform::Adapter::Cga : platform::Adapter::VgaColour;
    c.dos.drives = {{'C', folder.root(), false, ""}};
    return c;
  }
  Browse(const std::string& text, bool cga) : machine(Config(WithFile(folder, text), cga)) {
    Call(0, dos::kBrowseStart);
  }
  static const harness::TempTree& WithFile(const harness::TempTree& folder, const std::string& text) {
    folder.file("T.TXT", text);
    return folder;
  }
  void Call(int16_t key, int16_t action) {
    browser.TextBrowser("T.TXT", key, action, record, kBuffer, 0);  // a poll that finds nothing returns
  }
  void Press(int16_t key) { Call(key, dos::kBrowseStep); }
  bool AtEnd() const { return record[dos::browser_word::kLineCounter + 1] < 0; }
};

void PgDnThroughAMegabyte(benchmark::State& state) {
  Browse b(MegabyteOfText(), state.range(0) != 0);
  int64_t pages = 0, passes = 0;
  for (auto _ : state) {
    b.Press(kPgDn);
    ++pages;
    if (b.AtEnd()) {
      state.PauseTiming();
      b.Press(kHome);
      ++passes;
      state.ResumeTiming();
    }
  }
  state.counters["keys"] = static_cast<double>(pages);
  state.counters["to the end"] = static_cast<double>(passes);
}
BENCHMARK(PgDnThroughAMegabyte)->ArgName("cga")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void EndOfAMegabyte(benchmark::State& state) {
  Browse b(MegabyteOfText(), false);
  for (auto _ : state) {
    state.PauseTiming();
    b.Press(kHome);
    state.ResumeTiming();
    b.Press(kEnd);
  }
}
BENCHMARK(EndOfAMegabyte)->Unit(benchmark::kMillisecond);

void PgDnThroughLongLines(benchmark::State& state) {
  std::string text;
  for (int n = 0; n < 200; ++n) text += std::string(9000, static_cast<char>('a' + n % 26)) + "\r\n";
  Browse b(text, false);
  for (auto _ : state) {
    b.Press(kPgDn);
    if (b.AtEnd()) {
      state.PauseTiming();
      b.Press(kHome);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(PgDnThroughLongLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
