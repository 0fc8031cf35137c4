// What the two chips cost per stereo output frame, rendered as the audio
// callback renders them (blocks of 512 from the sequencer): a busy song
// (all twelve voices, noise on four of them, both envelopes running) and
// silence, band-limited and, for comparison, point-sampled (the same
// chips, every edge on the next whole sample). Also printed:
// the alias level of a full-scale top tone and the render speed as a
// multiple of real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/cms/card.h"
#include "platform/cms/fixture.h"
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
  std::vector<uint8_t> b = cms_test::SongBytes(100, {});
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

// Nanoseconds per frame to render `seconds` of `song` (none: silence),
// the best of five tries.
double NsPerFrame(const std::vector<uint8_t>* song, platform::Synthesis synthesis, double seconds) {
  double best = 1e30;
  for (int attempt = 0; attempt < 5; ++attempt) {
    platform::CmsSequencer sequencer(kRate);
    platform::CmsCard card(kRate, synthesis);
    Discard sink;
    card.setSink(&sink);
    if (song) sequencer.play(platform::checkSong(*song).song, 0);
    const auto frames = static_cast<uint64_t>(seconds * kRate);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < frames; done += kBlock) sequencer.render(kBlock, card);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink.sum);
    best = std::min(best, ns / static_cast<double>(frames));
  }
  return best;
}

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

int main() {
  const auto song = BusySong();
  const double busy = NsPerFrame(&song, platform::Synthesis::BandLimited, 10);
  const double naive = NsPerFrame(&song, platform::Synthesis::PointSampled, 10);
  const double silent = NsPerFrame(nullptr, platform::Synthesis::BandLimited, 10);
  std::printf("both chips, %u Hz stereo, blocks of %u frames (best of 5 runs of 10 s of sound):\n", kRate, kBlock);
  std::printf("  busy song, band-limited:  %6.2f ns/frame  (%.0f x real time)\n", busy, 1e9 / (busy * kRate));
  std::printf("  busy song, point-sampled: %6.2f ns/frame  (band-limiting costs %.2f x)\n", naive, busy / naive);
  std::printf("  silence:                  %6.2f ns/frame\n", silent);
  PrintAliasLevels();
  return 0;
}
