// The sound chips rendering a fuzzed song for a bounded time: the song
// (checked as the driver checks it) plays through the sequencer into the
// card at a fuzzed output rate, synthesis and volume; without a song that
// passes, the bytes go to the chips as register writes between fuzzed
// spans. Every sample that leaves the limiter after the card is a number
// within -1 dBFS, and the card runs on for exactly the samples asked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/cms/card.h"
#include "platform/cms/limiter.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"
#include "fuzz/require.h"

namespace {

using namespace platform;

class CheckingSink final : public StereoSink {
 public:
  void take(const float* interleaved, uint32_t frames) override {
    for (uint32_t i = 0; i < 2 * frames; ++i)
      Require(std::isfinite(interleaved[i]) && std::fabs(interleaved[i]) <= PeakLimiter::kCeiling);
    taken += frames;
  }
  uint64_t taken = 0;
};

constexpr uint32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000};
constexpr uint64_t kMaxSamples = 1u << 14;

// A card of each rate and synthesis as it is made, made once: building
// the band-limited kernel took half of each input's time. Each input
// plays on a copy, the same card as a new one.
class MadeCards {
 public:
  const CmsCard& of(uint32_t rate, Synthesis synthesis) {
    return cards_.try_emplace({rate, synthesis}, rate, synthesis).first->second;
  }

 private:
  std::map<std::pair<uint32_t, Synthesis>, CmsCard> cards_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint32_t rate = in.PickValueInArray(kRates);
  const Synthesis synthesis = in.ConsumeBool() ? Synthesis::BandLimited : Synthesis::PointSampled;
  const int volume = in.ConsumeIntegralInRange(-10, 110);
  const auto repeats = in.ConsumeIntegral<uint8_t>();
  const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();

  static MadeCards made;
  CmsCard card = made.of(rate, synthesis);
  PeakLimiter limiter(rate);
  CheckingSink sink;
  card.setSink(&limiter);
  limiter.setSink(&sink);
  card.setVolume(volume);
  uint64_t asked = 0;
  SongCheck check = checkSong(bytes);
  if (check.fault == SongFault::None) {
    CmsSequencer sequencer(rate);
    sequencer.play(std::move(check.song), repeats);
    for (uint32_t span = 1; asked < kMaxSamples; span = span * 3 % 4099 + 1) {
      sequencer.render(span, card);
      asked += span;
    }
  } else {
    // Register writes: chip and register from one byte, the value from the
    // next, a span of samples from the one after.
    for (size_t i = 0; i + 2 < bytes.size() && asked < kMaxSamples; i += 3) {
      card.write(static_cast<uint8_t>(bytes[i] >> 5 & 1), static_cast<uint8_t>(bytes[i] & 0x1F), bytes[i + 1]);
      const uint32_t span = bytes[i + 2] * 16u;
      card.advance(span);
      asked += span;
    }
  }
  Require(sink.taken == asked);
  return 0;
}
