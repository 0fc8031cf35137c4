#include "host/terminal/voice_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/cms/chip.h"

namespace host {

namespace {

using platform::CmsChipView;

// Rows and columns of the panel.
constexpr int kPositionRow = 0;
constexpr int kVoiceHeaderRow = 2;
constexpr int kFirstVoiceRow[platform::kCmsChips] = {3, 10};
constexpr int kSourceHeaderRow = 17;
constexpr int kFirstSourceRow = 18;
constexpr int kNumberEnd = 3;  // voice numbers end before this column
constexpr int kNoteColumn = 4;
constexpr int kMarkerColumn = 14;  // T, N, E
constexpr int kDivider = 25;       // between the left bar (before) and the right bar (after)
constexpr int kBarCells = 7;
constexpr int kNoiseVoicesEnd = 29;
constexpr int kNoiseRateColumn = 30;
constexpr int kLastColumn = kVoicePanelColumns - 1;  // kept blank, as the first

// Code page 437.
constexpr char kFullBlock = '\xDB';
constexpr char kRightHalf = '\xDE';
constexpr char kLeftHalf = '\xDD';
constexpr char kUpperHalf = '\xDF';
constexpr char kVertical = '\xB3';
constexpr char kInfinity = '\xEC';

struct Palette {
  uint8_t dim, text, bright, accent;
};
// Dark grey, light grey, white and bright cyan on black; a monochrome
// screen has no dark grey (it would show nothing) and no colour.
constexpr Palette kColour{0x08, 0x07, 0x0F, 0x0B};
constexpr Palette kMonochrome{0x07, 0x07, 0x0F, 0x0F};

class Canvas {
 public:
  explicit Canvas(int rows)
      : rows_(std::max(rows, 0)), cells_(static_cast<size_t>(rows_) * kVoicePanelColumns, Cell{' ', 0x00}) {}

  // Text from `column` on; whatever falls outside the panel is dropped.
  void put(int row, int column, std::string_view text, uint8_t attribute) {
    if (row < 0 || row >= rows_) return;
    for (const char c : text) {
      if (column >= 0 && column < kVoicePanelColumns)
        cells_[static_cast<size_t>(row) * kVoicePanelColumns + column] = {static_cast<uint8_t>(c), attribute};
      ++column;
    }
  }
  // Text that ends just before column `end`.
  void putBefore(int row, int end, std::string_view text, uint8_t attribute) {
    put(row, end - static_cast<int>(text.size()), text, attribute);
  }
  std::vector<Cell> take() { return std::move(cells_); }

