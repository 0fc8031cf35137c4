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
constexpr int kProgressRow = 1;
constexpr int kChipHeadRow[platform::kCmsChips] = {2, 9};
constexpr int kFirstVoiceRow[platform::kCmsChips] = {3, 10};
constexpr int kSourceHeaderRow = 17;
constexpr int kFirstSourceRow = 18;
constexpr int kNumberEnd = 3;  // voice numbers end before this column
constexpr int kNoteColumn = 4;
constexpr int kMarkerColumn = 14;  // T, N, E, or "mute"
constexpr int kDivider = 25;       // between the left bar (before) and the right bar (after)
constexpr int kBarCells = 7;
constexpr int kNoiseVoicesEnd = 29;
constexpr int kNoiseRateColumn = 30;
constexpr int kLastColumn = kVoicePanelColumns - 1;  // kept blank, as the first
constexpr int kProgressCells = kVoicePanelColumns - 2;

// The keyboard: one column a semitone over the chips' range (A0 to A8),
// three rows (the black keys' row, the white keys' row, the octaves' names).
constexpr int kLowestKey = 21;
constexpr int kKeys = 97;
constexpr int kKeyboardRows = 3;
// The history: a time column, then a column of cells for each voice.
constexpr int kTimeColumns = 8;
constexpr int kWideStep = 8;    // "C#5   F " or "noise F "
constexpr int kNarrowStep = 3;  // "A4 ", "C# " or "ns ": two letters and a blank

// Code page 437.
constexpr char kFullBlock = '\xDB';
constexpr char kRightHalf = '\xDE';
constexpr char kLeftHalf = '\xDD';
constexpr char kUpperHalf = '\xDF';
constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';
constexpr char kLightShade = '\xB0';
constexpr char kMediumShade = '\xB1';
constexpr char kInfinity = '\xEC';

struct Palette {
  uint8_t dim, text, bright, accent, peak;
  bool colours;  // voices in colours, else in shades
};
// Dark grey, light grey, white, bright cyan and cyan on black. Eight
// colours have no dark grey (bold black is black on most terminals), a
// monochrome screen neither that nor colours.
constexpr Palette kColour{0x08, 0x07, 0x0F, 0x0B, 0x03, true};
constexpr Palette kEightColours{0x07, 0x07, 0x0F, 0x0B, 0x03, true};
constexpr Palette kMonochrome{0x07, 0x07, 0x0F, 0x0F, 0x07, false};

// Each voice's colour, 1..6 (the same for both chips' n-th voice).
uint8_t voiceColour(int voice) { return static_cast<uint8_t>(voice % platform::kCmsChannels + 1); }

class Canvas {
 public:
  Canvas(int columns, int rows)
      : columns_(std::max(columns, 0)),
        rows_(std::max(rows, 0)),
        cells_(static_cast<size_t>(columns_) * rows_, Cell{' ', 0x00}) {}

  // Where the next texts go: from column `origin`, kept within `width`.
  void window(int origin, int width) {
    origin_ = origin;
    width_ = width;
  }
  // Text from `column` on; whatever falls outside the window is dropped.
  void put(int row, int column, std::string_view text, uint8_t attribute) {
    if (row < 0 || row >= rows_) return;
    for (const char c : text) {
      if (column >= 0 && column < width_ && origin_ + column < columns_)
        cells_[static_cast<size_t>(row) * columns_ + origin_ + column] = {static_cast<uint8_t>(c), attribute};
      ++column;
    }
  }
  // Text that ends just before column `end`.
  void putBefore(int row, int end, std::string_view text, uint8_t attribute) {
    put(row, end - static_cast<int>(text.size()), text, attribute);
  }
  void putGlyph(int row, int column, char glyph, uint8_t attribute) {
    put(row, column, std::string_view(&glyph, 1), attribute);
  }
  std::vector<Cell> take() { return std::move(cells_); }

 private:
  int columns_, rows_;
  int origin_ = 0, width_ = 0;
  std::vector<Cell> cells_;
};

// m:ss.s, tenths cut off.
std::string clockText(uint64_t ticks, uint16_t tickRate) {
  const uint64_t tenths = tickRate == 0 ? 0 : ticks / tickRate * 10 + ticks % tickRate * 10 / tickRate;
  const uint64_t seconds = tenths / 10 % 60;
  return std::to_string(tenths / 600) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds) + "." +
         std::to_string(tenths % 10);
}

uint64_t ticksInPass(const platform::CmsPosition& p) { return p.passTicks == 0 ? 0 : p.ticks % p.passTicks; }

