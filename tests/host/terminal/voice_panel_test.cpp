#include "host/terminal/voice_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/terminal/glyph_set.h"

namespace {

using host::ChipState;
using host::kVoicePanelColumns;

constexpr int kRows = 25;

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
  std::string s;
  for (int c = 0; c < kVoicePanelColumns; ++c) s += glyphs.plain(cells[row * kVoicePanelColumns + c].character);
  return s.erase(s.find_last_not_of(' ') + 1);
}

uint8_t attributeAt(const std::vector<host::Cell>& cells, int row, int column) {
  return cells[row * kVoicePanelColumns + column].attribute;
}

// Rows of the voices: 1-6 from row 3, 7-12 from row 10.
int voiceRow(int voice) { return voice <= 6 ? 2 + voice : 3 + voice; }

// A voice that makes no sound: its number and the bars' divider.
std::string silentRow(int voice) {
  return std::string(voice < 10 ? "  " : " ") + std::to_string(voice) + std::string(22, ' ') + "│";
}

TEST(VoicePanel, EachVoiceRowShowsWhatItsRegistersMakeOfIt) {
  struct Case {
    const char* what;
    int chip;
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // register, value; sound enable is set
    std::pair<uint8_t, uint8_t> envelope;             // levels of envelope 0, left and right
    int voice;
    std::string row;
  };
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
    chip.envelopeLeft[0] = c.envelope.first;
    chip.envelopeRight[0] = c.envelope.second;
    const auto cells = host::drawVoicePanel(s, kRows, false);
    EXPECT_EQ(rowText(cells, voiceRow(c.voice)), c.row) << c.what;
    // Every other voice is silent.
    for (int v = 1; v <= 12; ++v) {
      if (v == c.voice) continue;
      EXPECT_EQ(rowText(cells, voiceRow(v)), silentRow(v)) << c.what;
    }
  }
}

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
  for (const host::Cell& cell : cells) EXPECT_EQ(cell.attribute & 0x80, 0) << "nothing blinks";
}

TEST(VoicePanel, ThePositionInThePassAndThePassOfTheRepeatCount) {
  struct Case {
    uint16_t tickRate;
    uint64_t passTicks, ticks;
    uint8_t repeats;
    std::string row;
  };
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
    s.position = {true, false, c.tickRate, c.passTicks, c.ticks, c.repeats};
    EXPECT_EQ(rowText(host::drawVoicePanel(s, kRows, false), 0), c.row) << c.row;
  }
  // In 7-bit characters the unbounded count reads as no number.
  ChipState s;
  s.position = {true, false, 1000, 12345, 7, 0};
  EXPECT_EQ(rowText(host::drawVoicePanel(s, kRows, false), 0, host::GlyphSet::narrow("", "", "")),
            " 0:00.0 / 0:12.3      pass 1 of *");
}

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
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rowText(cells, 17 + static_cast<int>(i)), expected[i]);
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
  for (const host::Cell& cell : host::drawVoicePanel(stopped, kRows, false)) EXPECT_EQ(cell, (host::Cell{' ', 0x00}));

  ChipState paused = s;
  paused.position.paused = true;
  const auto dim = host::drawVoicePanel(paused, kRows, false);
  EXPECT_EQ(rowText(dim, voiceRow(1)), rowText(host::drawVoicePanel(s, kRows, false), voiceRow(1)));
  for (const host::Cell& cell : dim) {
    if (cell.character == ' ') continue;
    EXPECT_EQ(cell.attribute, 0x08);
  }

  for (const ChipState& state : {s, paused}) {
    for (const host::Cell& cell : host::drawVoicePanel(state, kRows, true)) {
      if (cell.character == ' ') continue;
      EXPECT_TRUE(cell.attribute == 0x07 || cell.attribute == 0x0F) << int(cell.attribute);
    }
  }
}

TEST(VoicePanel, ASmallerHeightCutsTheRowsOff) {
  for (const int rows : {0, 5, 25, 50})
    EXPECT_EQ(host::drawVoicePanel(playing(), rows, false).size(), size_t(rows) * 34);
}

}  // namespace
