#pragma once
// The voice panel beside the 80 x 25 screen in a wide terminal: what the
// two chips play, voice by voice. On top the song's position in its pass
// and the pass of the repeat count; then the twelve voices (chip 0's
// channels as 1-6, chip 1's as 7-12), each with its note or noise, its
// tone, noise and envelope markers and a level bar for each side; below,
// the four envelopes and the four noise generators. A pure function from
// the chips' state to cells, in PC attributes (greys and one accent, no
// blinking); the front end places them.
#include <cstdint>
#include <string>
#include <vector>

#include "host/sound/chip_state.h"
#include "host/terminal/screen_renderer.h"

namespace host {

inline constexpr int kVoicePanelColumns = 34;

// The panel's cells, row by row, kVoicePanelColumns wide and `rows` high:
// black when nothing plays, all dimmed while the song is paused. A
// monochrome adapter gets attributes that its screen shows.
std::vector<Cell> drawVoicePanel(const ChipState& state, int rows, bool monochrome);

// The equal-tempered note nearest to a chip's tone (A4 = 440 Hz) and how
// far the tone lies from it in cents: "C#5 -12".
std::string toneName(uint8_t octave, uint8_t n);

}  // namespace host
