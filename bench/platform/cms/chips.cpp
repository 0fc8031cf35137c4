// What the two chips cost per stereo output frame, rendered as the audio
// callback renders them (blocks of 512 from the sequencer): a busy song
// (all twelve voices, noise on four of them, both envelopes running) and
// silence, band-limited and, for comparison, point-sampled. Also printed:
// the alias level of a full-scale top tone and the render speed as a
// multiple of real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/cms/card.h"
#include "platform/cms/render.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 512;

struct Discard final : platform::StereoSink {
  void take(const float* interleaved, uint32_t frames) override { sum += interleaved[0] + interleaved[2 * frames - 1]; }
  float sum = 0;
};

// 100 ticks a second; every tick moves all twelve voices to new notes and
// amplitudes. Noise (rates 0 and 1) on channels 0 and 3 of each chip, the
// envelopes on internal clocks as repeating triangles.
std::vector<uint8_t> BusySong() {
  std::vector<uint8_t> b(platform::kSongHeaderBytes, 0);
  b[0] = 'C';
  b[1] = 'M';
  b[2] = 1;
  b[4] = 100;
  auto put = [&](uint8_t chip, uint8_t reg, uint8_t value) {
    b.push_back(static_cast<uint8_t>(chip * platform::kOpChip1Base + reg));
    b.push_back(value);
  };
  for (uint8_t chip = 0; chip < 2; ++chip) {
    put(chip, 0x10, 0x43);
    put(chip, 0x11, 0x35);
    put(chip, 0x12, 0x24);
    put(chip, 0x14, 0x3F);
    put(chip, 0x15, 0x09);
    put(chip, 0x16, 0x10);
    put(chip, 0x18, 0x8A);
    put(chip, 0x19, 0x8B);
  }
  for (uint32_t tick = 0; b.size() + 60 < platform::kSongBufferBytes; ++tick) {
    for (uint8_t chip = 0; chip < 2; ++chip)
      for (uint8_t c = 0; c < 6; ++c) {
        put(chip, static_cast<uint8_t>(0x08 + c), static_cast<uint8_t>(tick * 37 + c * 41));
        put(chip, c, static_cast<uint8_t>(0x88 + ((tick + c) & 0x77)));
      }
    b.push_back(platform::kOpShortWait);
  }
  b.push_back(platform::kOpEnd);
  return b;
}

void RenderBusy(benchmark::State& state, platform::Synthesis synthesis) {
  const auto check = platform::checkSong(BusySong());
  platform::CmsSequencer sequencer(kRate);
  platform::CmsCard card(kRate, synthesis);
  Discard sink;
  card.setSink(&sink);
  sequencer.play(check.song, 0);
  uint64_t frames = 0;
  for (auto _ : state) {
    sequencer.render(kBlock, card);
    frames += kBlock;
  }
  benchmark::DoNotOptimize(sink.sum);
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x realtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_BusySongBandLimited(benchmark::State& state) { RenderBusy(state, platform::Synthesis::BandLimited); }
void BM_BusySongPointSampled(benchmark::State& state) { RenderBusy(state, platform::Synthesis::PointSampled); }
BENCHMARK(BM_BusySongBandLimited);
BENCHMARK(BM_BusySongPointSampled);

void BM_Silence(benchmark::State& state) {
  platform::CmsSequencer sequencer(kRate);
  platform::CmsCard card(kRate);
  Discard sink;
  card.setSink(&sink);
  uint64_t frames = 0;
  for (auto _ : state) {
    sequencer.render(kBlock, card);
    frames += kBlock;
  }
  benchmark::DoNotOptimize(sink.sum);
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Silence);

void PrintAliasLevels() {
  const double f0 = platform::kCmsClockHz * 128.0 / (512.0 * 256);
  for (const uint32_t rate : {44100u, 48000u}) {
    double db[2];
    int i = 0;
    for (const auto synthesis : {platform::Synthesis::BandLimited, platform::Synthesis::PointSampled}) {
      cms_test::CardRig rig(rate, synthesis);
      rig.write({{0, 0x00, 0xFF}, {0, 0x08, 255}, {0, 0x10, 7}, {0, 0x14, 0x01}});
      rig.settle(rate / 2);
      rig.run(65536);
      db[i++] = cms_test::AliasLevelDb(rig.out.left, rate, f0);
    }
    std::printf("alias level of a full-scale %.0f Hz tone at %u Hz: band-limited %.1f dB, point-sampled %.1f dB\n", f0,
                rate, db[0], db[1]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PrintAliasLevels();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
