/*
 * Splits a built song into several that each fit the player's byte limit. The song is decoded back
 * into timed register writes, and a first pass takes whole ticks greedily into parts while a
 * running register image records what each later part must restore. Only then is the number of
 * parts known, so a second pass encodes them and numbers their titles.
 */
#include "song/midi/parts.h"

#include <array>
#include <span>
#include <string>

#include "song/format/stream_events.h"

namespace song {

namespace {

using Registers = std::array<std::array<uint8_t, 32>, 2>;

// The most bytes the waits for `ticks` take.
size_t mostWaitBytes(uint64_t ticks) { return ticks == 0 ? 0 : ticks <= 64 ? 1 : 3 * (ticks / 0xFFFF + 1); }

// Zero registers are skipped, so this relies on the chips starting from zero at the head of a
// part.
std::vector<RegisterWrite> stateOf(const Registers& regs) {
  // The tone numbers before their octaves, the sources before the levels.
  static constexpr uint8_t kOrder[] = {
      kRegControl,    kRegNoiseRate,   0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12,
      kRegToneEnable, kRegNoiseEnable, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
  std::vector<RegisterWrite> out;
  for (uint8_t chip = 0; chip < 2; ++chip)
    for (uint8_t reg : kOrder)
      if (regs[chip][reg] != 0) out.push_back({0, chip, reg, regs[chip][reg]});
  return out;
}

}  // namespace

std::optional<std::vector<std::vector<uint8_t>>> cutIntoParts(const std::vector<uint8_t>& song, const Texts& texts,
                                                              uint16_t rate, size_t mostParts) {
  const StreamEvents stream = readStream(std::span<const uint8_t>(song).subspan(platform::kSongHeaderBytes));
  const std::vector<RegisterWrite>& writes = stream.writes;
  // The header, the end mark and its pad.
  constexpr size_t kFixed = platform::kSongHeaderBytes + 2;
  // Covers writes first up to but not including end, and ticks start to stop; state is the
  // register image before its first write.
  struct Part {
    size_t first, end;
    uint64_t start, stop;
    std::vector<RegisterWrite> state;
  };
  std::vector<Part> parts;
  Registers regs{};
  size_t i = 0;
  uint64_t start = 0;
  // A song without writes still gives one part.
  while (parts.empty() || i < writes.size()) {
    Part part{i, i, start, stream.ticks, stateOf(regs)};
    size_t bytes = kFixed + 2 * part.state.size();
    uint64_t at = start;
    while (part.end < writes.size()) {
      // The writes of the next tick, and the wait to the one after.
      size_t next = part.end;
      const uint64_t tick = writes[next].tick;
      while (next < writes.size() && writes[next].tick == tick) ++next;
      const uint64_t close = next < writes.size() ? writes[next].tick : stream.ticks;
      const size_t add = mostWaitBytes(tick - at) + 2 * (next - part.end);
      // The closing wait is tested but not added, as the next turn counts it again: with writes at
      // ticks 10 and 30, the 20 ticks after 10 become tick - at for 30.
      if (bytes + add + mostWaitBytes(close - tick) > kMaxSongBytes) break;
      bytes += add;
      at = tick;
      part.end = next;
    }
    // Not even one tick fits after the restored state; going on would never advance.
    if (part.end == part.first && part.end < writes.size()) return std::nullopt;
    // The next part starts at this same tick, so no time is lost or repeated between them.
    if (part.end < writes.size()) part.stop = writes[part.end].tick;
    for (size_t k = part.first; k < part.end; ++k) regs[writes[k].chip][writes[k].reg] = writes[k].value;
    i = part.end;
    start = part.stop;
    parts.push_back(std::move(part));
    if (parts.size() > mostParts) return std::nullopt;
  }
  std::vector<std::vector<uint8_t>> out;
  for (size_t k = 0; k < parts.size(); ++k) {
    const Part& part = parts[k];
    SongWriter writer;
    for (const RegisterWrite& w : part.state) writer.write(0, w.chip, w.reg, w.value);
    for (size_t n = part.first; n < part.end; ++n)
      writer.write(static_cast<uint32_t>(writes[n].tick - part.start), writes[n].chip, writes[n].reg, writes[n].value);
    writer.extendTo(static_cast<uint32_t>(part.stop - part.start));
    Texts partTexts = texts;
    const std::string mark = std::to_string(k + 1) + "/" + std::to_string(parts.size());
    // Leaves room for the space and the mark: "3/12" takes 5 bytes.
    std::string title = texts.title.substr(0, kTextBytes - mark.size() - 1);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    partTexts.title = title.empty() ? mark : title + " " + mark;
    out.push_back(writer.build(partTexts, rate));
    // The sizes above were estimates; this checks the bytes really built.
    if (out.back().size() > kMaxSongBytes) return std::nullopt;
  }
  return out;
}

}  // namespace song
