#include "song/vgm/import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "base/message_text.h"
#include "platform/cms/chip_bus.h"
#include "song/format/album.h"
#include "song/text/cp437.h"
#include "song/format/song_file.h"
#include "song/format/info.h"
#include "song/vgm/tone_retune.h"

namespace song {

namespace {

constexpr int kChips = 2;
constexpr int kRegisters = 32;
constexpr size_t kLongestText = 200;  // of a tag's text quoted in the summary
using Registers = std::array<std::array<uint8_t, kRegisters>, kChips>;

// The chips as the driver's reset leaves them: every register 0, sound on.
Registers resetState() {
  Registers r{};
  for (auto& chip : r) chip[kRegControl] = platform::kCmsSoundEnable;
  return r;
}

bool isAmplitude(uint8_t reg) { return reg < kRegAmplitude + 6; }
bool isTone(uint8_t reg) { return reg >= kRegTone && reg < kRegTone + 6; }
bool isOctave(uint8_t reg) { return reg >= kRegOctave && reg < kRegOctave + 3; }
bool chipHas(uint8_t reg) {
  return isAmplitude(reg) || isTone(reg) || isOctave(reg) || reg == kRegToneEnable || reg == kRegNoiseEnable ||
         reg == kRegNoiseRate || reg == kRegEnvelope || reg == kRegEnvelope + 1 || reg == kRegControl;
}
// The envelope registers and 1Ch act when they are written, whatever they
// held: those writes are all kept.
bool actsWhenWritten(uint8_t reg) { return reg == kRegEnvelope || reg == kRegEnvelope + 1 || reg == kRegControl; }

std::string count(size_t n, const std::string& what) { return grouped(n) + " " + what + (n == 1 ? "" : "s"); }

std::string clockText(uint32_t hz) { return grouped(hz) + " Hz"; }

// "3:12" of whole seconds.
std::string minutes(uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

struct Counts {
  size_t undeclared = 0;  // to a second chip the header does not declare
  size_t unchanged = 0;   // of a value the register held, or to a register the chip lacks
  bool resetLeftOut = false;
  size_t outOfRange = 0;  // tones beyond our clock's range
  double worstCents = 0;  // of the tones in range
  double worstOutOfRange = 0;
  bool clockNoise = false;  // a channel plays noise at a rate that follows the clock (0 to 2)
};

// The log's writes with their loop played out: the intro, then the loop
// `passes` times, each pass `loopLength` samples after the one before.
class Unrolled {
 public:
  Unrolled(const std::vector<VgmWrite>& writes, size_t loopFirst, uint64_t loopLength, size_t passes)
      : writes_(writes), loopFirst_(loopFirst), loopLength_(loopLength), passes_(passes) {}
  size_t size() const { return loopFirst_ + passes_ * (writes_.size() - loopFirst_); }
  VgmWrite operator[](size_t i) const {
    if (i < loopFirst_) return writes_[i];
    const size_t inLoop = writes_.size() - loopFirst_;
    VgmWrite w = writes_[loopFirst_ + (i - loopFirst_) % inLoop];
    w.sample += (i - loopFirst_) / inLoop * loopLength_;
    return w;
  }

 private:
  const std::vector<VgmWrite>& writes_;
  size_t loopFirst_;
  uint64_t loopLength_;
  size_t passes_;
};

// How many of the log's first writes are the driver's own reset of the
// chips (every register to 0, then sound on), as an exported song starts:
// the driver makes that itself at the start of a pass.
size_t resetAtStart(const std::vector<VgmWrite>& writes, int chips) {
  std::vector<VgmWrite> reset;
  for (uint8_t chip = 0; chip < chips; ++chip)
    for (uint8_t reg = 0; reg < kRegisters; ++reg) reset.push_back({0, chip, reg, 0});
  for (uint8_t chip = 0; chip < chips; ++chip) reset.push_back({0, chip, kRegControl, platform::kCmsSoundEnable});
  if (writes.size() < reset.size() || !std::equal(reset.begin(), reset.end(), writes.begin())) return 0;
  return reset.size();
}

// The log's writes as changes to our chips' registers, in time order: the
// tones retuned when the clock is not ours, writes that change nothing
// left out.
class Changes {
 public:
  Changes(const ToneRetune* retune, Counts& counts) : retune_(retune), counts_(counts) {}

  // false once there are more than a song tool can hold.
  bool add(const VgmWrite& w) {
    if (w.sample != sample_) settle();
    sample_ = w.sample;
    const size_t before = writes_.size();
    auto& tones = logTones_[w.chip];
    if (!retune_ || !(isTone(w.reg) || isOctave(w.reg))) {
      change(w.chip, w.reg, w.value);
    } else if (isTone(w.reg)) {
      const int c = w.reg - kRegTone;
      tones[c].tone = w.value;
      retuned(w.chip, c / 2, 1 << c);
    } else {
      const int pair = w.reg - kRegOctave;
      tones[2 * pair].octave = w.value & 0x07;
      tones[2 * pair + 1].octave = (w.value >> 4) & 0x07;
      retuned(w.chip, pair, 3 << (2 * pair));
    }
    if (writes_.size() == before) ++counts_.unchanged;
    return writes_.size() <= kMostVgmWrites;
  }
  void settle() {
    if (!retune_) return;
    // What a channel plays once the writes of a sample are done counts,
    // not the steps on the way there.
    for (int chip = 0; chip < kChips; ++chip) {
      // Noise generator g sounds on channels 3g to 3g + 2; rate 3 follows
      // a retuned channel, the others the clock.
      for (int g = 0; g < 2; ++g)
        if ((regs_[chip][kRegNoiseEnable] >> (3 * g) & 7) != 0 && (regs_[chip][kRegNoiseRate] >> (4 * g) & 3) != 3)
          counts_.clockNoise = true;
      for (int c = 0; c < 6; ++c) {
        if (!(touched_[chip] >> c & 1)) continue;
        const ChipTone t = logTones_[chip][c];
        const double cents = std::fabs(retune_->cents(t.octave, t.tone));
        if (retune_->outOfRange(t.octave, t.tone)) {
          ++counts_.outOfRange;
          counts_.worstOutOfRange = std::max(counts_.worstOutOfRange, cents);
        } else {
          counts_.worstCents = std::max(counts_.worstCents, cents);
        }
      }
      touched_[chip] = 0;
    }
  }
  std::vector<VgmWrite>& writes() { return writes_; }

 private:
  void change(uint8_t chip, uint8_t reg, uint8_t value) {
    if (!actsWhenWritten(reg) && regs_[chip][reg] == value) return;
    regs_[chip][reg] = value;
    writes_.push_back({sample_, chip, reg, value});
  }
  // The tone numbers of the channels in `mask` (one, or both of an octave
  // pair), then the pair's octave register, all at our clock.
  void retuned(uint8_t chip, int pair, int mask) {
    touched_[chip] = static_cast<uint8_t>(touched_[chip] | mask);
    const ChipTone even = retune_->tone(logTones_[chip][2 * pair].octave, logTones_[chip][2 * pair].tone);
    const ChipTone odd = retune_->tone(logTones_[chip][2 * pair + 1].octave, logTones_[chip][2 * pair + 1].tone);
    if (mask >> (2 * pair) & 1) change(chip, static_cast<uint8_t>(kRegTone + 2 * pair), even.tone);
    if (mask >> (2 * pair + 1) & 1) change(chip, static_cast<uint8_t>(kRegTone + 2 * pair + 1), odd.tone);
    change(chip, static_cast<uint8_t>(kRegOctave + pair), static_cast<uint8_t>(even.octave | odd.octave << 4));
  }

  const ToneRetune* retune_;
  Counts& counts_;
  Registers regs_ = resetState();
  std::array<std::array<ChipTone, 6>, kChips> logTones_{};  // as the log sets them
  std::array<uint8_t, kChips> touched_{};
  uint64_t sample_ = 0;
  std::vector<VgmWrite> writes_;
};

struct SongWrite {
  uint32_t tick;
  uint8_t chip, reg, value;
};

// The changes at song ticks: of several writes to one register at a tick
// the last counts (all of those that act when written are kept), a write
// that leaves the register as it was is dropped (and counted in
// `unchanged`), and the amplitudes fall to nothing over the last `fade`
// ticks before `end`.
std::vector<SongWrite> atTicks(const std::vector<VgmWrite>& changes, uint16_t rate, uint32_t end, uint32_t fade,
                               double& worstSamples, size_t& unchanged) {
  auto tickOf = [&](uint64_t sample) {
    return static_cast<uint32_t>((sample * rate * 2 + kVgmSampleRate) / (2 * kVgmSampleRate));
  };
  Registers log = resetState(), written = resetState();
  auto scaled = [&](int chip, uint8_t reg, uint32_t tick) {
    const uint8_t v = log[chip][reg];
    if (!isAmplitude(reg) || fade == 0 || uint64_t{tick} + fade < end) return v;
    const uint64_t left = end - tick;  // fade .. 0
    auto side = [&](unsigned level) { return static_cast<unsigned>((level * left * 2 + fade) / (2 * fade)); };
    return static_cast<uint8_t>(side(v & 0x0Fu) | side(v >> 4) << 4);
  };
  std::vector<SongWrite> out;
  auto put = [&](uint32_t tick, int chip, uint8_t reg, uint8_t value, bool always) {
    if (!always && written[chip][reg] == value) return false;
    written[chip][reg] = value;
    out.push_back({tick, static_cast<uint8_t>(chip), reg, value});
    return true;
  };
  const uint32_t fadeFrom = end - fade;
  uint64_t fadeNext = fade > 0 ? fadeFrom : uint64_t{UINT32_MAX} + 1;  // the fade's next tick
  std::array<std::array<size_t, kRegisters>, kChips> last{};
  for (size_t i = 0; i < changes.size() || fadeNext <= end;) {
    uint64_t next = fadeNext;
    if (i < changes.size()) next = std::min<uint64_t>(next, tickOf(changes[i].sample));
    const auto tick = static_cast<uint32_t>(next);
    size_t j = i;
    while (j < changes.size() && tickOf(changes[j].sample) == tick) ++j;
    for (size_t k = i; k < j; ++k) {
      const VgmWrite& w = changes[k];
      const double off = std::fabs(static_cast<double>(tick) * kVgmSampleRate / rate - static_cast<double>(w.sample));
      worstSamples = std::max(worstSamples, off);
      log[w.chip][w.reg] = w.value;
      last[w.chip][w.reg] = k;
    }
    for (size_t k = i; k < j; ++k) {
      const VgmWrite& w = changes[k];
      if (actsWhenWritten(w.reg))
        put(tick, w.chip, w.reg, w.value, true);
      else if (last[w.chip][w.reg] != k || !put(tick, w.chip, w.reg, scaled(w.chip, w.reg, tick), false))
        ++unchanged;
    }
    if (fade > 0 && tick >= fadeFrom) {
      for (int chip = 0; chip < kChips; ++chip)
        for (uint8_t reg = kRegAmplitude; reg < kRegAmplitude + 6; ++reg)
          if (scaled(chip, reg, tick) != written[chip][reg]) put(tick, chip, reg, scaled(chip, reg, tick), false);
      fadeNext = uint64_t{tick} + 1;
    }
    i = j;
  }
  return out;
}

// The bytes of the waits for `ticks`, as appendWait writes them.
size_t waitBytes(uint64_t ticks) {
  const uint64_t full = ticks / 0xFFFF, rest = ticks % 0xFFFF;
  return static_cast<size_t>(3 * full + (rest == 0 ? 0 : rest <= 64 ? 1 : 3));
}

// The writes of one tick.
struct Group {
  uint32_t tick;
  size_t first, end;  // in the writes
};

std::vector<Group> groupsOf(const std::vector<SongWrite>& writes) {
  std::vector<Group> groups;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (groups.empty() || groups.back().tick != writes[i].tick) groups.push_back({writes[i].tick, i, i});
    groups.back().end = i + 1;
  }
  return groups;
}

// The registers a part sets first so that it sounds right after the
// driver's reset: every one that differs from what the reset leaves.
std::vector<SongWrite> stateWrites(const Registers& regs) {
  static constexpr uint8_t kOrder[] = {
      kRegControl, kRegNoiseRate, kRegEnvelope,   kRegEnvelope + 1, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x10,
      0x11,        0x12,          kRegToneEnable, kRegNoiseEnable,  0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
  const Registers reset = resetState();
  std::vector<SongWrite> out;
  for (uint8_t chip = 0; chip < kChips; ++chip)
    for (uint8_t reg : kOrder)
      if (regs[chip][reg] != reset[chip][reg]) out.push_back({0, chip, reg, regs[chip][reg]});
  return out;
}

// A part of the song: groups [first, end), from tick `start` to `stop`.
struct Part {
  size_t first, end;
  uint32_t start, stop;
  std::vector<SongWrite> state;
};

size_t songBytes(size_t streamBytes) {
  const size_t n = platform::kSongHeaderBytes + streamBytes + 1;  // and the end mark
  return n + n % 2;
}

// Parts that each fit the bytes the player loads, cut greedily; the first
// is the longest beginning that fits. nullopt when one tick's writes alone
// do not fit.
std::optional<std::vector<Part>> cutParts(const std::vector<SongWrite>& writes, const std::vector<Group>& groups,
                                          uint32_t end, size_t mostParts) {
  std::vector<Part> parts;
  Registers regs = resetState();
  size_t g = 0;
  uint32_t start = 0;
  for (;;) {
    Part part{g, g, start, end, stateWrites(regs)};
    size_t stream = 2 * part.state.size();
    uint32_t at = start;
    while (part.end < groups.size()) {
      const Group& next = groups[part.end];
      const size_t add = waitBytes(next.tick - at) + 2 * (next.end - next.first);
      const uint32_t close = part.end + 1 < groups.size() ? groups[part.end + 1].tick : end;
      if (songBytes(stream + add + waitBytes(close - next.tick)) > kMaxSongBytes) break;
      stream += add;
      at = next.tick;
      ++part.end;
    }
    if (part.end == part.first && part.end < groups.size()) return std::nullopt;
    if (part.end < groups.size()) part.stop = groups[part.end].tick;
    for (size_t k = part.first; k < part.end; ++k)
      for (size_t i = groups[k].first; i < groups[k].end; ++i) regs[writes[i].chip][writes[i].reg] = writes[i].value;
    parts.push_back(std::move(part));
    if (parts.back().end == groups.size() || parts.size() > mostParts) return parts;
    g = parts.back().end;
    start = parts.back().stop;
  }
}

std::vector<uint8_t> buildPart(const Part& part, const std::vector<SongWrite>& writes, const std::vector<Group>& groups,
                               const Texts& texts, uint16_t rate) {
  SongWriter writer;
  for (const SongWrite& w : part.state) writer.write(0, w.chip, w.reg, w.value);
  for (size_t k = part.first; k < part.end; ++k)
    for (size_t i = groups[k].first; i < groups[k].end; ++i)
      writer.write(writes[i].tick - part.start, writes[i].chip, writes[i].reg, writes[i].value);
  writer.extendTo(part.stop - part.start);
  return writer.build(texts, rate);
}

// A text for the header: trimmed, at most 32 bytes of code page 437.
std::string fittedText(std::string cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.pop_back();
  const size_t lead = cp437.find_first_not_of(' ');
  cp437 = lead == std::string::npos ? std::string() : cp437.substr(lead);
  if (cp437.size() > kTextBytes) cp437.resize(kTextBytes);
  while (!cp437.empty() && cp437.back() == ' ') cp437.pop_back();
  return cp437;
}

std::string quoted(std::string_view utf8) { return "\"" + base::printable(utf8, kLongestText) + "\""; }

struct ChosenText {
  std::string cp437;
  std::string full;  // the tag's text in UTF-8 when it did not go across whole; else empty
};

ChosenText chooseText(const std::optional<std::string>& given, const std::u32string& tag, const std::string& fallback) {
  if (given) return {fittedText(cp437FromUtf8(*given)), ""};
  if (tag.find_first_not_of(U' ') == std::u32string::npos) return {fittedText(cp437FromUtf8(fallback)), ""};
  ChosenText t{fittedText(cp437Transliterated(tag)), ""};
  std::u32string trimmed = tag;
  while (!trimmed.empty() && trimmed.back() == U' ') trimmed.pop_back();
  trimmed.erase(0, trimmed.find_first_not_of(U' '));
  if (decodeUtf8(fromCp437(t.cp437)) != trimmed) t.full = utf8Of(trimmed);
  return t;
}

// What the log writes to our chips: which chips there are (the header's
// word when it gives a clock, else whatever the log writes), and the
// writes to them in stream order, each to a register they have.
struct LogWrites {
  int chips = 1;
  std::vector<VgmWrite> kept;
  size_t loopFirst = 0;  // of the kept writes, the loop's first
  size_t skip = 0;       // of the kept writes, the reset's at the start
};

LogWrites readWrites(const VgmLog& log, Counts& counts) {
  LogWrites r;
  const bool secondWritten =
      std::any_of(log.writes.begin(), log.writes.end(), [](const VgmWrite& w) { return w.chip == 1; });
  r.chips = log.clock() != 0 ? (log.twoChips() ? 2 : 1) : (secondWritten ? 2 : 1);
  const size_t reset = resetAtStart(log.writes, r.chips);
  counts.resetLeftOut = reset > 0;
  for (size_t i = 0; i < log.writes.size(); ++i) {
    if (log.loop && i == log.loop->firstWrite) r.loopFirst = r.kept.size();
    VgmWrite w = log.writes[i];
    w.reg &= kRegisters - 1;  // the chip latches five bits of the address
    if (w.chip >= r.chips)
      ++counts.undeclared;
    else if (chipHas(w.reg))
      r.kept.push_back(w);
    else if (i >= reset)
      ++counts.unchanged;
    if (i + 1 == reset) r.skip = r.kept.size();
  }
  if (!log.loop || log.loop->firstWrite >= log.writes.size()) r.loopFirst = r.kept.size();
  return r;
}

// How the log is played out, in samples: the intro, then the loop
// `passes` times whole. The fade covers the end of the last pass; when the
// loop is shorter than the fade, it follows the passes instead, over the
// loop going on, as chip-music players fade.
struct Playing {
  bool looped = false;
  int loops = 0;      // as asked, 0 to 100
  size_t passes = 0;  // of the loop, whole
  uint64_t loopStart = 0, loopLength = 0;
  double fadeSeconds = 0;
  bool fadeAfter = false;
  uint64_t fadeFrom = 0;   // with fadeAfter: where the fade starts
  uint64_t endSample = 0;  // of the song, the fade included
  size_t unrolled = 0;     // passes of the loop the writes are taken from
};

Playing planPlaying(const VgmLog& log, const VgmImportOptions& options) {
  Playing p;
  p.looped = log.loops();
  p.loops = std::clamp(options.loops, 0, kMostVgmLoops);
  p.passes = p.looped ? static_cast<size_t>(std::max(1, p.loops)) : 0;
  p.loopStart = p.looped ? log.loop->sample : log.samples;
  p.loopLength = log.samples - p.loopStart;
  p.endSample = p.loopStart + p.passes * p.loopLength;
  p.unrolled = p.passes;
  double fade = options.fadeSeconds.value_or(p.looped && p.loops > 0 ? kDefaultVgmFadeSeconds : 0);
  if (!(fade > 0)) fade = 0;  // NaN too
  p.fadeSeconds = std::min(fade, kLongestVgmFadeSeconds);
  const auto fadeSamples = static_cast<uint64_t>(std::llround(p.fadeSeconds * kVgmSampleRate));
  if (p.looped && p.loops > 0 && p.loopLength < fadeSamples) {
    p.fadeAfter = true;
    p.fadeFrom = p.endSample;
    p.endSample += fadeSamples;
    p.unrolled += static_cast<size_t>((fadeSamples + p.loopLength - 1) / p.loopLength);
  }
  return p;
}

// The writes played out as changes to our chips' registers (see Changes),
// or the refusal when there are too many.
std::variant<std::vector<VgmWrite>, VgmImportError> changesOf(const LogWrites& log, const Playing& playing,
                                                              const ToneRetune* retune, Counts& counts) {
  const Unrolled unrolled(log.kept, playing.looped ? log.loopFirst : log.kept.size(), playing.loopLength,
                          playing.unrolled);
  Changes changes(retune, counts);
  // However short the loop, the writes played out are bounded (as by 100
  // passes of the longest log), so that no log takes long to refuse.
  constexpr size_t kMostPlayedOut = kMostVgmLoops * kMostVgmWrites;
  for (size_t i = log.skip; i < unrolled.size(); ++i) {
    const VgmWrite w = unrolled[i];
    if (playing.fadeAfter && w.sample >= playing.endSample) break;
    const bool tooMany = i - log.skip >= kMostPlayedOut;
    if (tooMany || !changes.add(w)) {
      return VgmImportError{"the log" + std::string(playing.looped ? ", its loop played out," : "") +
                            " makes more than " + grouped(tooMany ? kMostPlayedOut : kMostVgmWrites) +
                            (tooMany ? " writes" : " changes") + " to the chips, far more than songs can hold"};
    }
  }
  if (retune) changes.settle();
  return std::move(changes.writes());
}

// The tick rate: the log's own period when every write keeps to one that
// is a whole fraction of a second, else the finest (or what was asked).
struct TickRate {
  uint16_t rate = kFinestTickRate;
  bool forced = false;
  bool ownPeriod = false;
  uint64_t common = 0;  // with ownPeriod: the samples every write falls on a multiple of
};

TickRate chooseRate(const std::vector<VgmWrite>& timed, uint64_t endSample, const VgmImportOptions& options) {
  TickRate t;
  t.forced = options.tickRate.has_value();
  if (t.forced) t.rate = std::clamp<uint16_t>(*options.tickRate, 1, kFinestTickRate);
  uint64_t period = 0;
  for (const VgmWrite& w : timed) {
    period = std::gcd(period, w.sample);
    if (period == 1) break;  // no finer than a sample
  }
  if (period == 0) period = endSample;
  t.common = std::gcd(period, uint64_t{kVgmSampleRate});
  t.ownPeriod = !t.forced && kVgmSampleRate / t.common <= kFinestTickRate;
  if (t.ownPeriod) t.rate = static_cast<uint16_t>(kVgmSampleRate / t.common);
  return t;
}

// The song's texts: those given, else the tag's.
struct SongTexts {
  ChosenText title, composer, remarks;
  Texts texts() const { return {title.cp437, composer.cp437, remarks.cp437}; }
};

SongTexts chooseTexts(const VgmLog& log, const VgmImportOptions& options) {
  const Gd3Texts noTexts;
  const Gd3Texts& tag = log.texts ? *log.texts : noTexts;
  SongTexts t;
  t.title = chooseText(options.title, gd3Preferred(tag, kGd3Track), options.fallbackTitle);
  t.composer = chooseText(options.composer, gd3Preferred(tag, kGd3Author), "");
  // Text 3: the game or album; a log of no game (ours, exported) keeps a
  // song's remarks as the first line of its notes.
  std::u32string remarksTag = gd3Preferred(tag, kGd3Game);
  if (remarksTag.find_first_not_of(U' ') == std::u32string::npos)
    remarksTag = tag[kGd3Notes].substr(0, tag[kGd3Notes].find_first_of(U"\r\n"));
  t.remarks = chooseText(options.remarks, remarksTag, "Imported from VGM");
  return t;
}

// What one song holds: the end of the first part.
std::string fitsUpTo(uint32_t firstStop, uint16_t rate) {
  return "fits up to " + minutes(firstStop / rate) + " at " + std::to_string(rate) + " ticks a second";
}

// The song, or the parts of one too long for it (each titled "n/m"), and
// where the first ends.
std::optional<VgmImportError> buildSongs(const std::vector<SongWrite>& writes, uint32_t end, uint16_t rate,
                                         const Texts& texts, bool split, VgmImported& out, uint32_t& firstStop) {
  const std::vector<Group> groups = groupsOf(writes);
  const auto parts = cutParts(writes, groups, end, kAlbumSongs);
  if (!parts) return VgmImportError{"more writes fall on one tick than a song can hold"};
  firstStop = parts->front().stop;
  if (parts->size() > 1 && !split) {
    return VgmImportError{"too long for the 65,534 bytes the player loads: the song lasts " + minutes(end / rate) +
                          " and " + fitsUpTo(firstStop, rate) + " (--split writes it as parts of an album)"};
  }
  if (parts->size() > kAlbumSongs) {
    return VgmImportError{"too long even for " + std::to_string(kAlbumSongs) +
                          " parts, the most an album plays (one part " + fitsUpTo(firstStop, rate) + ")"};
  }
  for (size_t k = 0; k < parts->size(); ++k) {
    Texts partTexts = texts;
    if (parts->size() > 1) {
      const std::string mark = std::to_string(k + 1) + "/" + std::to_string(parts->size());
      const std::string cut = fittedText(texts.title.substr(0, kTextBytes - mark.size() - 1));
      partTexts.title = cut.empty() ? mark : cut + " " + mark;
    }
    out.songs.push_back(buildPart((*parts)[k], writes, groups, partTexts, rate));
    if (out.songs.back().size() > kMaxSongBytes)
      return VgmImportError{"a part came out too large (a fault of this tool)"};
  }
  return std::nullopt;
}

// Everything the summary tells.
struct Done {
  const VgmLog& log;
  int chips;
  uint32_t clock;
  bool retuned;
  const Counts& counts;
  size_t unchangedAtTicks;
  const Playing& playing;
  const TickRate& rate;
  uint32_t fade;  // ticks
  uint32_t firstStop;
  const SongTexts& texts;
};

std::string seconds(uint32_t ticks, uint16_t rate) {
  char f[64];
  std::snprintf(f, sizeof f, "%g", static_cast<double>(ticks) / rate);
  return f;
}

std::string othersOf(const VgmLog& log) {
  std::string names;
  for (const std::string& n : log.otherChips) names += (names.empty() ? "" : ", ") + n;
  return names;
}

// What was done, for the user.
std::vector<std::string> summarize(const Done& d, const VgmImported& out) {
  const Texts texts = d.texts.texts();
  const uint16_t rate = d.rate.rate;
  const Playing& p = d.playing;
  std::vector<std::string> s;
  s.push_back("title " + quoted(fromCp437(texts.title)) + ", composer " + quoted(fromCp437(texts.composer)) +
              ", remarks " + quoted(fromCp437(texts.remarks)));
  for (const auto& [text, what] :
       {std::pair{&d.texts.title, "track name"}, {&d.texts.composer, "author"}, {&d.texts.remarks, "game"}})
    if (!text->full.empty()) s.push_back("the tag's " + std::string(what) + " in full: " + quoted(text->full));
  std::string chipsLine = (d.chips == 2 ? "two CMS chips" : "one CMS chip") + std::string(" at ") + clockText(d.clock);
  if (d.log.clock() == 0) chipsLine += " (the header gives the chip no clock: taken as the usual one)";
  s.push_back(chipsLine);
  if (!d.log.otherChips.empty() || d.log.otherCommands > 0) {
    s.push_back("left out: " + (d.log.otherChips.empty() ? std::string("") : othersOf(d.log) + ", ") +
                count(d.log.otherCommands, "command") + " for other chips");
  }
  if (d.counts.undeclared)
    s.push_back("left out: " + count(d.counts.undeclared, "write") + " to a second chip the header does not declare");
  if (d.retuned) {
    char cents[160];
    std::snprintf(cents, sizeof cents, "retuned from %s: worst pitch error %.1f cents", clockText(d.clock).c_str(),
                  d.counts.worstCents);
    std::string line = cents;
    if (d.counts.outOfRange) {
      std::snprintf(cents, sizeof cents, " (up to %.0f cents off)", d.counts.worstOutOfRange);
      line += "; " + count(d.counts.outOfRange, "tone") + " beyond the range of our clock played at its end" + cents;
    }
    s.push_back(line);
    const std::string envelopes =
        "envelopes step with the retuned channels 1 and 4 or with the log's writes, and keep their speed";
    if (d.counts.clockNoise) {
      const double noise = 1200.0 * std::log2(platform::kCmsClockHz / static_cast<double>(d.clock));
      char off[64];
      std::snprintf(off, sizeof off, "%.0f cents %s", std::fabs(noise), noise < 0 ? "lower" : "higher");
      s.push_back("noise rates 0 to 2 follow the clock and could not be retuned (they sound " + std::string(off) +
                  "); " + envelopes);
    } else {
      s.push_back(envelopes);
    }
  }
  char ms[64];
  std::snprintf(ms, sizeof ms, "%.2f ms", out.worstSamples * 1000.0 / kVgmSampleRate);
  if (d.rate.ownPeriod) {
    s.push_back("tick rate " + std::to_string(rate) + " a second: every write falls on a multiple of " +
                grouped(d.rate.common) + " samples");
  } else {
    s.push_back("tick rate " + std::to_string(rate) + " a second" + (d.rate.forced ? " (--tick-rate)" : "") +
                (out.exactRate ? ": every write falls on a tick"
                               : ": each write at the tick nearest its sample, at most " + std::string(ms) + " off"));
  }
  std::string writesLine = count(out.writes, "register write");
  if (d.counts.unchanged + d.unchangedAtTicks)
    writesLine += "; " + grouped(d.counts.unchanged + d.unchangedAtTicks) + " that changed nothing dropped";
  if (d.counts.resetLeftOut) writesLine += "; the reset of the chips at the start left out (the driver makes it)";
  s.push_back(writesLine);
  auto at = [&](uint64_t samples) { return duration(samples, kVgmSampleRate); };
  if (p.looped && p.loops > 0) {
    std::string line = "loop from " + at(p.loopStart) + ", " + at(p.loopLength) + " long: the intro, then the loop " +
                       (p.passes == 1   ? std::string("once")
                        : p.passes == 2 ? std::string("twice")
                                        : std::to_string(p.passes) + " times");
    if (p.fadeAfter)
      line += ", then fading out over " + seconds(d.fade, rate) + " s as the loop goes on";
    else
      line += d.fade > 0 ? ", fading out over the last " + seconds(d.fade, rate) + " s" : ", no fade";
    s.push_back(line);
  } else if (p.looped) {
    s.push_back("loop from " + at(p.loopStart) + ", " + at(p.loopLength) +
                " long: --loops 0 writes the intro and the loop once and marks nothing (a song holds no loop point; "
                "the player's repeat count repeats whole songs, the intro included)");
  } else if (d.log.loop && d.log.loopSamplesField == 0) {
    s.push_back("the header gives the loop no length: no loop");
  } else if (d.log.loop) {
    s.push_back("the loop takes no time and is not played again");
  }
  if (!p.looped && d.fade > 0) s.push_back("fading out over the last " + seconds(d.fade, rate) + " s");
  if (out.songs.size() == 1) {
    s.push_back(grouped(out.songs.front().size()) + " bytes, " + duration(out.ticks, rate));
  } else {
    s.push_back("too long for one song (it " + fitsUpTo(d.firstStop, rate) + "): " + std::to_string(out.songs.size()) +
                " parts lasting " + duration(out.ticks, rate) +
                " in all, each starting with the full state of both chips; "
                "a short gap between parts is possible");
  }
  return s;
}

}  // namespace

std::variant<VgmImported, VgmImportError> importVgm(const VgmLog& log, const VgmImportOptions& options) {
  if (log.writes.empty()) {
    return VgmImportError{"the log writes nothing to the CMS chips" +
                          (log.otherChips.empty() ? std::string(" (nor does its header name another chip)")
                                                  : "; it drives " + othersOf(log))};
  }
  Counts counts;
  const LogWrites kept = readWrites(log, counts);
  const Playing playing = planPlaying(log, options);

  const uint32_t clock = log.clock() != 0 ? log.clock() : platform::kCmsClockHz;
  std::optional<ToneRetune> retune;
  if (clock != platform::kCmsClockHz) retune.emplace(clock);
  auto changes = changesOf(kept, playing, retune ? &*retune : nullptr, counts);
  if (auto* e = std::get_if<VgmImportError>(&changes)) return std::move(*e);
  const std::vector<VgmWrite>& timed = std::get<std::vector<VgmWrite>>(changes);

  // On ticks: the song lasts to the tick that holds its last sample.
  const TickRate rate = chooseRate(timed, playing.endSample, options);
  const uint64_t endTick = (playing.endSample * rate.rate + kVgmSampleRate - 1) / kVgmSampleRate;
  if (endTick > UINT32_MAX)
    return VgmImportError{"the log lasts " + duration(playing.endSample, kVgmSampleRate) +
                          ", far longer than a song can"};
  const auto end = static_cast<uint32_t>(endTick);
  const uint32_t fade =
      playing.fadeAfter
          ? end - static_cast<uint32_t>((playing.fadeFrom * rate.rate * 2 + kVgmSampleRate) / (2 * kVgmSampleRate))
          : static_cast<uint32_t>(std::min<long long>(end, std::llround(playing.fadeSeconds * rate.rate)));

  VgmImported out;
  out.tickRate = rate.rate;
  out.ticks = end;
  out.worstCents = counts.worstCents;
  size_t unchangedAtTicks = 0;
  const std::vector<SongWrite> writes = atTicks(timed, rate.rate, end, fade, out.worstSamples, unchangedAtTicks);
  out.exactRate = out.worstSamples == 0;
  out.writes = writes.size();

  const SongTexts texts = chooseTexts(log, options);
  uint32_t firstStop = 0;
  if (auto e = buildSongs(writes, end, rate.rate, texts.texts(), options.split, out, firstStop)) return std::move(*e);
  out.summary = summarize(
      {log, kept.chips, clock, retune.has_value(), counts, unchangedAtTicks, playing, rate, fade, firstStop, texts},
      out);
  return out;
}

}  // namespace song
