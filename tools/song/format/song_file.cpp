#include "song/format/song_file.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "platform/bios/cp437.h"
#include "platform/cms/song.h"

namespace song {

std::optional<ChipTone> chipToneFor(double frequency) {
  if (!(frequency > 0) || !std::isfinite(frequency)) return std::nullopt;
  std::optional<ChipTone> best;
  double bestCents = 0;
  // Each octave covers n = 0..255; the nearest of the candidates wins, so a
  // pitch at an octave's edge may take the next octave's n = 0.
  for (int octave = 0; octave <= 7; ++octave) {
    const double n = 511.0 - kChipClock * std::ldexp(1.0, octave) / (512.0 * frequency);
    // Past an octave's ends its nearest n is 0 or 255 (the chip's lowest and
    // highest pitches are then the nearest it has).
    const long rounded = std::lround(std::clamp(n, 0.0, 255.0));
    const ChipTone t{static_cast<uint8_t>(octave), static_cast<uint8_t>(rounded)};
    const double cents = std::fabs(centsOff(t, frequency));
    if (!best || cents < bestCents) {
      best = t;
      bestCents = cents;
    }
  }
  // Beyond a semitone from anything the chip plays is out of range.
  if (best && bestCents > 100.0) return std::nullopt;
  return best;
}

double frequencyOf(ChipTone t) { return kChipClock * std::ldexp(1.0, t.octave) / (512.0 * (511 - t.tone)); }
double midiFrequency(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }
double centsOff(ChipTone t, double wanted) { return 1200.0 * std::log2(frequencyOf(t) / wanted); }

std::optional<std::string> toCp437(std::string_view s) {
  bool wellFormed = true;
  const std::u32string text = base::decodeUtf8(s, &wellFormed);
  if (!wellFormed) return std::nullopt;
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x20 || cp == 0x7F) return std::nullopt;
    const auto c = cp < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(cp)) : platform::cp437FromCodePoint(cp);
    if (!c) return std::nullopt;
    out += static_cast<char>(*c);
  }
  return out;
}

std::string fromCp437(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += platform::cp437Glyph(static_cast<uint8_t>(c));
  return out;
}

void SongWriter::write(uint32_t tick, int chip, uint8_t reg, uint8_t value) {
  writes_.push_back(
      {tick, static_cast<uint32_t>(writes_.size()), static_cast<uint8_t>(chip * platform::kOpChip1Base + reg), value});
  end_ = std::max(end_, tick);
}

void SongWriter::extendTo(uint32_t tick) { end_ = std::max(end_, tick); }

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void appendWait(std::vector<uint8_t>& out, uint32_t ticks) {
  while (ticks > 0) {
    if (ticks <= 64) {
      out.push_back(static_cast<uint8_t>(platform::kOpShortWait + ticks - 1));
      return;
    }
    const uint32_t chunk = std::min<uint32_t>(ticks, 0xFFFF);
    out.push_back(platform::kOpLongWait);
    out.push_back(static_cast<uint8_t>(chunk));
    out.push_back(static_cast<uint8_t>(chunk >> 8));
    ticks -= chunk;
  }
}

std::vector<uint8_t> SongWriter::build(const Texts& texts, uint16_t tickRate) const {
  // Writes mostly come in time order already: sorting is then left out.
  std::vector<Write> sorted = writes_;
  const auto earlier = [](const Write& a, const Write& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  };
  if (!std::is_sorted(sorted.begin(), sorted.end(), earlier)) std::sort(sorted.begin(), sorted.end(), earlier);
  std::vector<uint8_t> out(platform::kSongHeaderBytes, 0);
  out[0] = 'C';
  out[1] = 'M';
  out[2] = platform::kSongVersion;
  out[4] = static_cast<uint8_t>(tickRate & 0xFF);
  out[5] = static_cast<uint8_t>(tickRate >> 8);
  const std::string* fields[3] = {&texts.title, &texts.composer, &texts.remarks};
  for (size_t t = 0; t < 3; ++t)
    for (size_t i = 0; i < kTextBytes; ++i)
      out[kTextBytes * (t + 1) + i] = i < fields[t]->size() ? static_cast<uint8_t>((*fields[t])[i]) : ' ';
  // Writes of one tick happen at one instant: of two to one register only
  // the later one counts. Envelope registers are the exception, since each
  // write also clocks an envelope on the external clock, and so is 1Ch,
  // whose sync bit acts when it is set and again when it is cleared.
  std::vector<bool> superseded(sorted.size(), false);
  for (size_t begin = 0; begin < sorted.size();) {
    size_t end = begin;
    while (end < sorted.size() && sorted[end].tick == sorted[begin].tick) ++end;
    bool seen[64] = {};
    for (size_t i = end; i-- > begin;) {
      const uint8_t op = sorted[i].opcode;
      const uint8_t reg = op % platform::kOpChip1Base;
      if (reg == kRegEnvelope || reg == kRegEnvelope + 1 || reg == kRegControl) continue;
      if (seen[op]) superseded[i] = true;
      seen[op] = true;
    }
    begin = end;
  }
  uint32_t now = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (superseded[i]) continue;
    const Write& w = sorted[i];
    appendWait(out, w.tick - now);
    now = w.tick;
    out.push_back(w.opcode);
    out.push_back(w.value);
  }
  appendWait(out, end_ - now);
  out.push_back(platform::kOpEnd);
  // The player loads whole 16-bit words only: an odd last byte (the end
  // mark) would be left behind, so a pad byte follows it.
  if (out.size() % 2 != 0) out.push_back(0x00);
  return out;
}

}  // namespace song
