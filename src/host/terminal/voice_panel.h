#pragma once
// The voice panel beside the 80 x 25 screen in a wide terminal: what the
// two chips play, voice by voice. On top the song's position in its pass
// (PAUSED while paused), the pass of the repeat count and a bar of the
// pass's progress; then the twelve voices under their chip's head (chip
// 1's channels as 1-6, chip 2's as 7-12), each with its note or noise, its
// tone, noise and envelope markers and a level bar for each side with a
// peak that holds and falls back slowly; below, the four envelopes and the
// four noise generators. A note stays, dimmed, for a moment after its
// voice falls silent, so that the column does not flicker. With more room
// come a piano keyboard under the screen (each sounding voice's key lit in
// its colour) and a note history, newest at the top.
//
// Pure functions from the chips' state (and what the panel remembers of
// the states before it) to cells, in PC attributes (no blinking); the
// front end places them and takes the clicks.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/sound/chip_state.h"
#include "host/terminal/screen_renderer.h"

namespace host {

inline constexpr int kVoicePanelColumns = 34;
inline constexpr int kPanelVoices = platform::kCmsChips * platform::kCmsChannels;
// Terminal sizes from which the keyboard and the history have room.
inline constexpr int kKeyboardFromRows = 40;
inline constexpr int kHistoryFromRows = 45;
inline constexpr int kHistoryFromColumns = 150;

// Full colour (16 or more), eight colours (bright foregrounds as bold,
// so no dark grey: bold black is black on most terminals), or the
// attributes a monochrome adapter shows.
enum class PanelLook { Colour, EightColours, Monochrome };

// Where the parts lie in the frame composed with the screen, which sits at
// its top left (a screen of 0 x 0 leaves the panel alone).
struct PanelLayout {
  int columns = 0, rows = 0;  // the whole frame
  int screenColumns = 0, screenRows = 0;
  bool keyboard = false;
  int keyboardRow = 0;
  bool history = false;
  int historyRow = 0, historyColumn = 0, historyColumns = 0, historyRows = 0;
};
// The layout for a terminal of `width` x `height` around a screen of the
// given size; nothing when the panel has no room beside it.
std::optional<PanelLayout> panelLayout(int width, int height, int screenColumns, int screenRows);

// What the panel keeps of the states it was drawn from: each voice's last
// sound for the hold, the peaks, and the history's rows.
struct PanelMemory {
  static constexpr uint64_t kHoldMicros = 150'000;
  static constexpr uint64_t kPeakHoldMicros = 400'000;
  static constexpr float kPeakFallPerSecond = 12.0f;  // levels of 15
  static constexpr size_t kHistoryRows = 64;
  // Notes that start closer together than this share the history's row,
  // so that it scrolls at a pace one can read.
  static constexpr uint64_t kRowMicros = 100'000;

  struct Voice {
    uint64_t heardAt = 0;          // the last state in which it sounded (0: never)
    platform::CmsChipView chip{};  // its chip then
    float peak[2] = {0, 0};        // left, right
    uint64_t peakAt[2] = {0, 0};
    int key = -1;  // what sounds now: -1 nothing, 0..127 a note, kNoise
  };
  static constexpr int kNoise = 128;
  // One row of the history: each voice's new note (or noise), a voice
  // that sounds on, or nothing.
  struct Step {
    enum Kind : uint8_t { Nothing, Goes, Note, Noise };
    Kind kind = Nothing;
    uint8_t note = 0;
    uint8_t level = 0;  // 0..15, the louder side
  };
  struct Row {
    uint64_t heardAt = 0;
    uint64_t ticks = 0;  // in the pass
    uint16_t tickRate = 0;
    std::array<Step, kPanelVoices> steps{};
  };

  uint64_t at = 0;  // heardAt of the last state remembered
  std::array<Voice, kPanelVoices> voices{};
  std::array<Row, kHistoryRows> rows{};
  size_t rowCount = 0;  // rows ever added; the newest at (rowCount - 1) % kHistoryRows
};

// Takes in a state newer than the last one remembered (older ones change
// nothing).
void remember(PanelMemory& memory, const ChipState& state);

// The whole frame but the screen (left black): the panel, and the keyboard
// and the history where the layout has them. Black when nothing plays,
// all dimmed but PAUSED while the song is paused. `muted`: bit v for voice
// v + 1, as the listener has it.
std::vector<Cell> drawVoicePanel(const ChipState& state, const PanelMemory& memory, uint16_t muted,
                                 const PanelLayout& layout, PanelLook look);
// The panel alone, `rows` high, from one state.
std::vector<Cell> drawVoicePanel(const ChipState& state, int rows, bool monochrome);

// The equal-tempered note nearest to a chip's tone (A4 = 440 Hz) and how
// far the tone lies from it in cents: "C#5 -12".
std::string toneName(uint8_t octave, uint8_t n);

// What a click at a cell of the composed frame (0-based) lands on.
struct PanelTarget {
  enum Kind { Nothing, Voice, VoiceNumber, Chip };
  Kind kind = Nothing;
  int index = 0;  // the voice 0..11 or the chip 0..1
  bool operator==(const PanelTarget&) const = default;
};
PanelTarget panelTarget(const PanelLayout& layout, int row, int column);

// The voices muted after a click: on a voice's row it is muted or heard
// again, on its number (or a double click on the row) it is heard alone
// (or, when it already was, all are heard again), on a chip's head its six
// voices are muted (or heard again, when they all were).
uint16_t mutedAfterClick(uint16_t muted, const PanelTarget& target, bool doubleClick);

}  // namespace host
