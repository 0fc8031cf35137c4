/*
 * Feeds hand-built chip states to the voice panel's drawing code and compares the cells that come
 * back, as text and as colour attributes. The first tests call the three-argument drawVoicePanel,
 * which returns the 34-column panel alone; the later ones go through shown(), which asks
 * panelLayout for a whole terminal and draws with a PanelMemory, a mute mask and a look. Where
 * time matters, a test sets heardAt, hands the state to remember() and then draws, so held notes,
 * peaks and history come from the memory rather than from the state.
 */
#include "host/terminal/voice_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/terminal/glyph_set.h"
#include "platform/bios/cp437.h"

namespace {

using host::ChipState;
using host::kVoicePanelColumns;

constexpr int kRows = 25;

// At 100 ticks a second the pass of 3200 ticks lasts 32.0 s and tick 290 lies 2.9 s into it. No
// register is written here, so a test that wants a voice heard also writes sound enable (1Ch) and
// the voice's own registers.
ChipState playing() {
  ChipState s;
  s.position.playing = true;
  s.position.tickRate = 100;
  s.position.passTicks = 3200;
  s.position.ticks = 290;
  s.position.repeats = 1;
  return s;
}

// A row as the terminal shows it (in UTF-8 unless told), trailing blanks cut.
std::string rowText(const std::vector<host::Cell>& cells, int row, const host::GlyphSet& glyphs = {}) {
  // One cell may add several bytes (a block is three in UTF-8), so an index into this string is
  // not a column. Checks that need a column read the cells instead.
  std::string s;
  for (int c = 0; c < kVoicePanelColumns; ++c) s += glyphs.plain(cells[row * kVoicePanelColumns + c].character);
  // On a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole string
  // is erased and the result is empty.
  return s.erase(s.find_last_not_of(' ') + 1);
}

// Row and column count from 0 and are not range-checked; both must lie inside the panel that was
// drawn.
uint8_t attributeAt(const std::vector<host::Cell>& cells, int row, int column) {
  return cells[row * kVoicePanelColumns + column].attribute;
}

// Rows of the voices: 1-6 from row 3, 7-12 from row 10.
int voiceRow(int voice) { return voice <= 6 ? 2 + voice : 3 + voice; }

// A voice that makes no sound: its number and the bars' divider.
std::string silentRow(int voice) {
  // The number ends in column 2 and 22 blanks follow, which puts the divider in column 25. The
  // left bar therefore grows leftwards from column 24 to 18 and the right one from 26 to 32.
  return std::string(voice < 10 ? "  " : " ") + std::to_string(voice) + std::string(22, ' ') + "│";
}

// Each case makes one voice audible through raw registers and compares its whole row: number, note
// with its offset or noise source, the T, N and E markers, then the two bars.
TEST(VoicePanel, EachVoiceRowShowsWhatItsRegistersMakeOfIt) {
  struct Case {
    const char* what;
    int chip;
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // register, value; sound enable is set
    std::pair<uint8_t, uint8_t> envelope;             // levels of envelope 0, left and right
    int voice;
    std::string row;
  };
  // In an amplitude byte the low four bits are the left side and the high four the right. A side
  // has 7 cells, or 14 half cells, for levels 0 to 15, rounded to the nearest half: level 7 gives
  // 6.53 and level 8 gives 7.47, so both draw 7 halves (three cells and a half), while level 1
  // gives 0.93 and still shows one half.
  const Case cases[] = {
      {"a tone at full on both sides",
       0,
       {{0x00, 0xFF}, {0x08, 105}, {0x10, 0x04}, {0x14, 0x01}},
       {},
       1,
       "  1 C#5 -10   TNE ███████│███████"},
      {"the top tone, one side, in half cells",
       1,
       {{0x04, 0x07}, {0x0C, 255}, {0x12, 0x07}, {0x14, 0x10}},
       {},
       11,
       " 11 A8 -12    TNE    ▐███│"},
      {"the lowest tone, a half cell each side", 0, {{0x00, 0x11}, {0x14, 0x01}}, {}, 1, "  1 A0 -9     TNE       ▐│▌"},
      {"half way between two notes",
       0,
       {{0x01, 0xFF}, {0x09, 17}, {0x10, 0x40}, {0x14, 0x02}},
       {},
       2,
       "  2 A4 +50    TNE ███████│███████"},
      {"noise alone, at its rate",
       0,
       {{0x04, 0x88}, {0x15, 0x10}, {0x16, 0x10}},
       {},
       5,
       "  5 noise 14k TNE    ▐███│███▌"},
      {"noise on the tone of its group's first voice",
       1,
       {{0x03, 0xF0}, {0x15, 0x08}, {0x16, 0x30}},
       {},
       10,
       " 10 noise v10 TNE        │███████"},
      {"tone and noise: the note",
       0,
       {{0x00, 0xFF}, {0x08, 255}, {0x10, 0x03}, {0x14, 0x01}, {0x15, 0x01}},
       {},
       1,
       "  1 A4 -12    TNE ███████│███████"},
      {"under an envelope: scaled by its level, without the lowest bit",
       0,
       {{0x02, 0xFF}, {0x11, 0x02}, {0x14, 0x04}, {0x18, 0x82}},
       {8, 4},
       3,
       "  3 A2 -9     TNE    ▐███│█▌"},
      {"an envelope at zero: silent", 0, {{0x02, 0xFF}, {0x14, 0x04}, {0x18, 0x84}}, {0, 0}, 3, silentRow(3)},
      {"an envelope that is off leaves the amplitude",
       0,
       {{0x02, 0x0F}, {0x14, 0x04}, {0x18, 0x04}},
       {0, 0},
       3,
       "  3 A0 -9     TNE ███████│"},
      {"amplitude 0: silent", 0, {{0x14, 0x02}}, {}, 2, silentRow(2)},
      {"neither tone nor noise: silent", 1, {{0x00, 0xFF}}, {}, 7, silentRow(7)},
  };
  for (const Case& c : cases) {
    ChipState s = playing();
    auto& chip = s.chips[static_cast<size_t>(c.chip)];
    chip.registers[0x1C] = 0x01;
    for (const auto& [reg, value] : c.writes) chip.registers[reg] = value;
    // The envelope's current levels are part of the state, apart from the registers that configure
    // it. The cases with 18h = 84h and 04h both have levels of 0; bit 7 decides whether those
    // levels silence the voice or are ignored.
    chip.envelopeLeft[0] = c.envelope.first;
    chip.envelopeRight[0] = c.envelope.second;
    const auto cells = host::drawVoicePanel(s, kRows, false);
    EXPECT_EQ(rowText(cells, voiceRow(c.voice)), c.row) << c.what;
    // Every other voice is silent.
    for (int v = 1; v <= 12; ++v) {
      // Checking the other eleven rows catches a register read for the wrong voice or the wrong
      // chip, which the voice's own row might not reveal.
      if (v == c.voice) continue;
      EXPECT_EQ(rowText(cells, voiceRow(v)), silentRow(v)) << c.what;
    }
  }
}

// Attributes are checked at fixed columns of the row: the number's last digit at 2, the note from
// 4, the markers at 14 to 16, and the cells on either side of the divider at 24 and 26.
TEST(VoicePanel, MarkersLightWhatIsOnAndTheBarsCarryTheAccent) {
  ChipState s = playing();
  auto& chip = s.chips[0];
  chip.registers = {};
  chip.registers[0x1C] = 0x01;
  chip.registers[0x00] = 0xFF;
  chip.registers[0x14] = 0x01;  // voice 1: tone only
  const auto cells = host::drawVoicePanel(s, kRows, false);
  const int row = voiceRow(1);
  EXPECT_EQ(attributeAt(cells, row, 2), 0x07);   // the number of a voice heard
  EXPECT_EQ(attributeAt(cells, row, 4), 0x0F);   // its note
  EXPECT_EQ(attributeAt(cells, row, 14), 0x0F);  // T
  EXPECT_EQ(attributeAt(cells, row, 15), 0x08);  // N, off
  EXPECT_EQ(attributeAt(cells, row, 16), 0x08);  // E, off
  EXPECT_EQ(attributeAt(cells, row, 24), 0x0B);  // the bars
  EXPECT_EQ(attributeAt(cells, row, 26), 0x0B);
  EXPECT_EQ(attributeAt(cells, voiceRow(2), 2), 0x08);  // a silent voice's number
  // Bit 7 of an attribute is the blink bit, so no cell of the panel may carry it.
  for (const host::Cell& cell : cells) EXPECT_EQ(cell.attribute & 0x80, 0) << "nothing blinks";
}

// Ticks run on across passes. With passes of 6000 ticks, tick 9025 is 3025 ticks into pass 2, and
// at 50 a second that is 60.5 s, shown as 1:00.5. Tenths are cut, not rounded: 12.345 s reads
// 0:12.3. A repeat count of 0 means without end, and a pass of 0 ticks must still draw as pass 1.
TEST(VoicePanel, ThePositionInThePassAndThePassOfTheRepeatCount) {
  struct Case {
    uint16_t tickRate;
    uint64_t passTicks, ticks;
    uint8_t repeats;
    std::string row;
  };
  // The pass text normally starts in column 22. In the last case the two times alone take 23
  // columns (1431612075 s is 23860201 minutes and 15 s), so there is no room left for it.
  const Case cases[] = {
      {100, 3200, 290, 1, " 0:02.9 / 0:32.0      pass 1 of 1"},
      {50, 6000, 6000 + 3025, 3, " 1:00.5 / 2:00.0      pass 2 of 3"},
      {1000, 12345, 5 * 12345 + 7, 0, " 0:00.0 / 0:12.3      pass 6 of ∞"},
      {7, 0, 0, 1, " 0:00.0 / 0:00.0      pass 1 of 1"},  // a song without waits
      // Too long a length for both: the pass gives way.
      {1, 65535ull * 21845, 59, 1, " 0:59.0 / 23860201:15.0"},
  };
  for (const Case& c : cases) {
    ChipState s;
    // The values fill the position by declaration order: playing, paused, tick rate, length of the
    // pass, ticks so far, repeats. A field added or moved there shifts these without a name to
    // show it.
    s.position = {true, false, c.tickRate, c.passTicks, c.ticks, c.repeats};
    EXPECT_EQ(rowText(host::drawVoicePanel(s, kRows, false), 0), c.row) << c.row;
  }
  // In 7-bit characters the unbounded count reads as no number.
  ChipState s;
  s.position = {true, false, 1000, 12345, 7, 0};
  EXPECT_EQ(rowText(host::drawVoicePanel(s, kRows, false), 0, host::GlyphSet::narrow("", "", "")),
            " 0:00.0 / 0:12.3      pass 1 of *");
}

// Each chip has two envelopes (18h and 19h, shown under the third voice of each group) and two
// noise generators in 16h, the low half for its first three voices and the high half for the other
// three. The value 9Bh splits into 80h on, 10h three-bit, 0Ah the repeating triangle and 01h right
// inverted.
TEST(VoicePanel, BelowTheVoicesEachEnvelopeAndNoiseGenerator) {
  ChipState s = playing();
  s.chips[0].registers[0x18] = 0xA4;  // one decay, external clock
  s.chips[0].registers[0x16] = 0x30;  // generator 0 at 28k, 1 on voice 4's tone
  s.chips[0].registers[0x15] = 0x08;  // voice 4 hears generator 1
  s.chips[1].registers[0x18] = 0x9B;  // repeating triangle, right inverted, three-bit
  s.chips[1].registers[0x19] = 0x82;  // full
  s.chips[1].registers[0x16] = 0x12;  // 7k and 14k
  const auto cells = host::drawVoicePanel(s, kRows, false);
  const std::vector<std::string> expected = {
      "    envelope            noise",      "  3 \\___ once ext         1-3 28k", "  6 off                   4-6 v4",
      "  9 /\\/\\ loop inv 3b      7-9 7k", " 12 ▀▀▀▀ full           10-12 14k",
  };
  // The table starts at row 17, just below voice 12 in row 15 and a row between them.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rowText(cells, 17 + static_cast<int>(i)), expected[i]);
  // The test gives voice 4 no amplitude, so its noise-enable bit alone is what lights the
  // generator's row.
  EXPECT_EQ(attributeAt(cells, 19, 30), 0x07);  // a generator a voice listens to
  EXPECT_EQ(attributeAt(cells, 18, 30), 0x08);  // one no voice hears
}

TEST(VoicePanel, BlackWhenNothingPlaysDimWhenPausedAndNoDarkGreyInMonochrome) {
  ChipState s = playing();
  s.chips[0].registers[0x1C] = 0x01;
  s.chips[0].registers[0x00] = 0xFF;
  s.chips[0].registers[0x14] = 0x01;
  ChipState stopped = s;
  stopped.position.playing = false;
  // Stopped means blanks on black throughout, even though the registers still describe a sounding
  // voice.
  for (const host::Cell& cell : host::drawVoicePanel(stopped, kRows, false)) EXPECT_EQ(cell, (host::Cell{' ', 0x00}));

  ChipState paused = s;
  paused.position.paused = true;
  const auto dim = host::drawVoicePanel(paused, kRows, false);
  EXPECT_EQ(rowText(dim, voiceRow(1)), rowText(host::drawVoicePanel(s, kRows, false), voiceRow(1)));
  for (int i = 0; i < static_cast<int>(dim.size()); ++i) {
    if (dim[i].character == ' ') continue;
    // On row 0 the word PAUSED fills columns 9 to 14, where the length of the pass stands
    // otherwise. Everything else that is not blank must be dimmed to 08h.
    const bool word = i / kVoicePanelColumns == 0 && i % kVoicePanelColumns >= 9 && i % kVoicePanelColumns < 15;
    EXPECT_EQ(dim[i].attribute, word ? 0x0F : 0x08) << "PAUSED alone stands out";
  }

  for (const ChipState& state : {s, paused}) {
    // Monochrome has no dark grey to dim with, so the paused state too must stay within normal
    // (07h) and bright (0Fh).
    for (const host::Cell& cell : host::drawVoicePanel(state, kRows, true)) {
      if (cell.character == ' ') continue;
      EXPECT_TRUE(cell.attribute == 0x07 || cell.attribute == 0x0F) << int(cell.attribute);
    }
  }
}

TEST(VoicePanel, ASmallerHeightCutsTheRowsOff) {
  // The result has exactly the rows asked for: none at 0, and at 50 the rows below the table are
  // there as well.
  for (const int rows : {0, 5, 25, 50})
    EXPECT_EQ(host::drawVoicePanel(playing(), rows, false).size(), size_t(rows) * 34);
}

}  // namespace

