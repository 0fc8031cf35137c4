// What the two chips cost per stereo output frame, rendered as the audio
// callback renders them (blocks of 512 from the sequencer), band-limited
// and, beside it in the same run, point-sampled (the same chips, every
// edge on the next whole sample), at both output rates:
// - the worst case: twelve voices in octave 7 (near its top, the most
//   edges, and near its bottom), tone and noise on every channel, both
//   noise generators of each chip at rate 0, both envelopes running on
//   their internal clocks; the voices a few steps of n apart, so that no
//   two share their edges;
// - a busy song: every voice moves to a new note and amplitude 100 times a
//   second;
// - the demo songs the build makes (found beside this program);
// - silence.
// Also printed: the worst alias level over every octave and a grid of
// tone numbers, and the render speed as a multiple of real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cms/card.h"
#include "platform/cms/fixture.h"
#include "platform/cms/render.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"

namespace {

using platform::Synthesis;

constexpr uint32_t kBlock = 512;
constexpr uint32_t kRates[] = {44100, 48000};

struct Discard final : platform::StereoSink {
  void take(const float* interleaved, uint32_t frames) override { sum += interleaved[0] + interleaved[2 * frames - 1]; }
  float sum = 0;
};

struct SongWriter {
  std::vector<uint8_t> bytes;
  explicit SongWriter(uint16_t tickRate) : bytes(cms_test::SongBytes(tickRate, {})) {}
  void put(uint8_t chip, uint8_t reg, uint8_t value) {
    bytes.push_back(static_cast<uint8_t>(chip * platform::kOpChip1Base + reg));
    bytes.push_back(value);
  }
  std::vector<uint8_t> end() {
    bytes.push_back(platform::kOpEnd);
    return bytes;
  }
};

// Written once, then held for ten minutes; voice k at n = lowest + 5k.
std::vector<uint8_t> WorstCase(uint8_t lowest) {
  SongWriter s(100);
  for (uint8_t chip = 0; chip < 2; ++chip) {
    for (uint8_t c = 0; c < 6; ++c) {
      s.put(chip, c, 0xFF);
      s.put(chip, static_cast<uint8_t>(0x08 + c), static_cast<uint8_t>(lowest + 5 * (6 * chip + c)));
    }
    for (uint8_t reg = 0x10; reg < 0x13; ++reg) s.put(chip, reg, 0x77);
    s.put(chip, 0x14, 0x3F);
    s.put(chip, 0x15, 0x3F);
    s.put(chip, 0x16, 0x00);
    s.put(chip, 0x18, 0x8A);  // repeating triangles
    s.put(chip, 0x19, 0x8B);
  }
  for (const uint8_t wait : {platform::kOpLongWait, uint8_t{0x60}, uint8_t{0xEA}}) s.bytes.push_back(wait);
  return s.end();
}

// 100 ticks a second; every tick moves all twelve voices to new notes and
// amplitudes. Noise (rates 0 and 1) on channels 0 and 3 of each chip, the
// envelopes on internal clocks as repeating triangles.
std::vector<uint8_t> BusySong() {
  SongWriter s(100);
  for (uint8_t chip = 0; chip < 2; ++chip) {
    const std::pair<uint8_t, uint8_t> setup[] = {{0x10, 0x43}, {0x11, 0x35}, {0x12, 0x24}, {0x14, 0x3F},
                                                 {0x15, 0x09}, {0x16, 0x10}, {0x18, 0x8A}, {0x19, 0x8B}};
    for (const auto& [reg, value] : setup) s.put(chip, reg, value);
  }
  for (uint32_t tick = 0; s.bytes.size() + 60 < platform::kSongBufferBytes; ++tick) {
    for (uint8_t chip = 0; chip < 2; ++chip)
      for (uint8_t c = 0; c < 6; ++c) {
        s.put(chip, static_cast<uint8_t>(0x08 + c), static_cast<uint8_t>(tick * 37 + c * 41));
        s.put(chip, c, static_cast<uint8_t>(0x88 + ((tick + c) & 0x77)));
      }
    s.bytes.push_back(platform::kOpShortWait);
  }
  return s.end();
}

struct Load {
  std::string name;
  std::vector<uint8_t> song;  // empty: silence
};

std::vector<Load> Loads(const char* argv0) {
  std::vector<Load> loads = {
      {"worst, n 200-255", WorstCase(200)}, {"worst, n 0-55", WorstCase(0)}, {"busy song", BusySong()}};
  const auto demo = std::filesystem::absolute(argv0).parent_path().parent_path() / "demo";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(demo, error))
    if (entry.path().extension() == ".CMS") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) std::printf("(no demo songs in %s: build the player first)\n", demo.c_str());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    loads.push_back({file.filename().string(), {std::istreambuf_iterator<char>(in), {}}});
  }
  loads.push_back({"silence", {}});
  return loads;
}

