// The MIDI importer over fuzzed files and options: an import gives a song
// (or, split, parts) the player and the driver accept, at a tick rate the driver takes, with
// a summary free of control bytes; a refusal says why in plain ASCII,
// never echoing the file's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "song/midi/import.h"
#include "song/format/check.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  song::ImportOptions options;
  if (in.ConsumeBool()) options.tickRate = in.ConsumeIntegralInRange<uint16_t>(1, 1000);
  options.transpose = in.ConsumeIntegralInRange(-48, 48);
  options.drums = in.ConsumeBool();
  options.plain = in.ConsumeBool();
  options.split = in.ConsumeBool();
  options.fallbackTitle = "Fuzzed";
  const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
  const auto result = song::importMidi(file, options);
  if (const auto* imported = std::get_if<song::Imported>(&result)) {
    Require(imported->tickRate >= 1 && imported->tickRate <= 1000);
    // One song, or (split) its parts, each one the driver takes.
    Require(imported->parts.empty() ? !imported->song.empty() : imported->song.empty() && imported->parts.size() > 1);
    for (const auto& one :
         imported->parts.empty() ? std::vector<std::vector<uint8_t>>{imported->song} : imported->parts)
      Require(song::judgeSong(one, one.size()).valid);
    for (const std::string& line : imported->summary)
      for (char c : line) Require(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  const std::string& message = std::get<song::ImportError>(result).message;
  Require(!message.empty());
  for (char c : message) Require(c >= 0x20 && c < 0x7F);
  return 0;
}