namespace {

// Voice `voice` (1..12) sounding a tone (or noise) at `amplitude` on both sides.
void sound(ChipState& s, int voice, uint8_t octave, uint8_t n, uint8_t amplitude, bool noise = false) {
  // Voices 1 to 6 are on the first chip and 7 to 12 on the second; voice 8 is channel 1 of chip 1.
  auto& r = s.chips[static_cast<size_t>((voice - 1) / 6)].registers;
  const int c = (voice - 1) % 6;
  r[0x1C] = 0x01;
  // One byte holds both sides, so equal halves such as FFh sound alike left and right, while 37h
  // means 7 on the left and 3 on the right.
  r[c] = amplitude;
  r[0x08 + c] = n;
  // Two channels share an octave register, the even one in the low half. Clearing just this
  // channel's half keeps its neighbour: octave 4 for channel 1 turns 03h into 43h.
  r[0x10 + c / 2] = static_cast<uint8_t>((r[0x10 + c / 2] & ~(0x0F << (4 * (c & 1)))) | octave << (4 * (c & 1)));
  // Tone and noise are made exclusive by setting the bit in one register and clearing it in the
  // other, so a repeated call for the same voice can switch it between them.
  r[0x14] = static_cast<uint8_t>(noise ? r[0x14] & ~(1 << c) : r[0x14] | 1 << c);
  r[0x15] = static_cast<uint8_t>(noise ? r[0x15] | 1 << c : r[0x15] & ~(1 << c));
}

// Text and cells of a frame composed as the layout has it.
struct Shown {
  host::PanelLayout layout;
  std::vector<host::Cell> cells;
  // Rows are as wide as the whole layout, screen included, so the panel's own column 0 is column
  // 80 here.
  const host::Cell& at(int row, int column) const { return cells[static_cast<size_t>(row * layout.columns + column)]; }
  std::string text(int row, int column, int n) const {
    std::string s;
    for (int c = column; c < column + n; ++c) s += platform::cp437Glyph(at(row, c).character);
    return s.erase(s.find_last_not_of(' ') + 1);
  }
};
Shown shown(const ChipState& s, const host::PanelMemory& memory, int width, int height,
            host::PanelLook look = host::PanelLook::Colour, uint16_t muted = 0) {
  // The layout is worked out around a screen of 80 x 25. A width of 114 is just enough for the
  // screen and the 34 columns of the panel; the size passed in must be one that has a layout.
  const auto layout = host::panelLayout(width, height, 80, 25);
  EXPECT_TRUE(layout.has_value());
  return {*layout, host::drawVoicePanel(s, memory, muted, *layout, look)};
}

// One memory lives through all the steps, so their order and rising times matter. The peak after
// the full note stands at 14 half cells until 1200 ms, then 13 at 1500, 7 at 2000 and none at
// 3000. The note itself is still held 100 ms after the last sound and gone after 200.
TEST(VoicePanelOverTime, ANoteHoldsDimmedAMomentAndThePeaksHoldThenFallBack) {
  struct Step {
    int ms;
    uint8_t amplitude;  // voice 1's, on both sides; 0: silent
    std::string row;
  };
  const std::string blank(15, ' ');
  const Step steps[] = {
      {1000, 0xFF, "  1 A4 -12    TNE ███████│███████"},
      {1100, 0x00, "  1 A4 -12        █      │      █"},  // held, the peaks too
      {1200, 0x00, "  1" + blank + "█      │      █"},    // the note gone, the peaks held
      {1500, 0x00, "  1" + blank + "▐      │      ▌"},    // falling
      {2000, 0x00, "  1" + blank + "   ▐   │   ▌"},
      {3000, 0x00, silentRow(1)},
      {3100, 0x33, "  1 A4 -12    TNE      ▐█│█▌"},
      {3200, 0x11, "  1 A4 -12    TNE      ▐▐│▌▌"},  // lower: the peak stays above the bar
  };
  host::PanelMemory memory;
  for (const Step& step : steps) {
    ChipState s = playing();
    // heardAt counts microseconds, hence the factor of 1000.
    s.heardAt = static_cast<uint64_t>(step.ms) * 1000;
    if (step.amplitude != 0) sound(s, 1, 3, 255, step.amplitude);
    // The memory must take in the state before the drawing, or the panel would lag one step
    // behind.
    host::remember(memory, s);
    const Shown panel = shown(s, memory, 114, 25);
    EXPECT_EQ(panel.text(voiceRow(1), 80, 34), step.row) << step.ms << " ms";
    if (step.ms == 1000) {
      EXPECT_EQ(panel.at(voiceRow(1), 84).attribute, 0x0F);
    }
    if (step.ms == 1100) {
      EXPECT_EQ(panel.at(voiceRow(1), 84).attribute, 0x08) << "held: dimmed";
    }
    if (step.ms == 1100) {
      EXPECT_EQ(panel.at(voiceRow(1), 80 + 18).attribute, 0x03) << "a peak";
    }
    // Level 3 left a peak of three half cells, which ends in column 23; the bar of level 1 fills
    // half of column 24, next to the divider.
    if (step.ms == 3200) {
      EXPECT_EQ(panel.at(voiceRow(1), 80 + 23).attribute, 0x03) << "a peak";
    }
    if (step.ms == 3200) {
      EXPECT_EQ(panel.at(voiceRow(1), 80 + 24).attribute, 0x0B) << "the bar";
    }
  }
  // A state older than the last one changes nothing.
  ChipState old = playing();
  // 1 µs lies far before the 3200 ms of the last step, so the memory's clock must not go back.
  old.heardAt = 1;
  const host::PanelMemory before = memory;
  host::remember(memory, old);
  EXPECT_EQ(memory.at, before.at);
}

TEST(VoicePanel, ChipHeadsPausedAndThePassBar) {
  struct Case {
    uint64_t ticks;  // of a pass of 3200
    bool paused;
    uint16_t muted;
    std::string position, head1, head2;
  };
  const std::string heads = "              left right";
  // An empty head stands for the usual one. Bit 0 of the mask is voice 1, so 03Fh mutes the whole
  // first chip and FC0h the second; 7DFh leaves out voices 6 and 12, one on each chip, and neither
  // head may say mute.
  const Case cases[] = {
      {0, false, 0, " 0:00.0 / 0:32.0      pass 1 of 1", "", ""},
      {1600, false, 0, " 0:16.0 / 0:32.0      pass 1 of 1", "", ""},
      {150, false, 0, " 0:01.5 / 0:32.0      pass 1 of 1", "", ""},
      {1600, true, 0, " 0:16.0  PAUSED       pass 1 of 1", "", ""},
      {1600, false, 0x03F, " 0:16.0 / 0:32.0      pass 1 of 1", " chip 1 mute         left right", ""},
      {1600, false, 0xFC0, " 0:16.0 / 0:32.0      pass 1 of 1", "", " chip 2 mute"},
      {1600, false, 0x7DF, " 0:16.0 / 0:32.0      pass 1 of 1", "", ""},  // not all of either chip
  };
  auto bar = [](int full, bool half) {
    std::string s = " ";
    for (int i = 0; i < full; ++i) s += "█";
    if (half) s += "▌";
    for (int i = full + half; i < 32; ++i) s += "─";
    return s;
  };
  for (const Case& c : cases) {
    ChipState s = playing();
    s.position.ticks = c.ticks;
    s.position.paused = c.paused;
    const Shown panel = shown(s, host::PanelMemory{}, 114, 25, host::PanelLook::Colour, c.muted);
    EXPECT_EQ(panel.text(0, 80, 34), c.position);
    // The pass bar has 32 cells, or 64 halves: tick 150 of 3200 gives 150 * 64 / 3200 = 3 halves,
    // one full cell and a half one. Pausing leaves the bar as it is.
    const int halves = static_cast<int>(c.ticks * 64 / 3200);
    EXPECT_EQ(panel.text(1, 80, 34), bar(halves / 2, halves % 2)) << c.ticks;
    EXPECT_EQ(panel.text(2, 80, 34), c.head1.empty() ? " chip 1" + heads : c.head1);
    EXPECT_EQ(panel.text(9, 80, 34), c.head2.empty() ? " chip 2" : c.head2);
    if (c.paused) {
      EXPECT_EQ(panel.at(0, 80 + 9).attribute, 0x0F) << "PAUSED stands out";
    }
  }
}

// The keyboard gives each semitone one column, from MIDI note 21 (A0) to 117 (A8), and two rows to
// the keys with the octave names beneath. Each key is compared, so a light on a wrong key fails as
// surely as a missing one.
TEST(VoicePanel, TheKeyboardLightsEachSoundingVoicesKeyInItsColour) {
  struct Case {
    const char* what;
    int voice;
    uint8_t octave, n;
    bool noise;
    uint16_t muted;
    int key;                 // MIDI note; -1: nothing lit
    host::Cell top, bottom;  // in colour
    host::Cell monoTop;
  };
  const host::Cell white{' ', 0x70};
  const Case cases[] = {
      {"voice 1's A4, a white key, in blue", 1, 3, 255, false, 0, 69, {' ', 0x1F}, {' ', 0x1F}, {0xB1, 0x0F}},
      {"voice 8's C#5, a black key, lighter on chip 2, in green",
       8,
       4,
       105,
       false,
       0,
       73,
       {0xB1, 0x2F},
       white,
       {0xB0, 0x0F}},
      {"the lowest, A0", 3, 0, 0, false, 0, 21, {' ', 0x3F}, {' ', 0x3F}, {0xB1, 0x0F}},
      {"the highest, A8", 11, 7, 255, false, 0, 117, {0xB1, 0x5F}, {0xB1, 0x5F}, {0xB0, 0x0F}},
      {"noise lights nothing", 2, 3, 255, true, 0, -1, {}, {}, {}},
      {"a muted voice lights nothing", 1, 3, 255, false, 0x001, -1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    ChipState s = playing();
    sound(s, c.voice, c.octave, c.n, 0xFF, c.noise);
    for (const auto look : {host::PanelLook::Colour, host::PanelLook::Monochrome}) {
      const Shown panel = shown(s, host::PanelMemory{}, 120, 42, look, c.muted);
      ASSERT_TRUE(panel.layout.keyboard);
      // 97 keys centred in 114 columns start at column 8.
      const int top = panel.layout.keyboardRow, left = (114 - 97) / 2;
      for (int key = 21; key <= 117; ++key) {
        const int column = left + key - 21;
        // The bits set in 54Ah are 1, 3, 6, 8 and 10, the black keys counted from C. Note 73 is 1
        // above a C (73 % 12), so it is black.
        const bool black = (0x54A >> (key % 12)) & 1;
        host::Cell wantTop = black ? host::Cell{' ', 0x00} : white, wantBottom = white;
        if (key == c.key) {
          wantTop = look == host::PanelLook::Colour ? c.top : c.monoTop;
          // A black key reaches down the upper row only; the lower row belongs to the white keys
          // and stays unlit for it.
          if (!black) wantBottom = wantTop;
        }
        ASSERT_EQ(panel.at(top, column), wantTop) << c.what << ", key " << key;
        ASSERT_EQ(panel.at(top + 1, column), wantBottom) << c.what << ", key " << key;
      }
      // C1 is note 24, three columns right of A0.
      EXPECT_EQ(panel.text(top + 2, left, 6), "   C1") << "the octaves named at their C";
    }
  }
}

// Six steps make three rows. Tick 10 repeats what already sounds and tick 30 is silence, so
// neither adds one; tick 45 comes 50 ms after tick 40, so its C#5 takes the place of the A4 in the
// same row.
TEST(VoicePanelOverTime, TheHistoryAddsARowForEachNewNoteNewestAtTheTop) {
  struct Step {
    uint64_t ticks;
    int voice1;   // 0 silent, 1 A4 at F, 2 C#5 at 7
    bool noise7;  // voice 7: noise at 8
  };
  // Ticks of 10 ms; notes closer than 100 ms share a row.
  const Step steps[] = {{0, 1, true}, {10, 1, true}, {20, 2, true}, {30, 0, false}, {40, 1, false}, {45, 2, false}};
  host::PanelMemory memory;
  ChipState s;
  for (const Step& step : steps) {
    s = playing();
    s.position.ticks = step.ticks;
    // A tick is 10 ms here, so heardAt advances by 10,000 µs for each and stays in step with the
    // position.
    s.heardAt = 1000 + step.ticks * 10'000;
    if (step.voice1 == 1) sound(s, 1, 3, 255, 0xFF);
    if (step.voice1 == 2) sound(s, 1, 4, 105, 0x77);
    if (step.noise7) sound(s, 7, 0, 0, 0x88, true);
    host::remember(memory, s);
  }
  // Under the keyboard, the whole width: the time, then 8 cells a voice.
  const Shown below = shown(s, memory, 160, 50);
  ASSERT_TRUE(below.layout.history);
  const int top = below.layout.historyRow;
  EXPECT_EQ(top, 30);
  const std::vector<std::string> rows = {
      " time   1       2       3       4       5       6       7       8",
      " 0:00.4 C#5   7",  // A4 at 0:00.40, C#5 at 0:00.45
      " 0:00.2 C#5   7                                         │",
      " 0:00.0 A4    F                                         noise 8",
      "",
  };
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(below.text(top + static_cast<int>(i), 0, 72), rows[i]) << "row " << i;
  EXPECT_EQ(below.at(top + 1, 8).attribute, 0x09) << "in voice 1's colour";
  // Voice 7 starts at column 8 + 6 * 8 = 56. Its noise went on while voice 1 changed, so the row
  // shows a line there instead of a new entry.
  EXPECT_EQ(below.at(top + 2, 56).attribute, 0x08) << "sounding on: dim";
  // Beside the panel where only the width allows: three cells a voice, no
  // time, each two letters and a blank (a sharp without its octave).
  const Shown beside = shown(s, memory, 150, 25);
  ASSERT_TRUE(beside.layout.history);
  EXPECT_EQ(beside.layout.historyColumn, 114);
  EXPECT_EQ(beside.text(1, 114, 36), "C#");
  EXPECT_EQ(beside.text(3, 114, 36), "A4                ns");
  // Wider beside it: the time, then six cells a voice.
  const Shown medium = shown(s, memory, 200, 30);
  EXPECT_EQ(medium.text(1, 114, 86), " 0:00.4 C#5 7");
  // Voice 7 begins 8 + 6 * 6 = 44 columns into the history, after the 13 columns of text and 31
  // blanks.
  EXPECT_EQ(medium.text(3, 114, 86), " 0:00.0 A4  F" + std::string(31, ' ') + "nse 8");
  // Paused, all of it dim.
  s.position.paused = true;
  const Shown paused = shown(s, memory, 160, 50);
  EXPECT_EQ(paused.at(top + 1, 8).attribute, 0x08);
}

// However narrow the history beside the panel, a blank ends each voice's
// cells: a sharp, a natural and noise side by side, at each cell width.
TEST(VoicePanelOverTime, HistoryCellsNeverTouchTheirNeighbours) {
  ChipState s = playing();
  s.heardAt = 1000;
  sound(s, 1, 4, 105, 0x77);      // C#5 at 7
  sound(s, 2, 3, 255, 0xFF);      // A4 at F
  sound(s, 3, 0, 0, 0x88, true);  // noise at 8
  sound(s, 4, 4, 105, 0x77);      // C#5 again, after the noise
  host::PanelMemory memory;
  host::remember(memory, s);
  // The step follows from the columns right of the panel: at 150 they are 36, three for each of 12
  // voices and none for the time. From 170 on, 8 go to the time first, so 170 leaves 48 and a step
  // of 4, and 218 leaves 96 and a step of 8.
  const struct {
    int width, first, step;
    std::string row;
  } cases[] = {
      {150, 114, 3, "C# A4 ns C#"},
      {170, 122, 4, "C#5 A4F nse C#5"},
      {182, 122, 5, "C#57 A4 F nse8 C#57"},
      {194, 122, 6, "C#5 7 A4  F nse 8 C#5 7"},
      {218, 122, 8, "C#5   7 A4    F noise 8 C#5   7"},
  };
  for (const auto& c : cases) {
    const Shown panel = shown(s, memory, c.width, 25);
    ASSERT_TRUE(panel.layout.history) << c.width;
    EXPECT_EQ(panel.text(1, c.first, 4 * c.step), c.row) << c.width;
    for (int v = 1; v <= 4; ++v)
      EXPECT_EQ(panel.at(1, c.first + v * c.step - 1).character, ' ') << c.width << ", after voice " << v;
  }
}

// A muted voice's row says so, a blank between the word and a full bar.
TEST(VoicePanel, AMutedRowKeepsItsWordApartFromTheBar) {
  ChipState s = playing();
  sound(s, 1, 3, 255, 0xFF);
  sound(s, 2, 3, 255, 0x33);
  // Mask 003h mutes voices 1 and 2. The word is a letter longer than TNE and ends in column 17, so
  // a full left bar gives up its outermost cell at 18; the short bar of voice 2 loses nothing.
  const Shown panel = shown(s, host::PanelMemory{}, 114, 25, host::PanelLook::Colour, 0x003);
  EXPECT_EQ(panel.text(voiceRow(1), 80, 34), "  1 A4 -12    mute ██████│███████");
  EXPECT_EQ(panel.text(voiceRow(2), 80, 34), "  2 A4 -12    mute     ▐█│█▌");
  EXPECT_EQ(panel.at(voiceRow(1), 80 + 14).attribute, 0x0B) << "the word in the accent";
  EXPECT_EQ(panel.at(voiceRow(1), 80 + 19).attribute, 0x08) << "the bar dimmed";
}

TEST(VoicePanel, EightColoursAndMonochromeShowEveryPartWithoutDarkGrey) {
  ChipState s = playing();
  sound(s, 1, 3, 255, 0xFF);
  sound(s, 8, 4, 105, 0x37);
  sound(s, 4, 0, 0, 0x88, true);
  s.chips[0].registers[0x18] = 0x8A;
  s.heardAt = 1000;
  host::PanelMemory memory;
  host::remember(memory, s);
  // 1 ms later the silenced voice is still within its hold, so the drawing includes a held note
  // and peaks, which would be dark grey in full colour.
  s.heardAt = 2000;
  sound(s, 1, 3, 255, 0x00);  // held now
  host::remember(memory, s);
  for (const bool paused : {false, true}) {
    s.position.paused = paused;
    for (const auto look : {host::PanelLook::EightColours, host::PanelLook::Monochrome}) {
      const Shown panel = shown(s, memory, 200, 60, look, 0x002);
      for (int row = 0; row < panel.layout.rows; ++row) {
        // The first 80 columns are skipped, since the screen's own area lies there and not the
        // panel.
        for (int column = 80; column < panel.layout.columns; ++column) {
          const host::Cell& cell = panel.at(row, column);
          if (cell.character == ' ' && (cell.attribute & 0x70) == 0) continue;
          EXPECT_NE(cell.attribute & 0x0F, 0x08) << "dark grey at " << row << ", " << column;
          // Masking with 77h drops the blink and bright bits and keeps both colours; 0 would be a
          // character nobody can see.
          EXPECT_NE(cell.attribute & 0x77, 0x00) << "black on black at " << row << ", " << column;
          if (look == host::PanelLook::Monochrome) {
            const uint8_t a = cell.attribute;
            EXPECT_TRUE(a == 0x07 || a == 0x0F || a == 0x70) << int(a) << " at " << row << ", " << column;
          }
        }
      }
    }
  }
}

}  // namespace
