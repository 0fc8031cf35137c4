// The VGM reader and the importer over fuzzed files and options: a log
// that is read keeps its writes in time order inside its stream, and its
// import gives songs the player and the driver accept; a refusal says why,
// at an offset inside what was read.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "fuzz/require.h"
#include "song/format/album.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "song/vgm/file.h"
#include "song/vgm/import.h"
#include "song/vgm/song_bound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  song::VgmImportOptions options;
  if (in.ConsumeBool()) options.tickRate = in.ConsumeIntegralInRange<uint16_t>(1, 1000);
  options.loops = in.ConsumeIntegralInRange(0, 4);
  if (in.ConsumeBool()) options.fadeSeconds = in.ConsumeIntegralInRange(0, 20) / 4.0;
  options.split = in.ConsumeBool();
  options.fallbackTitle = "Fuzzed";
  const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();

  const auto read = song::readVgm(file);
  if (const auto* e = std::get_if<song::VgmError>(&read)) {
    Require(!e->message.empty());
    Require(e->packed ? e->offset <= file.size() : e->offset <= song::kMostVgmBytes);
    return 0;
  }
  const song::VgmLog& log = std::get<song::VgmLog>(read);
  for (size_t i = 0; i < log.writes.size(); ++i) {
    Require(log.writes[i].chip <= 1 && log.writes[i].reg <= 0x7F && log.writes[i].sample <= log.samples);
    Require(i == 0 || log.writes[i - 1].sample <= log.writes[i].sample);
  }
  if (log.loop) Require(log.loop->firstWrite <= log.writes.size() && log.loop->sample <= log.samples);

  // A loop of a few samples is played out hundreds of thousands of times
  // to cover a fade, and every input over such a log takes a second; past
  // a budget of writes played out, the log is imported with no fade, so
  // that inputs stay quick. The long play-outs are the import tests' own.
  if (log.loops() && log.loop->firstWrite < log.writes.size()) {
    const double fade = options.fadeSeconds.value_or(options.loops > 0 ? song::kDefaultVgmFadeSeconds : 0);
    const uint64_t loopLength = log.samples - log.loop->sample;
    const auto fadeSamples = static_cast<uint64_t>(fade * song::kVgmSampleRate);
    const uint64_t passes = static_cast<uint64_t>(std::max(1, options.loops)) +
                            (loopLength < fadeSamples ? fadeSamples / loopLength + 1 : 0);
    constexpr uint64_t kMostPlayedOut = 1u << 16;
    if ((log.writes.size() - log.loop->firstWrite) * passes > kMostPlayedOut) options.fadeSeconds = 0.0;
  }
  const auto result = song::importVgm(log, options);
  if (const auto* imported = std::get_if<song::VgmImported>(&result)) {
    Require(!imported->songs.empty() && imported->songs.size() <= song::kAlbumSongs);
    Require(imported->songs.size() == 1 || options.split);
    Require(imported->tickRate >= 1 && imported->tickRate <= 1000);
    // With the default options, the bound told by the header holds, and a
    // fit is one song.
    const auto bound =
        song::vgmSongBound(std::span(file).first(std::min(file.size(), song::kVgmHeadReadBytes)), file.size());
    if (!options.tickRate && options.loops == song::kDefaultVgmLoops && !options.fadeSeconds && bound)
      Require(imported->songs.size() == 1 ? *bound >= imported->songs[0].size() : *bound > song::kMaxSongBytes);
    for (const std::vector<uint8_t>& s : imported->songs) {
      Require(s.size() <= song::kMaxSongBytes && s.size() % 2 == 0);
      Require(song::judgeSong(s, s.size()).valid);
    }
    return 0;
  }
  Require(!std::get<song::VgmImportError>(result).message.empty());
  return 0;
}