void drawPosition(Canvas& canvas, const platform::CmsPosition& p, const Palette& look, uint8_t pausedLook) {
  const uint64_t inPass = ticksInPass(p);
  uint64_t pass = p.passTicks == 0 ? 1 : p.ticks / p.passTicks + 1;
  if (p.repeats != 0) pass = std::min<uint64_t>(pass, p.repeats);
  const std::string at = clockText(inPass, p.tickRate);
  // Paused, the word takes the length's place.
  const std::string length = p.paused ? "  PAUSED" : " / " + clockText(p.passTicks, p.tickRate);
  canvas.put(kPositionRow, 1, at, look.bright);
  canvas.put(kPositionRow, 1 + static_cast<int>(at.size()), length, p.paused ? pausedLook : look.text);
  // The pass, at the right, where the times leave room for it.
  const std::string of = p.repeats == 0 ? std::string(1, kInfinity) : std::to_string(p.repeats);
  const std::string passText = "pass " + std::to_string(pass) + " of " + of;
  if (at.size() + length.size() + passText.size() + 3 <= static_cast<size_t>(kVoicePanelColumns))
    canvas.putBefore(kPositionRow, kLastColumn, passText, look.text);
  // The pass's progress, in half cells.
  const auto halves = p.passTicks == 0 ? 0 : static_cast<int>(inPass * (2 * kProgressCells) / p.passTicks);
  for (int i = 0; i < kProgressCells; ++i) {
    const int left = halves - 2 * i;
    if (left >= 2)
      canvas.putGlyph(kProgressRow, 1 + i, kFullBlock, look.text);
    else if (left == 1)
      canvas.putGlyph(kProgressRow, 1 + i, kLeftHalf, look.text);
    else
      canvas.putGlyph(kProgressRow, 1 + i, kHorizontal, look.dim);
  }
}

// A noise generator's rate: its shift rate, or the voice whose tone clocks it.
std::string rateText(uint8_t rate, int firstVoice) {
  static constexpr const char* kRates[] = {"28k", "14k", "7k"};
  return rate < 3 ? std::string(kRates[rate]) : "v" + std::to_string(firstVoice);
}

// Voice numbers from 1: chip 1's channels, then chip 2's.
int voiceNumber(int chip, int channel) { return chip * platform::kCmsChannels + channel + 1; }

// A side's level 0..15 as the chip puts it out: the amplitude, scaled by
// the envelope where one shapes the channel (which costs the amplitude its
// lowest bit).
float sideLevel(uint8_t amplitude, int envelope, uint8_t envelopeLevel) {
  if (envelope < 0) return amplitude;
  return static_cast<float>((amplitude & 0x0E) * envelopeLevel) / 16.0f;
}

// What one voice makes of its chip's registers.
struct Sound {
  bool tone = false, noise = false, heard = false;
  int envelope = -1;
  float level[2] = {0, 0};  // left, right
};
Sound soundOf(const CmsChipView& chip, uint8_t c) {
  Sound s;
  s.envelope = chip.envelopeOf(c);
  if (chip.soundOn()) {
    s.level[0] = sideLevel(chip.amplitudeLeft(c), s.envelope, s.envelope < 0 ? 0 : chip.envelopeLeft[s.envelope]);
    s.level[1] = sideLevel(chip.amplitudeRight(c), s.envelope, s.envelope < 0 ? 0 : chip.envelopeRight[s.envelope]);
  }
  s.tone = chip.toneOn(c);
  s.noise = chip.noiseOn(c);
  // Neither tone nor noise: a constant level, which no one hears.
  s.heard = (s.tone || s.noise) && (s.level[0] > 0 || s.level[1] > 0);
  if (!s.heard) s.level[0] = s.level[1] = 0;
  return s;
}

// The MIDI note nearest to a tone, and how far off it lies in cents.
long nearestNote(uint8_t octave, uint8_t n, long* cents = nullptr) {
  const double hz = platform::kCmsClockHz * std::ldexp(1.0, octave & 7) / (512.0 * (511 - n));
  const double semitones = 69.0 + 12.0 * std::log2(hz / 440.0);
  const long nearest = std::lround(semitones);
  if (cents) *cents = std::lround((semitones - static_cast<double>(nearest)) * 100.0);
  return nearest;
}

constexpr const char* kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
std::string noteName(long note) { return std::string(kNoteNames[note % 12]) + std::to_string(note / 12 - 1); }

