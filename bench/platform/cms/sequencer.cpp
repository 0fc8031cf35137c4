// What the sequencer costs per second of audio for a busy song: 1000 ticks
// a second, every tick rewriting the tone and amplitude of all 12 voices,
// rendered in blocks of 512 samples as an audio callback would.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/cms/chip_bus.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"

namespace {

// Counts what reaches the chips, so nothing is optimised away.
class CountingBus final : public platform::ChipBus {
 public:
  void advance(uint32_t samples) override { samples_ += samples; }
  void write(uint8_t chip, uint8_t reg, uint8_t value) override { sum_ += chip + reg + value; }
  uint64_t samples_ = 0;
  uint64_t sum_ = 0;
};

std::vector<uint8_t> BusySong() {
  std::vector<uint8_t> bytes(platform::kSongHeaderBytes, 0);
  bytes[0] = 'C';
  bytes[1] = 'M';
  bytes[2] = 1;
  bytes[4] = 1000 & 0xFF;
  bytes[5] = 1000 >> 8;
  for (uint32_t tick = 0; bytes.size() + 50 < platform::kSongBufferBytes; ++tick) {
    for (uint8_t chip = 0; chip < 2; ++chip)
      for (uint8_t channel = 0; channel < 6; ++channel) {
        const auto base = static_cast<uint8_t>(chip * platform::kOpChip1Base);
        bytes.push_back(static_cast<uint8_t>(base + 0x08 + channel));  // tone
        bytes.push_back(static_cast<uint8_t>(tick * 7 + channel));
        bytes.push_back(static_cast<uint8_t>(base + channel));  // amplitude
        bytes.push_back(static_cast<uint8_t>(tick + channel));
      }
    bytes.push_back(platform::kOpShortWait);  // one tick
  }
  bytes.push_back(platform::kOpEnd);
  return bytes;
}

void BM_RenderOneSecondOfABusySong(benchmark::State& state) {
  const auto rate = static_cast<uint32_t>(state.range(0));
  const auto check = platform::checkSong(BusySong());
  platform::CmsSequencer sequencer(rate);
  sequencer.play(check.song, 0);
  CountingBus bus;
  constexpr uint32_t kBlock = 512;
  for (auto _ : state) {
    for (uint32_t done = 0; done < rate; done += kBlock) sequencer.render(std::min(kBlock, rate - done), bus);
    benchmark::DoNotOptimize(bus.sum_);
  }
  state.SetLabel("one iteration = 1 s of audio, 24,000 register writes");
  state.counters["writes/s"] = benchmark::Counter(24000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOneSecondOfABusySong)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

// The idle path: nothing plays, the chips are only moved on.
void BM_RenderOneSecondOfSilence(benchmark::State& state) {
  platform::CmsSequencer sequencer(48000);
  CountingBus bus;
  for (auto _ : state) {
    for (uint32_t done = 0; done < 48000; done += 512) sequencer.render(512, bus);
    benchmark::DoNotOptimize(bus.samples_);
  }
}
BENCHMARK(BM_RenderOneSecondOfSilence)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
