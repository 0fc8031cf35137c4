// What the limiter adds to a render of each demo song (once through, as
// --render plays it: blocks of 512 frames from the sequencer through the
// card and the limiter) at 48000 Hz: the render's time with the chips
// alone, with the limiter passing quiet blocks through, and with it
// working out the gain for every frame. Also each demo song at three times
// its level, where the limiter acts on most peaks. The best of five runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cms/card.h"
#include "platform/cms/limiter.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 512;

struct Discard final : platform::StereoSink {
  void take(const float* interleaved, uint32_t frames) override { sum += interleaved[0] + interleaved[2 * frames - 1]; }
  float sum = 0;
};

enum class Limiter { kNone, kPassing, kWorking };

// Milliseconds to render the song once at `level`, and the seconds of
// sound it makes.
struct Render {
  double ms = 1e30;
  double seconds = 0;
};

Render Time(const platform::Song& song, double level, Limiter limiter) {
  Render best;
  for (int attempt = 0; attempt < 5; ++attempt) {
    platform::CmsSequencer sequencer(kRate);
    platform::CmsCard card(kRate);
    card.setLevel(level);
    platform::PeakLimiter peaks(kRate, limiter == Limiter::kPassing);
    Discard sink;
    peaks.setSink(&sink);
    card.setSink(limiter == Limiter::kNone ? static_cast<platform::StereoSink*>(&sink) : &peaks);
    sequencer.play(song, 1);
    uint64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; sequencer.playing(); frames += kBlock) sequencer.render(kBlock, card);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink.sum);
    best.ms = std::min(best.ms, ms);
    best.seconds = static_cast<double>(frames) / kRate;
  }
  return best;
}

}  // namespace

int main(int, char** argv) {
  const auto demo = std::filesystem::absolute(argv[0]).parent_path().parent_path() / "demo";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(demo, error))
    if (entry.path().extension() == ".CMS") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::printf("no demo songs in %s: build the player first\n", demo.c_str());
    return 1;
  }
  std::printf(
      "a render at %u Hz, ms (best of 5): chips alone, with the limiter passing quiet blocks through,\n"
      "with it working out every frame; the limiter's share of the render in each case\n",
      kRate);
  std::printf("  %-22s %8s %8s %8s %8s %10s %10s\n", "", "sound s", "chips", "passing", "working", "share pass",
              "share work");
  for (const double level : {1.0, 3.0})
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      const auto check = platform::checkSong(bytes);
      const Render chips = Time(check.song, level, Limiter::kNone);
      const Render passing = Time(check.song, level, Limiter::kPassing);
      const Render working = Time(check.song, level, Limiter::kWorking);
      const std::string name = file.filename().string() + (level == 1.0 ? "" : " x3");
      std::printf("  %-22s %8.1f %8.1f %8.1f %8.1f %9.0f%% %9.0f%%\n", name.c_str(), chips.seconds, chips.ms,
                  passing.ms, working.ms, 100 * (passing.ms - chips.ms) / passing.ms,
                  100 * (working.ms - chips.ms) / working.ms);
    }
  return 0;
}