// What a voice sounds: its note, or -1, or kNoise.
int keyOf(const CmsChipView& chip, uint8_t c, const Sound& s) {
  if (!s.heard) return -1;
  if (!s.tone) return PanelMemory::kNoise;
  return static_cast<int>(nearestNote(chip.octave(c), chip.toneNumber(c)));
}

// A peak as it stands at `now`: held, then falling back.
float peakAt(const PanelMemory::Voice& v, int side, uint64_t now) {
  const uint64_t since = now > v.peakAt[side] ? now - v.peakAt[side] : 0;
  if (since <= PanelMemory::kPeakHoldMicros) return v.peak[side];
  const float fall = static_cast<float>(since - PanelMemory::kPeakHoldMicros) / 1e6f * PanelMemory::kPeakFallPerSecond;
  return std::max(0.0f, v.peak[side] - fall);
}

int halvesOf(float level) { return static_cast<int>(std::lround(level * (2 * kBarCells) / 15.0f)); }

// A bar of kBarCells cells in half-cell steps, growing away from the
// divider, and its peak beyond it.
void drawBar(Canvas& canvas, int row, float level, float peak, bool leftSide, uint8_t attribute,
             uint8_t peakAttribute) {
  const int halves = halvesOf(level);
  const auto glyphAt = [&](int left) { return left >= 2 ? kFullBlock : (leftSide ? kRightHalf : kLeftHalf); };
  const auto column = [&](int i) { return leftSide ? kDivider - 1 - i : kDivider + 1 + i; };
  for (int i = 0; i < kBarCells; ++i) {
    const int left = halves - 2 * i;
    if (left <= 0) break;
    canvas.putGlyph(row, column(i), glyphAt(left), attribute);
  }
  const int peakHalves = halvesOf(peak);
  if (peakHalves > halves) {
    const int i = (peakHalves - 1) / 2;
    if (2 * i >= halves) canvas.putGlyph(row, column(i), glyphAt(peakHalves - 2 * i), peakAttribute);
  }
}

std::string soundText(const CmsChipView& chip, int chipIndex, uint8_t c, const Sound& s) {
  const int group = c / 3;
  return s.tone ? toneName(chip.octave(c), chip.toneNumber(c))
                : "noise " + rateText(chip.noiseRate(static_cast<uint8_t>(group)), voiceNumber(chipIndex, 3 * group));
}

