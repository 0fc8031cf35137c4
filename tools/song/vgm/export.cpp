/*
 * Turns a song's stream of register writes, timed in ticks, into a VgmRecording timed in samples,
 * which vgmBytes then makes into the log. The writes are laid out pass after pass, each pass
 * opening with a chip reset, and the summary is built from the same counts.
 */
#include "song/vgm/export.h"

#include <algorithm>

#include "platform/cms/chip_bus.h"
#include "song/text/cp437.h"
#include "song/format/song_file.h"
#include "song/format/info.h"
#include "song/format/stream_events.h"
#include "song/vgm/file.h"

namespace song {

VgmExported exportVgm(std::span<const uint8_t> head, const platform::Song& song, int repeat) {
  const StreamEvents events = readStream(song.stream);
  VgmExported out;
  out.twoChips =
      std::any_of(events.writes.begin(), events.writes.end(), [](const RegisterWrite& w) { return w.chip == 1; });
  // The driver plays a song without waits once, however it is asked.
  out.passes = repeat > 0 && events.ticks > 0 ? static_cast<size_t>(repeat) : 1;
  out.loops = repeat == 0 && events.ticks > 0;
  const uint64_t rate = song.tickRate;
  // Ticks to samples from the start of the song, rounded: no drift.
  auto sampleOf = [&](uint64_t tick) { return (tick * kVgmSampleRate * 2 + rate) / (2 * rate); };

  VgmRecording r;
  r.twoChips = out.twoChips;
  const int chips = out.twoChips ? 2 : 1;
  for (size_t pass = 0; pass < out.passes; ++pass) {
    const uint64_t start = pass * events.ticks;
    const uint64_t at = sampleOf(start);
    // These share the pass's first sample with the song's own first writes, so they must be pushed
    // before them. vgmBytes needs the list in time order.
    for (uint8_t chip = 0; chip < chips; ++chip)
      for (uint8_t reg = 0; reg < platform::kCmsRegisters; ++reg) r.writes.push_back({at, chip, reg, 0});
    for (uint8_t chip = 0; chip < chips; ++chip) r.writes.push_back({at, chip, kRegControl, platform::kCmsSoundEnable});
    for (const RegisterWrite& w : events.writes) r.writes.push_back({sampleOf(start + w.tick), w.chip, w.reg, w.value});
  }
  r.samples = sampleOf(out.passes * events.ticks);
  r.loopWhole = out.loops;
  r.texts[kGd3Track] = decodeUtf8(headerText(head, 32));
  r.texts[kGd3Author] = decodeUtf8(headerText(head, 64));
  r.texts[kGd3Notes] = decodeUtf8(headerText(head, 96));
  out.samples = r.samples;
  out.log = vgmBytes(r);

  auto& s = out.summary;
  s.push_back(std::string(out.twoChips ? "two CMS chips" : "one CMS chip (chip 1 is never written)") + " at " +
              grouped(platform::kCmsClockHz) + " Hz, " + grouped(events.writes.size()) + " register writes a pass");
  if (out.loops) {
    s.push_back("one pass of " + duration(out.samples, kVgmSampleRate) +
                ", looped for ever from the start (--repeat 0)");
  } else {
    s.push_back(std::to_string(out.passes) + (out.passes == 1 ? " pass, " : " passes, ") +
                duration(out.samples, kVgmSampleRate) +
                (repeat == 0 ? "; the song takes no time, so it is not looped" : ""));
  }
  return out;
}

}  // namespace song