 private:
  int rows_;
  std::vector<Cell> cells_;
};

// m:ss.s, tenths cut off.
std::string clockText(uint64_t ticks, uint16_t tickRate) {
  const uint64_t tenths = tickRate == 0 ? 0 : ticks / tickRate * 10 + ticks % tickRate * 10 / tickRate;
  const uint64_t seconds = tenths / 10 % 60;
  return std::to_string(tenths / 600) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds) + "." +
         std::to_string(tenths % 10);
}

void drawPosition(Canvas& canvas, const platform::CmsPosition& p, const Palette& look) {
  const uint64_t inPass = p.passTicks == 0 ? 0 : p.ticks % p.passTicks;
  uint64_t pass = p.passTicks == 0 ? 1 : p.ticks / p.passTicks + 1;
  if (p.repeats != 0) pass = std::min<uint64_t>(pass, p.repeats);
  const std::string at = clockText(inPass, p.tickRate);
  const std::string length = " / " + clockText(p.passTicks, p.tickRate);
  canvas.put(kPositionRow, 1, at, look.bright);
  canvas.put(kPositionRow, 1 + static_cast<int>(at.size()), length, look.text);
  // The pass, at the right, where the times leave room for it.
  const std::string of = p.repeats == 0 ? std::string(1, kInfinity) : std::to_string(p.repeats);
  const std::string passText = "pass " + std::to_string(pass) + " of " + of;
  if (at.size() + length.size() + passText.size() + 3 <= static_cast<size_t>(kVoicePanelColumns))
    canvas.putBefore(kPositionRow, kLastColumn, passText, look.text);
}

// A noise generator's rate: its shift rate, or the voice whose tone clocks it.
std::string rateText(uint8_t rate, int firstVoice) {
  static constexpr const char* kRates[] = {"28k", "14k", "7k"};
  return rate < 3 ? std::string(kRates[rate]) : "v" + std::to_string(firstVoice);
}

// Voice numbers from 1: chip 0's channels, then chip 1's.
int voiceNumber(int chip, int channel) { return chip * platform::kCmsChannels + channel + 1; }

// A side's level 0..15 as the chip puts it out: the amplitude, scaled by
// the envelope where one shapes the channel (which costs the amplitude its
// lowest bit).
float sideLevel(uint8_t amplitude, int envelope, uint8_t envelopeLevel) {
  if (envelope < 0) return amplitude;
  return static_cast<float>((amplitude & 0x0E) * envelopeLevel) / 16.0f;
}

// A bar of kBarCells cells in half-cell steps, growing away from the divider.
void drawBar(Canvas& canvas, int row, float level, bool leftSide, uint8_t attribute) {
  const auto halves = static_cast<int>(std::lround(level * (2 * kBarCells) / 15.0f));
  for (int i = 0; i < kBarCells; ++i) {
    const int left = halves - 2 * i;
    if (left <= 0) break;
    const char glyph = left >= 2 ? kFullBlock : (leftSide ? kRightHalf : kLeftHalf);
    canvas.put(row, leftSide ? kDivider - 1 - i : kDivider + 1 + i, std::string_view(&glyph, 1), attribute);
  }
}

void drawVoice(Canvas& canvas, int row, int chipIndex, const CmsChipView& chip, uint8_t c, const Palette& look) {
  const int envelope = chip.envelopeOf(c);
  float left = 0, right = 0;
  if (chip.soundOn()) {
    left = sideLevel(chip.amplitudeLeft(c), envelope, envelope < 0 ? 0 : chip.envelopeLeft[envelope]);
    right = sideLevel(chip.amplitudeRight(c), envelope, envelope < 0 ? 0 : chip.envelopeRight[envelope]);
  }
  const bool tone = chip.toneOn(c);
  const bool noise = chip.noiseOn(c);
  // Neither tone nor noise: a constant level, which no one hears.
  const bool heard = (tone || noise) && (left > 0 || right > 0);
  canvas.putBefore(row, kNumberEnd, std::to_string(voiceNumber(chipIndex, c)), heard ? look.text : look.dim);
  canvas.put(row, kDivider, std::string_view(&kVertical, 1), look.dim);
  if (!heard) return;
  const int group = c / 3;
  const std::string what =
      tone ? toneName(chip.octave(c), chip.toneNumber(c))
           : "noise " + rateText(chip.noiseRate(static_cast<uint8_t>(group)), voiceNumber(chipIndex, 3 * group));
  canvas.put(row, kNoteColumn, what, look.bright);
  canvas.put(row, kMarkerColumn, "T", tone ? look.bright : look.dim);
  canvas.put(row, kMarkerColumn + 1, "N", noise ? look.bright : look.dim);
  canvas.put(row, kMarkerColumn + 2, "E", envelope >= 0 ? look.bright : look.dim);
  drawBar(canvas, row, left, true, look.accent);
  drawBar(canvas, row, right, false, look.accent);
}

// An envelope's shape as a small picture and a word, and how it runs.
std::string envelopeText(uint8_t control, uint8_t shape) {
  static constexpr const char* kPictures[] = {"____", "", "\\___", "\\\\\\\\", "/\\__", "/\\/\\", "/|__", "////"};
  std::string text = shape == 1 ? std::string(4, kUpperHalf) : std::string(kPictures[shape]);
  text += shape == 0 ? " zero" : shape == 1 ? " full" : (shape & 1) ? " loop" : " once";
  if (control & platform::CmsEnvelope::kInvertRight) text += " inv";
  if (control & platform::CmsEnvelope::kThreeBit) text += " 3b";
  if (control & platform::CmsEnvelope::kExternalClock) text += " ext";
  return text;
}

void drawSources(Canvas& canvas, int row, int chipIndex, const CmsChipView& chip, uint8_t g, const Palette& look) {
  const int envelopeVoice = voiceNumber(chipIndex, platform::CmsChip::kEnvelopeChannel[g]);
  canvas.putBefore(row, kNumberEnd, std::to_string(envelopeVoice), look.dim);
  if (chip.envelopeOn(g))
    canvas.put(row, kNoteColumn, envelopeText(chip.envelopeControl(g), chip.envelopeShape(g)), look.text);
  else
    canvas.put(row, kNoteColumn, "off", look.dim);
  const int first = voiceNumber(chipIndex, 3 * g);
  bool listened = false;
  for (uint8_t c = static_cast<uint8_t>(3 * g); c < 3 * g + 3; ++c) listened = listened || chip.noiseOn(c);
  canvas.putBefore(row, kNoiseVoicesEnd, std::to_string(first) + "-" + std::to_string(first + 2), look.dim);
  canvas.put(row, kNoiseRateColumn, rateText(chip.noiseRate(g), first), listened ? look.text : look.dim);
}

}  // namespace

std::string toneName(uint8_t octave, uint8_t n) {
  static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const double hz = platform::kCmsClockHz * std::ldexp(1.0, octave & 7) / (512.0 * (511 - n));
  const double semitones = 69.0 + 12.0 * std::log2(hz / 440.0);  // MIDI note numbers
  const long nearest = std::lround(semitones);
  const long cents = std::lround((semitones - static_cast<double>(nearest)) * 100.0);
  return std::string(kNames[nearest % 12]) + std::to_string(nearest / 12 - 1) + (cents < 0 ? " -" : " +") +
         std::to_string(std::labs(cents));
}

std::vector<Cell> drawVoicePanel(const ChipState& state, int rows, bool monochrome) {
  Canvas canvas(rows);
  const platform::CmsPosition& p = state.position;
  if (!p.playing) return canvas.take();
  Palette look = monochrome ? kMonochrome : kColour;
  if (p.paused) look = {look.dim, look.dim, look.dim, look.dim};

  drawPosition(canvas, p, look);
  canvas.put(kVoiceHeaderRow, kNoteColumn, "note", look.dim);
  canvas.putBefore(kVoiceHeaderRow, kDivider, "left", look.dim);
  canvas.put(kVoiceHeaderRow, kDivider + 1, "right", look.dim);
  canvas.put(kSourceHeaderRow, kNoteColumn, "envelope", look.dim);
  canvas.putBefore(kSourceHeaderRow, kNoiseVoicesEnd, "noise", look.dim);
  for (int i = 0; i < platform::kCmsChips; ++i) {
    const CmsChipView& chip = state.chips[static_cast<size_t>(i)];
    for (uint8_t c = 0; c < platform::kCmsChannels; ++c) drawVoice(canvas, kFirstVoiceRow[i] + c, i, chip, c, look);
    for (uint8_t g = 0; g < 2; ++g) drawSources(canvas, kFirstSourceRow + 2 * i + g, i, chip, g, look);
  }
  return canvas.take();
}

}  // namespace host