void drawVoice(Canvas& canvas, int row, int chipIndex, const CmsChipView& chip, uint8_t c,
               const PanelMemory::Voice& memory, uint64_t now, bool muted, const Palette& look) {
  const Sound s = soundOf(chip, c);
  canvas.putBefore(row, kNumberEnd, std::to_string(voiceNumber(chipIndex, c)), s.heard ? look.text : look.dim);
  canvas.put(row, kDivider, std::string_view(&kVertical, 1), look.dim);
  const uint8_t barLook = muted ? look.dim : look.accent;
  drawBar(canvas, row, s.level[0], peakAt(memory, 0, now), true, barLook, look.peak);
  drawBar(canvas, row, s.level[1], peakAt(memory, 1, now), false, barLook, look.peak);
  // The word, and a blank before a full left bar, which it would touch.
  if (muted) {
    canvas.put(row, kMarkerColumn, "mute", look.accent);
    canvas.putGlyph(row, kMarkerColumn + 4, ' ', 0x00);
  }
  if (!s.heard) {
    // Fallen silent a moment ago: what it played, dimmed.
    if (memory.heardAt != 0 && now >= memory.heardAt && now - memory.heardAt < PanelMemory::kHoldMicros)
      canvas.put(row, kNoteColumn, soundText(memory.chip, chipIndex, c, soundOf(memory.chip, c)), look.dim);
    return;
  }
  canvas.put(row, kNoteColumn, soundText(chip, chipIndex, c, s), muted ? look.dim : look.bright);
  if (muted) return;
  canvas.put(row, kMarkerColumn, "T", s.tone ? look.bright : look.dim);
  canvas.put(row, kMarkerColumn + 1, "N", s.noise ? look.bright : look.dim);
  canvas.put(row, kMarkerColumn + 2, "E", s.envelope >= 0 ? look.bright : look.dim);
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

constexpr uint16_t kAllVoices = (1u << kPanelVoices) - 1;
constexpr uint16_t chipVoices(int chip) {
  return static_cast<uint16_t>(((1u << platform::kCmsChannels) - 1) << (chip * platform::kCmsChannels));
}

void drawPanel(Canvas& canvas, const ChipState& state, const PanelMemory& memory, uint16_t muted, const Palette& look,
               uint8_t pausedLook) {
  drawPosition(canvas, state.position, look, pausedLook);
  for (int i = 0; i < platform::kCmsChips; ++i) {
    const bool chipMuted = (muted & chipVoices(i)) == chipVoices(i);
    canvas.put(kChipHeadRow[i], 1, "chip " + std::to_string(i + 1), chipMuted ? look.accent : look.text);
    if (chipMuted) canvas.put(kChipHeadRow[i], 8, "mute", look.accent);
  }
  canvas.putBefore(kChipHeadRow[0], kDivider, "left", look.dim);
  canvas.put(kChipHeadRow[0], kDivider + 1, "right", look.dim);
  canvas.put(kSourceHeaderRow, kNoteColumn, "envelope", look.dim);
  canvas.putBefore(kSourceHeaderRow, kNoiseVoicesEnd, "noise", look.dim);
  for (int i = 0; i < platform::kCmsChips; ++i) {
    const CmsChipView& chip = state.chips[static_cast<size_t>(i)];
    for (uint8_t c = 0; c < platform::kCmsChannels; ++c) {
      const int v = i * platform::kCmsChannels + c;
      drawVoice(canvas, kFirstVoiceRow[i] + c, i, chip, c, memory.voices[static_cast<size_t>(v)], memory.at,
                (muted >> v) & 1, look);
    }
    for (uint8_t g = 0; g < 2; ++g) drawSources(canvas, kFirstSourceRow + 2 * i + g, i, chip, g, look);
  }
}

bool isBlackKey(int key) {
  const int n = key % 12;
  return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

void drawKeyboard(Canvas& canvas, int top, const ChipState& state, uint16_t muted, const Palette& look) {
  std::array<int, kKeys> litBy{};
  litBy.fill(-1);
  for (int v = 0; v < kPanelVoices; ++v) {
    if ((muted >> v) & 1) continue;
    const CmsChipView& chip = state.chips[static_cast<size_t>(v / platform::kCmsChannels)];
    const auto c = static_cast<uint8_t>(v % platform::kCmsChannels);
    const Sound s = soundOf(chip, c);
    const int key = keyOf(chip, c, s) - kLowestKey;
    if (s.tone && key >= 0 && key < kKeys) litBy[static_cast<size_t>(key)] = v;
  }
  for (int k = 0; k < kKeys; ++k) {
    const int key = kLowestKey + k;
    const int v = litBy[static_cast<size_t>(k)];
    Cell lit{' ', 0x00};
    if (v >= 0) {
      const bool second = v >= platform::kCmsChannels;
      // A colour for each voice, lighter on the second chip; shades on a
      // monochrome screen.
      lit = look.colours ? Cell{static_cast<uint8_t>(second ? kMediumShade : ' '),
                                static_cast<uint8_t>(voiceColour(v) << 4 | 0x0F)}
                         : Cell{static_cast<uint8_t>(second ? kLightShade : kMediumShade), look.bright};
    }
    const Cell white{' ', 0x70};
    const Cell black{' ', 0x00};
    const Cell top0 = v >= 0 ? lit : isBlackKey(key) ? black : white;
    const Cell top1 = v >= 0 && !isBlackKey(key) ? lit : white;
    canvas.putGlyph(top, k, static_cast<char>(top0.character), top0.attribute);
    canvas.putGlyph(top + 1, k, static_cast<char>(top1.character), top1.attribute);
    if (key % 12 == 0) canvas.put(top + 2, k, "C" + std::to_string(key / 12 - 1), look.dim);
  }
}

// One voice's step in `width` cells, the last of them kept blank: the
// note (or noise) and its level, a mark where the voice sounds on.
std::string stepText(const PanelMemory::Step& step, int width) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (step.kind == PanelMemory::Step::Nothing) return "";
  if (step.kind == PanelMemory::Step::Goes) return std::string(1, kVertical);
  // "C#5   F" in the widest cells, "C#5 F" or "C#5F" in narrower ones;
  // the name alone where the level does not fit, cut where it does not
  // fit either ("C#" in the narrowest).
  const auto room = static_cast<size_t>(width - 1);
  std::string name = step.kind == PanelMemory::Step::Noise ? (room >= 6 ? "noise" : "nse") : noteName(step.note);
  if (name.size() + 1 > room) return name.substr(0, room);
  name.resize(room - 1, ' ');
  return name + kHex[step.level & 15];
}

void drawHistory(Canvas& canvas, const PanelLayout& layout, const PanelMemory& memory, bool paused,
                 const Palette& look) {
  int width = layout.historyColumns;
  const bool times = width >= kTimeColumns + kPanelVoices * kNarrowStep + kNarrowStep;
  if (times) width -= kTimeColumns;
  const int step = std::min(kWideStep, width / kPanelVoices);
  if (step < kNarrowStep) return;
  const int first = times ? kTimeColumns : 0;
  const int top = layout.historyRow;
  const auto voiceLook = [&](int v) {
    if (paused) return look.dim;
    return look.colours ? static_cast<uint8_t>(0x08 | voiceColour(v)) : look.bright;
  };
  if (times) canvas.put(top, 1, "time", look.dim);
  for (int v = 0; v < kPanelVoices; ++v) canvas.put(top, first + v * step, std::to_string(v + 1), voiceLook(v));
  const size_t shown =
      std::min({memory.rowCount, PanelMemory::kHistoryRows, static_cast<size_t>(std::max(layout.historyRows - 1, 0))});
  for (size_t i = 0; i < shown; ++i) {
    const PanelMemory::Row& r = memory.rows[(memory.rowCount - 1 - i) % PanelMemory::kHistoryRows];
    const int row = top + 1 + static_cast<int>(i);
    if (times) canvas.put(row, 1, clockText(r.ticks, r.tickRate), look.dim);
    for (int v = 0; v < kPanelVoices; ++v) {
      const PanelMemory::Step& s = r.steps[static_cast<size_t>(v)];
      canvas.put(row, first + v * step, stepText(s, step), s.kind == PanelMemory::Step::Goes ? look.dim : voiceLook(v));
    }
  }
}

}  // namespace

