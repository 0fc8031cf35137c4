// Cost of turning a screen into terminal bytes: a full repaint, a frame
// with one changed row (the list's highlight moving), and no change.
#include <benchmark/benchmark.h>

#include "host/terminal/key_decoder.h"
#include "host/terminal/screen_renderer.h"

namespace {

// The render benchmarks each keep one ScreenRenderer across iterations and feed it these 80 x 25
// frames, so the timed work depends on what was drawn before. DecodeKeys times the other
// direction, terminal input. The row must be 0 to 24 to stay inside the cells.
host::Frame playerLikeFrame(int highlightRow) {
  host::Frame f;
  f.cells.assign(80 * 25, host::Cell{' ', 0x17});
  for (int c = 0; c < 80; ++c) f.cells[c] = {static_cast<uint8_t>('A' + c % 26), 0x71};
  for (int r = 5; r < 22; ++r)
    for (int c = 1; c < 77; ++c) f.cells[r * 80 + c] = {static_cast<uint8_t>('a' + (r + c) % 26), 0x4E};
  // Recolours 13 cells and keeps their letters: row 5 gives cells 403 to 415.
  for (int c = 3; c < 16; ++c) f.cells[highlightRow * 80 + c].attribute = 0x64;
  f.cursor.startLine = 0x20;
  return f;
}

void FullRepaint(benchmark::State& state) {
  const host::Frame f = playerLikeFrame(5);
  host::ScreenRenderer r({80, 25, 256});
  size_t bytes = 0;
  for (auto _ : state) {
    // Without this, passes after the first would render an unchanged frame, as NothingChanged
    // does.
    r.invalidate();
    bytes = r.render(f).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FullRepaint);

void HighlightMoves(benchmark::State& state) {
  const host::Frame a = playerLikeFrame(5), b = playerLikeFrame(6);
  host::ScreenRenderer r({80, 25, 256});
  // Drawn untimed, so the first pass, which renders b, is already a move.
  r.render(a);
  bool flip = false;
  size_t bytes = 0;
  for (auto _ : state) {
    // Successive frames differ in 26 cells, 13 on each of rows 5 and 6.
    bytes = r.render(flip ? a : b).size();
    flip = !flip;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(HighlightMoves);

void NothingChanged(benchmark::State& state) {
  const host::Frame f = playerLikeFrame(5);
  host::ScreenRenderer r({80, 25, 256});
  r.render(f);
  for (auto _ : state) benchmark::DoNotOptimize(r.render(f));
}
BENCHMARK(NothingChanged);

void DecodeKeys(benchmark::State& state) {
  // Every sequence here is complete, including the final two-byte UTF-8 character, so no partial
  // input carries into the next feed.
  const std::string bytes = "\x1b[A\x1b[B\x1b[1;5C\x1bOPabc\x1b[<0;3;25M\x1b[<0;3;25m\xc3\xa9";
  host::KeyDecoder d;
  uint64_t t = 0;
  for (auto _ : state) benchmark::DoNotOptimize(d.feed(bytes, t += 100));
}
BENCHMARK(DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
