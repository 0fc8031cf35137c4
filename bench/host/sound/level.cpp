// The level of what the player plays at volume 100: each demo song (or the
// songs named) rendered as --render does, its peak and RMS after the
// limiter, the peak the mix would have had without it, and how much of the
// song the limiter touched.
//   bench_host_sound_level [path of marrowtune [SONG.CMS...]]
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "host/pty.h"
#include "platform/cms/card.h"
#include "platform/cms/limiter.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"
#include "song/format/check.h"

namespace {

constexpr uint32_t kRate = 48000;

// Keeps both what it is given and passes it on.
struct Tee final : platform::StereoSink {
  void take(const float* interleaved, uint32_t frames) override {
    kept.insert(kept.end(), interleaved, interleaved + 2 * frames);
    if (next) next->take(interleaved, frames);
  }
  std::vector<float> kept;
  platform::StereoSink* next = nullptr;
};

double db(double x) { return 20 * std::log10(std::max(x, 1e-12)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  std::vector<std::string> songs(argv + std::min(argc, 2), argv + argc);
  if (songs.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(hostbench::demoFolder(binary)))
      if (entry.path().extension() == ".CMS") songs.push_back(entry.path().string());
    std::sort(songs.begin(), songs.end());
  }
  std::cout << std::fixed << std::setprecision(2)
            << "level at volume 100, 48 kHz (target: peaks between -6 and -1 dBFS; the limiter holds -1 dBFS):\n"
            << "  song                 peak dBFS   RMS dBFS   unlimited peak   limited frames\n";
  for (const std::string& path : songs) {
    const song::JudgedFile judged = song::judgeFile(path);
    if (judged.unreadable || !judged.verdict.valid) {
      std::cout << "  " << path << ": refused ("
                << (judged.unreadable ? *judged.unreadable : song::refusalReason(judged.verdict, path)) << ")\n";
      continue;
    }
    platform::CmsSequencer sequencer(kRate);
    platform::CmsCard card(kRate);
    platform::PeakLimiter limiter(kRate);
    Tee raw, out;
    card.setSink(&raw);
    raw.next = &limiter;
    limiter.setSink(&out);
    sequencer.play(judged.verdict.song, 1);
    do sequencer.render(4096, card);
    while (sequencer.playing() || !(card.settled() && limiter.settled()));

    double peak = 0, rawPeak = 0, sum = 0;
    size_t touched = 0;
    const size_t delay = 2 * limiter.delay();
    for (size_t i = 0; i < out.kept.size(); ++i) {
      peak = std::max(peak, static_cast<double>(std::abs(out.kept[i])));
      sum += static_cast<double>(out.kept[i]) * out.kept[i];
      if (i >= delay && out.kept[i] != raw.kept[i - delay]) ++touched;
    }
    for (float x : raw.kept) rawPeak = std::max(rawPeak, static_cast<double>(std::abs(x)));
    const double rms = std::sqrt(sum / static_cast<double>(out.kept.size()));
    std::cout << "  " << std::left << std::setw(20) << std::filesystem::path(path).filename().string() << std::right
              << std::setw(10) << db(peak) << std::setw(11) << db(rms) << std::setw(17) << db(rawPeak) << std::setw(14)
              << 100.0 * static_cast<double>(touched) / static_cast<double>(out.kept.size()) << " %\n";
  }
  return 0;
}