std::string toneName(uint8_t octave, uint8_t n) {
  long cents = 0;
  const long nearest = nearestNote(octave, n, &cents);
  return noteName(nearest) + (cents < 0 ? " -" : " +") + std::to_string(std::labs(cents));
}

std::optional<PanelLayout> panelLayout(int width, int height, int screenColumns, int screenRows) {
  PanelLayout l;
  l.screenColumns = screenColumns;
  l.screenRows = screenRows;
  l.columns = screenColumns + kVoicePanelColumns;
  l.rows = screenRows;
  if (width < l.columns || height < l.rows) return std::nullopt;
  if (height >= std::max(kKeyboardFromRows, l.rows + 1 + kKeyboardRows) && l.columns >= kKeys) {
    l.keyboard = true;
    l.keyboardRow = l.rows + 1;
    l.rows = l.keyboardRow + kKeyboardRows;
  }
  // Under the rest where the height allows (the last row kept free),
  // else beside it.
  constexpr int kLeastHistoryRows = 6;
  if (height >= std::max(kHistoryFromRows, l.rows + 2 + kLeastHistoryRows)) {
    l.history = true;
    l.historyRow = l.rows + 1;
    l.historyColumn = 0;
    l.historyColumns = l.columns;
    l.historyRows = std::min<int>(height - l.historyRow - 1, 1 + static_cast<int>(PanelMemory::kHistoryRows));
    l.rows = l.historyRow + l.historyRows;
  } else if (width >= std::max(kHistoryFromColumns, l.columns + kPanelVoices * kNarrowStep)) {
    l.history = true;
    l.historyRow = 0;
    l.historyColumn = l.columns;
    l.historyColumns = std::min(width - l.columns, kTimeColumns + kPanelVoices * kWideStep);
    l.historyRows = l.rows;
    l.columns += l.historyColumns;
  }
  return l;
}

