#pragma once
// Binds a machine to the terminal: the machine's idle hook waits here for
// input and the next timed event, draws the screen when it changed (at most
// about 60 frames a second, and at least every 100 ms while the program is
// busy), and feeds keys and mouse states in. Keys go into the BIOS buffer
// as it has room (15 keys); the rest of what was typed or pasted waits
// here, and past a megabyte in the terminal itself, so nothing is lost. The
// screen is centred in a larger terminal; while the terminal is too small
// to show it, keys and clicks are dropped. Ctrl-Z suspends the player. With
// room beside the screen, the voice panel shows what the chips play, the
// two centred together (the screen at the top left of what is centred,
// the panel's keyboard and history below or beside them as the room
// grows); a click on the panel mutes or solos voices, and never reaches
// the program.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/mouse_input.h"
#include "host/sound/chip_state.h"
#include "host/terminal/screen_renderer.h"
#include "host/terminal/voice_panel.h"
#include "platform/idle_wait.h"
#include "platform/machine.h"

namespace host {

class Terminal;

// Reads the active display page and the BIOS cursor (into a frame whose
// cells are reused).
Frame captureFrame(platform::Machine& machine);
void captureFrame(platform::Machine& machine, Frame& into);

class FrontEnd {
 public:
  static constexpr uint64_t kFrameMicros = 16'667;
  // A program busy for longer than this (not polling the keyboard) still
  // has its screen drawn.
  static constexpr uint64_t kBusyFrameMicros = 100'000;
  // Bytes read from the terminal and not decoded yet, at most; beyond that
  // they wait in the terminal.
  static constexpr size_t kMostUnreadBytes = 1 << 20;

  FrontEnd(platform::Machine& machine, Terminal& terminal);

  // How long a lone Esc waits for the rest of a key sequence.
  void setEscapeDelay(uint64_t micros) { decoder_ = KeyDecoder(micros); }
  // The voice panel beside the screen, from what `source` publishes (it
  // outlives the front end), wherever the terminal has room for both.
  void showVoicePanel(const ChipStatePublisher& source) { panelSource_ = &source; }
  // Called with the voices muted (bit v for voice v + 1) whenever a click
  // on the panel changes them; what is heard follows, not the song.
  void onMute(std::function<void(uint16_t)> hook) { muteHook_ = std::move(hook); }
  // While a song plays, how long from now its end cannot be heard (0 when
  // not known; the sound output's quietMicros()): without the voice
  // panel, the idle wait lets the timer ticks before then pass unseen, as
  // it does while nothing plays.
  void onQuiet(std::function<uint64_t()> hook) { quietHook_ = std::move(hook); }
  // Two clicks on one voice's row this close together solo it.
  static constexpr uint64_t kDoubleClickMicros = 400'000;
  // Installs the idle and bell hooks.
  void attach();
  void idle();
  void bell();
  // Draws what the machine shows now, whatever the frame cap says.
  void drawNow();
  // The rows of the screen that hold text, as lines for the shell's screen.
  std::string screenText();

 private:
  bool deliverPending();
  bool deliverMouse(const MouseReport& report);
  bool screenFits() const;
  bool panelFits() const { return layout().has_value(); }
  std::optional<PanelLayout> layout() const;
  bool clickPanel(const MouseReport& report, const PanelLayout& layout, ScreenOrigin origin);
  // The screen, with the panel beside it where it fits.
  void composeFrame(Frame& into);
  void updatePanel(uint64_t now);
  void repaintAll();
  void drawIfDue(uint64_t now);
  void drawWhileBusy();
  void readInput(uint64_t now);
  void decodeAhead(uint64_t now);
  void write(const std::string& bytes);

  platform::Machine& machine_;
  Terminal& terminal_;
  platform::IdleWaiter waiter_;
  KeyDecoder decoder_;
  MouseTracker mouse_;
  ScreenRenderer renderer_;
  std::deque<InputEvent> pending_;
  std::string unread_;  // bytes from the terminal not yet decoded, from unreadAt_
  size_t unreadAt_ = 0;
  bool watchingInput_ = true;
  uint64_t lastFrame_ = 0;
  uint64_t lastLook_ = 0;  // the last time the screen was looked at
  bool drawn_ = false;
  bool framePending_ = false;
  bool wasTimed_ = false;  // at the last idle
  std::function<uint64_t()> quietHook_;
  Frame last_;    // what the terminal shows
  Frame next_;    // the look before it is drawn (kept: its cells are reused)
  Frame screen_;  // the screen alone, beside the panel

  // Nothing plays (black), a song is heard, or it is paused (frozen,
  // dimmed). A song is redrawn at the waits that end anyway while it plays
  // (every timer tick, input, the screen's frames), at most 30 times a
  // second: the panel adds no wake-up of its own.
  enum class PanelShows { Nothing, Song, Pause };
  static constexpr uint64_t kPanelMicros = 33'334;
  const ChipStatePublisher* panelSource_ = nullptr;
  PanelShows panelShows_ = PanelShows::Nothing;
  ChipState heard_;               // the newest state heard
  ChipState panelState_;          // what the panel was drawn from
  PanelMemory memory_;            // of the states drawn
  std::vector<Cell> panelCells_;  // the composed frame but the screen
  PanelLayout panelLayout_;       // what panelCells_ was drawn for
  uint64_t nextPanel_ = 0;
  bool panelStale_ = false;  // drawn again at the next look, whatever shows
  uint16_t muted_ = 0;
  std::function<void(uint16_t)> muteHook_;
  PanelTarget lastClick_;
  uint64_t lastClickAt_ = 0;
};

}  // namespace host
