#include "song/vgm/song_bound.h"

#include <algorithm>
#include <vector>

#include "platform/cms/chip.h"
#include "platform/cms/song.h"
#include "song/format/song_file.h"
#include "song/vgm/file.h"
#include "song/vgm/gzip_stream.h"
#include "song/vgm/header_fields.h"
#include "song/vgm/import.h"

namespace song {

namespace {

using namespace vgm_header;

constexpr size_t kHeaderBytes = 0x100;              // read of the header, the clock field included
constexpr uint64_t kMostSamplesAByte = 0xFFFF / 3;  // a 61h wait of 65,535 samples in 3 bytes

}  // namespace

std::optional<uint64_t> vgmSongBound(std::span<const uint8_t> head, uint64_t fileBytes) {
  const bool packed = isGzip(head);
  const std::vector<uint8_t> log =
      packed ? gunzipHead(head, kHeaderBytes)
             : std::vector<uint8_t>(head.begin(),
                                    head.begin() + static_cast<std::ptrdiff_t>(std::min(head.size(), kHeaderBytes)));
  const bool whole = !packed && log.size() == fileBytes;  // the log's every byte is here
  if (log.size() < kLeastHeaderBytes) return whole ? std::optional<uint64_t>(0) : std::nullopt;  // refused
  if (log[0] != 'V' || log[1] != 'g' || log[2] != 'm' || log[3] != ' ') return 0;                // refused
  const uint64_t endField = le32(log, kEndField);
  if (endField == 0 && packed) return std::nullopt;  // how long it unpacks is not told
  const uint64_t end = endField != 0 ? endField + kEndField : fileBytes;
  const uint64_t dataField = le32(log, kVersionField) >= kDataOffsetVersion ? le32(log, kDataField) : 0;
  const uint64_t dataStart = dataField == 0 ? kLeastHeaderBytes : kDataField + dataField;
  if (dataStart > end) return 0;  // refused
  // A field: the bytes at or past the data start count as zero.
  const auto field = [&](size_t at) -> std::optional<uint32_t> {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < dataStart; ++i) {
      if (at + i >= log.size()) return std::nullopt;
      v |= static_cast<uint32_t>(log[at + i]) << (8 * i);
    }
    return v;
  };
  const auto loop = field(kLoopField), loopSamples = field(kLoopSamplesField), clock = field(kClockField);
  if (!loop || !loopSamples || !clock) return std::nullopt;
  if (*loop != 0 && *loopSamples != 0) return std::nullopt;  // it may loop
  const uint64_t chipClock = *clock & (kVgmTwoChips - 1);
  const uint64_t k = chipClock == 0 || chipClock == platform::kCmsClockHz ? 1 : 3;  // song writes a log write

  // The stream's bytes: at most n writes of 3 bytes and w waits of a byte
  // or more, 3n + w <= b. The song's writes c <= kn and its ticks with
  // writes g <= min(c, w + 1) cost 2c + 3g <= 5k(b + 1) / (k + 3), the
  // most of that sum under those bounds.
  const uint64_t b = end - dataStart;
  const uint64_t writesAndTicks = 5 * k * (b + 1) / (k + 3);
  // The waits: at most 3 bytes for each gap (one more than the ticks with
  // writes) and 3 for every 65,535 ticks of the song (at most 1,000 a
  // second) beyond them.
  const uint64_t ticks = (b * kMostSamplesAByte * kFinestTickRate + kVgmSampleRate - 1) / kVgmSampleRate + 1;
  const uint64_t longWaits = 3 * (ticks / 0xFFFF) + 3;
  return platform::kSongHeaderBytes + writesAndTicks + longWaits + 2;  // the end mark and a pad byte
}

bool vgmMakesOneSong(std::span<const uint8_t> head, uint64_t fileBytes) {
  const auto bound = vgmSongBound(head, fileBytes);
  return bound && *bound <= kMaxSongBytes;
}

}  // namespace song