void remember(PanelMemory& memory, const ChipState& state) {
  const uint64_t now = state.heardAt;
  if (now <= memory.at && memory.at != 0) return;
  memory.at = now;
  PanelMemory::Row row;
  row.ticks = ticksInPass(state.position);
  row.tickRate = state.position.tickRate;
  bool news = false;
  for (int v = 0; v < kPanelVoices; ++v) {
    const CmsChipView& chip = state.chips[static_cast<size_t>(v / platform::kCmsChannels)];
    const auto c = static_cast<uint8_t>(v % platform::kCmsChannels);
    PanelMemory::Voice& m = memory.voices[static_cast<size_t>(v)];
    const Sound s = soundOf(chip, c);
    for (int side = 0; side < 2; ++side) {
      if (s.level[side] >= peakAt(m, side, now)) {
        m.peak[side] = s.level[side];
        m.peakAt[side] = now;
      }
    }
    const int key = keyOf(chip, c, s);
    PanelMemory::Step& step = row.steps[static_cast<size_t>(v)];
    if (key >= 0) {
      m.heardAt = now;
      m.chip = chip;
      const bool onset = key != m.key;
      news = news || onset;
      step.kind = !onset                       ? PanelMemory::Step::Goes
                  : key == PanelMemory::kNoise ? PanelMemory::Step::Noise
                                               : PanelMemory::Step::Note;
      step.note = static_cast<uint8_t>(key & 0x7F);
      step.level = static_cast<uint8_t>(std::lround(std::max(s.level[0], s.level[1])));
    }
    m.key = key;
  }
  if (!news) return;
  row.heardAt = now;
  if (memory.rowCount > 0) {
    PanelMemory::Row& last = memory.rows[(memory.rowCount - 1) % PanelMemory::kHistoryRows];
    if (now < last.heardAt + PanelMemory::kRowMicros) {
      // Too soon for a row of its own: the new notes join the last row.
      for (size_t v = 0; v < row.steps.size(); ++v)
        if (row.steps[v].kind == PanelMemory::Step::Note || row.steps[v].kind == PanelMemory::Step::Noise ||
            last.steps[v].kind == PanelMemory::Step::Nothing)
          last.steps[v] = row.steps[v];
      return;
    }
  }
  memory.rows[memory.rowCount % PanelMemory::kHistoryRows] = row;
  ++memory.rowCount;
}

std::vector<Cell> drawVoicePanel(const ChipState& state, const PanelMemory& memory, uint16_t muted,
                                 const PanelLayout& layout, PanelLook lookOf) {
  Canvas canvas(layout.columns, layout.rows);
  const platform::CmsPosition& p = state.position;
  if (!p.playing) return canvas.take();
  Palette look = lookOf == PanelLook::Monochrome     ? kMonochrome
                 : lookOf == PanelLook::EightColours ? kEightColours
                                                     : kColour;
  const uint8_t pausedLook = look.bright;
  if (p.paused) look = {look.dim, look.dim, look.dim, look.dim, look.dim, look.colours};

  canvas.window(layout.screenColumns, kVoicePanelColumns);
  drawPanel(canvas, state, memory, muted, look, pausedLook);
  if (layout.keyboard) {
    canvas.window(std::max(0, (layout.screenColumns + kVoicePanelColumns - kKeys) / 2), kKeys);
    drawKeyboard(canvas, layout.keyboardRow, state, muted, look);
  }
  if (layout.history) {
    canvas.window(layout.historyColumn, layout.historyColumns);
    drawHistory(canvas, layout, memory, p.paused, look);
  }
  return canvas.take();
}

std::vector<Cell> drawVoicePanel(const ChipState& state, int rows, bool monochrome) {
  PanelLayout layout;
  layout.columns = kVoicePanelColumns;
  layout.rows = std::max(rows, 0);
  return drawVoicePanel(state, PanelMemory{}, 0, layout, monochrome ? PanelLook::Monochrome : PanelLook::Colour);
}

PanelTarget panelTarget(const PanelLayout& layout, int row, int column) {
  const int c = column - layout.screenColumns;
  if (c < 0 || c >= kVoicePanelColumns) return {};
  for (int i = 0; i < platform::kCmsChips; ++i) {
    if (row == kChipHeadRow[i]) return {PanelTarget::Chip, i};
    const int channel = row - kFirstVoiceRow[i];
    if (channel >= 0 && channel < platform::kCmsChannels)
      return {c < kNumberEnd ? PanelTarget::VoiceNumber : PanelTarget::Voice, i * platform::kCmsChannels + channel};
  }
  return {};
}

uint16_t mutedAfterClick(uint16_t muted, const PanelTarget& target, bool doubleClick) {
  switch (target.kind) {
    case PanelTarget::Nothing: return muted;
    case PanelTarget::Voice:
      if (!doubleClick) return static_cast<uint16_t>(muted ^ (1u << target.index));
      [[fallthrough]];
    case PanelTarget::VoiceNumber: {
      const auto alone = static_cast<uint16_t>(kAllVoices & ~(1u << target.index));
      return muted == alone ? 0 : alone;
    }
    case PanelTarget::Chip: {
      const uint16_t chip = chipVoices(target.index);
      return (muted & chip) == chip ? static_cast<uint16_t>(muted & ~chip) : static_cast<uint16_t>(muted | chip);
    }
  }
  return muted;
}

}  // namespace host
