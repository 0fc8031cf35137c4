// The MIDI importer over fuzzed files and options: an import gives a song
// the player and the driver accept, at a tick rate the driver takes; a
// refusal says why.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "song/midi_import.h"
#include "song/song_check.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  song::ImportOptions options;
  if (in.ConsumeBool()) options.tickRate = in.ConsumeIntegralInRange<uint16_t>(1, 1000);
  options.transpose = in.ConsumeIntegralInRange(-48, 48);
  options.drums = in.ConsumeBool();
  options.fallbackTitle = "Fuzzed";
  const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
  const auto result = song::importMidi(file, options);
  if (const auto* imported = std::get_if<song::Imported>(&result)) {
    Require(imported->tickRate >= 1 && imported->tickRate <= 1000);
    const song::SongVerdict verdict = song::judgeSong(imported->song, imported->song.size());
    Require(verdict.valid);
    return 0;
  }
  Require(!std::get<song::ImportError>(result).message.empty());
  return 0;
}