// Nanoseconds per frame to render `seconds` of `song` (played over and
// over), the best of five tries.
double NsPerFrame(const std::vector<uint8_t>& song, uint32_t rate, Synthesis synthesis, double seconds) {
  double best = 1e30;
  const auto check = platform::checkSong(song);
  for (int attempt = 0; attempt < 5; ++attempt) {
    platform::CmsSequencer sequencer(rate);
    platform::CmsCard card(rate, synthesis);
    Discard sink;
    card.setSink(&sink);
    if (!song.empty()) sequencer.play(check.song, 0);
    const auto frames = static_cast<uint64_t>(seconds * rate);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < frames; done += kBlock) sequencer.render(kBlock, card);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink.sum);
    best = std::min(best, ns / static_cast<double>(frames));
  }
  return best;
}

// The worst alias level in 20 Hz to 20 kHz of a full-scale tone over
// octaves 0-7 and n in steps of 16 and 255, with the note it is found at.
void PrintWorstAlias(uint32_t rate, Synthesis synthesis) {
  double worst = -1e9;
  int at[2] = {0, 0};
  for (uint8_t octave = 0; octave < 8; ++octave)
    for (int n = 0; n <= 256; n += 16) {
      const auto tone = static_cast<uint8_t>(std::min(n, 255));
      const double db = cms_test::AliasLevelDb(cms_test::RenderTone(rate, octave, tone, 65536, synthesis), rate,
                                               cms_test::ToneHz(octave, tone));
      if (db > worst) {
        worst = db;
        at[0] = octave;
        at[1] = tone;
      }
    }
  std::printf("  %s at %u Hz: worst alias %.1f dB (octave %d, n %d)\n",
              synthesis == Synthesis::BandLimited ? "band-limited " : "point-sampled", rate, worst, at[0], at[1]);
}

}  // namespace

int main(int, char** argv) {
  constexpr double kSeconds = 5;
  std::printf("both chips, stereo, blocks of %u frames, ns per frame (best of 5 runs of %.0f s of sound):\n", kBlock,
              kSeconds);
  std::printf("  %-20s %14s %14s %14s %14s\n", "", "44100 limited", "44100 point", "48000 limited", "48000 point");
  double worstBandLimited48 = 0;
  for (const Load& load : Loads(argv[0])) {
    std::printf("  %-20s", load.name.c_str());
    for (const uint32_t rate : kRates)
      for (const auto synthesis : {Synthesis::BandLimited, Synthesis::PointSampled}) {
        const double ns = NsPerFrame(load.song, rate, synthesis, kSeconds);
        if (rate == 48000 && synthesis == Synthesis::BandLimited) worstBandLimited48 = std::max(worstBandLimited48, ns);
        std::printf(" %14.2f", ns);
      }
    std::printf("\n");
  }
  std::printf("  slowest band-limited at 48000 Hz: %.0f x real time\n", 1e9 / (worstBandLimited48 * 48000));
  std::printf("alias level of a full-scale tone, octaves 0-7, n 0, 16, ..., 240, 255, in 20 Hz to 20 kHz:\n");
  for (const uint32_t rate : kRates)
    for (const auto synthesis : {Synthesis::BandLimited, Synthesis::PointSampled}) PrintWorstAlias(rate, synthesis);
  return 0;
}
