// The driver's song check and sequencer over fuzzed song data: the input is
// the song buffer itself, its last bytes choose the output rate, the repeat
// count and a pattern of render spans, pauses, resumes and stops. An
// accepted song is played for a bounded stretch of output.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/cms/chip_bus.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"
#include "fuzz/require.h"

namespace {

using namespace platform;

// Checks every write and counts the samples the chips move on.
class CheckingBus final : public ChipBus {
 public:
  void advance(uint32_t samples) override { now += samples; }
  void write(uint8_t chip, uint8_t reg, uint8_t) override { Require(chip < kCmsChips && reg < kCmsRegisters); }
  uint64_t now = 0;
};

constexpr uint32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000};
constexpr uint64_t kMaxSamples = 1u << 14;  // about 0.4 s at 44.1 kHz

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider control(data, size);
  const uint32_t rate = control.PickValueInArray(kRates);
  const auto repeats = control.ConsumeIntegral<uint8_t>();
  std::vector<uint8_t> moves = control.ConsumeBytes<uint8_t>(16);
  const std::vector<uint8_t> buffer = control.ConsumeRemainingBytes<uint8_t>();

  const SongCheck check = checkSong(buffer);
  if (check.fault != SongFault::None) {
    Require(check.song.stream.empty());
    return 0;
  }
  // An accepted song: a rate in range, a stream of whole commands up to the
  // end mark, and the waits counted.
  const Song& song = check.song;
  Require(song.tickRate >= 1 && song.tickRate <= kMaxTickRate);
  Require(!song.stream.empty() && song.stream.back() == kOpEnd);
  Require(song.stream.size() <= kSongBufferBytes - kSongHeaderBytes);
  uint64_t ticks = 0;
  for (size_t at = 0; song.stream[at] != kOpEnd;) {
    const uint8_t op = song.stream[at];
    Require(op < kOpLongWait + 1);
    if (op >= kOpShortWait) ticks += waitTicks(&song.stream[at]);
    at += op < kOpShortWait ? 2 : op == kOpLongWait ? 3 : 1;
    Require(at < song.stream.size());
  }
  Require(ticks == song.passTicks);

  CmsSequencer sequencer(rate);
  CheckingBus bus;
  sequencer.play(song, repeats);
  Require(sequencer.playing());
  uint64_t asked = 0;
  bool renders = false, pauses = false;
  for (uint8_t m : moves) {
    renders |= (m & 7) >= 3;
    pauses |= (m & 7) == 0;
  }
  if (!renders) moves.push_back(3);
  for (size_t i = 0; asked < kMaxSamples; ++i) {
    const uint8_t move = moves[i % moves.size()];
    switch (move & 7) {
      case 0: sequencer.pause(); break;
      case 1: sequencer.resume(); break;
      case 2:
        if (i >= moves.size()) {  // a stop only in the second round
          sequencer.stop();
          Require(!sequencer.playing());
        }
        break;
      default: {
        const uint32_t span = (move >> 3) == 31 ? 16384u : (move >> 3) * 67u + 1;
        sequencer.render(span, bus);
        asked += span;
        Require(bus.now == asked);
      }
    }
  }
  // Played once without pauses, a song much shorter than what was rendered
  // has ended.
  const uint64_t songSamples = song.passTicks * rate / song.tickRate;
  if (repeats == 1 && !pauses && songSamples < kMaxSamples / 2) Require(!sequencer.playing());
  return 0;
}
