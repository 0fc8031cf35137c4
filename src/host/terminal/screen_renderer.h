#pragma once
// Turns the PC's text screen into the bytes that bring a terminal up to
// date: a shadow copy of what the terminal shows, a dirty span per row,
// short cursor moves and colour codes only where the attribute changes.
// No terminal and no clock here: the caller writes the bytes it gets.
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/glyph_set.h"

namespace host {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// The BIOS cursor: 0-based position, shape as start and end line.
struct CursorShape {
  int row = 0;
  int column = 0;
  uint8_t startLine = 6;
  uint8_t endLine = 7;
  bool operator==(const CursorShape&) const = default;
};

// One picture of the active display page.
struct Frame {
  int columns = 80;
  int rows = 25;
  std::vector<Cell> cells;  // rows x columns, row by row
  CursorShape cursor;
};

struct TerminalTraits {
  int width = 80;  // terminal size in cells
  int height = 25;
  int colours = 8;          // 8: bright foregrounds as bold; 16 or more: SGR 90..97
  bool monochrome = false;  // attributes as a monochrome adapter shows them
  GlyphSet glyphs{};        // how a cell's character becomes bytes
  // The cursor's shape may be set (DECSCUSR): only where the terminal
  // also has a way to put its own back.
  bool cursorStyles = true;
};

// Where the PC's screen sits in a larger terminal: centred, as a 0-based
// row and column of the terminal (0 on a side that is not larger).
struct ScreenOrigin {
  int row = 0;
  int column = 0;
  bool operator==(const ScreenOrigin&) const = default;
};
ScreenOrigin screenOrigin(int width, int height, int columns, int rows);

class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalTraits traits = {});

  // A new terminal size: the next frame repaints everything (or shows the
  // notice again, with the new size, when the terminal is too small).
  void resize(int width, int height);
  // The terminal's contents are unknown (start, after a notice, resize).
  void invalidate();
  const TerminalTraits& traits() const { return traits_; }

  // The bytes that change the terminal from what it shows to the frame;
  // empty when nothing changed. The shadow then holds the frame.
  std::string render(const Frame& frame);
  // A cursor shape was sent at some time: the terminal's own wants putting back.
  bool cursorStyleSent() const { return cursorStyleSent_; }

 private:
  struct Pen {
    int foreground = 37, background = 40;  // SGR codes
    bool bold = false, underline = false, blink = false;
  };
  Pen penOf(uint8_t attribute) const;
  void renderNotice(std::string& out, const Frame& frame);
  void renderSurround(std::string& out, const Frame& frame);
  void moveTo(std::string& out, int row, int column);
  void setPen(std::string& out, uint8_t attribute);
  void putCell(std::string& out, int row, int column, Cell cell);
  void renderCursor(std::string& out, const Frame& frame);

  TerminalTraits traits_;
  int shadowColumns_ = 0;
  int shadowRows_ = 0;
  std::vector<Cell> shadow_;
  std::vector<bool> known_;  // per shadow cell: the terminal shows it
  bool cleared_ = false;     // the terminal needs a clear first
  bool noticeShown_ = false;
  int penAttribute_ = -1;  // -1: unknown
  ScreenOrigin origin_;
  int cursorRow_ = -1, cursorColumn_ = -1;  // on the PC's screen; -1: unknown
  int cursorVisible_ = -1;                  // -1 unknown, 0 hidden, 1 shown
  int cursorStyle_ = -1;                    // DECSCUSR style last sent
  bool cursorStyleSent_ = false;
  bool alternate_ = false;  // the terminal is in its alternate character set
};

// Terminal colour number of a PC colour (0..7): red and blue swap places.
constexpr int terminalColour(int pcColour) { return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2); }

}  // namespace host
