/*
 * Turns frames of character cells into terminal escape sequences, sending the cells that differ
 * from what the terminal is known to show. Render compares a frame with shadow_ and known_;
 * putCell writes a cell through moveTo and setPen, which use the tracked cursor and pen to send
 * little or nothing. That record changes while the bytes are built, so the returned string must
 * reach the terminal whole and in order. When the terminal's contents are in doubt, invalidate
 * drops the record and the next render that fits clears and repaints. A terminal smaller than the
 * frame gets a notice instead.
 */
#include "host/terminal/screen_renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace host {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// Takes a row and column from 0, while the sequence counts from 1. A column left out means the
// first: (4, 0) gives ESC[5H and (4, 9) gives ESC[5;10H.
std::string cursorPosition(int row, int column) {
  if (row == 0 && column == 0) return "\x1b[H";
  std::string s = "\x1b[";
  appendNumber(s, row + 1);
  if (column > 0) {
    s += ';';
    appendNumber(s, column + 1);
  }
  s += 'H';
  return s;
}

// Count must be at least 1: terminals take a 0 here as 1. A count of 1 is the default and is left
// out.
std::string relativeMove(int count, char final) {
  std::string s = "\x1b[";
  if (count != 1) appendNumber(s, count);
  s += final;
  return s;
}

// A glyph may be rewritten instead of skipped when that is no longer than
// the cursor move over it.
constexpr size_t kMaxRewrite = 6;

// A paragraph broken into lines of at most width characters, at blanks
// where it can be, inside a word that is longer than a line.
void wrapInto(std::vector<std::string>& lines, std::string_view text, int width) {
  // A width of 0 would let the splitting loop below cut off nothing and run forever.
  const size_t w = static_cast<size_t>(std::max(width, 1));
  std::string line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // Line is empty whenever this loop runs, since a word that did not fit has just flushed it. At
    // width 5, "terminal" gives the line "termi" and leaves "nal" to start the next.
    while (line.size() + word.size() > w) {
      const size_t part = w - line.size();
      lines.push_back(line + std::string(word.substr(0, part)));
      line.clear();
      word.remove_prefix(part);
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
}

std::string sizeText(int columns, int rows) { return std::to_string(columns) + " x " + std::to_string(rows); }

}  // namespace

// An odd cell left over goes below or to the right: 80 x 25 in a terminal of 100 x 30 starts at
// row 2, column 10, with 3 rows below.
ScreenOrigin screenOrigin(int width, int height, int columns, int rows) {
  return {std::max(0, (height - rows) / 2), std::max(0, (width - columns) / 2)};
}

ScreenRenderer::ScreenRenderer(TerminalTraits traits) : traits_(traits) { invalidate(); }

void ScreenRenderer::resize(int width, int height) {
  traits_.width = width;
  traits_.height = height;
  // The notice names the terminal's size, so a new size needs a new notice.
  noticeShown_ = false;
  invalidate();
}

// Here cleared_ asks for a clear that render has yet to send. The -1 values match no real
// attribute, position or cursor state, so the next use of each is sent in full.
void ScreenRenderer::invalidate() {
  cleared_ = true;
  std::fill(known_.begin(), known_.end(), false);
  penAttribute_ = -1;
  cursorRow_ = cursorColumn_ = -1;
  cursorVisible_ = -1;
  cursorStyle_ = -1;
}

void ScreenRenderer::moveTo(std::string& out, int row, int column) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  // A carriage return goes to the terminal's first column, which is the
  // screen's only when the screen is not centred across.
  const bool leftEdge = column == 0 && origin_.column == 0;
  // The absolute move works from an unknown position too, so it is the one to beat. From column 10
  // to 12 of row 4, uncentred, ESC[5;13H takes 7 bytes and ESC[2C takes 4.
  std::string best = cursorPosition(origin_.row + row, origin_.column + column);
  if (cursorRow_ == row && cursorColumn_ >= 0) {
    std::string near;
    if (column > cursorColumn_)
      near = relativeMove(column - cursorColumn_, 'C');
    else if (leftEdge)
      near = "\r";
    else if (cursorColumn_ - column == 1)
      near = "\b";
    else
      near = relativeMove(cursorColumn_ - column, 'D');
    if (near.size() < best.size()) best = near;
  } else if (cursorRow_ >= 0 && row == cursorRow_ + 1 && leftEdge) {
    // The line feed cannot scroll, because the target row lies inside a frame that fits the
    // terminal.
    best = "\r\n";
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

ScreenRenderer::Pen ScreenRenderer::penOf(uint8_t a) const {
  // With fewer than 16 colours, bright is shown as bold; otherwise it selects the foreground codes
  // from 90.
  const bool wide = traits_.colours >= 16;
  Pen p;
  p.blink = (a & 0x80) != 0;
  const bool bright = (a & 0x08) != 0;
  int fg = a & 7, bg = (a >> 4) & 7;
  if (traits_.monochrome) {
    // A monochrome adapter knows normal, bright, underlined, reverse and
    // invisible cells, not colours.
    const int shape = a & 0x77;
    // The mask drops blink and bright, so 0x08 is as invisible as 0x00. Attributes outside the
    // listed shapes, such as 0x17, come out as normal cells.
    if (shape == 0x00) {
      fg = bg = 0;
    } else if (shape == 0x70) {
      fg = 0;
      bg = 7;
    } else {
      p.underline = (a & 0x07) == 0x01;
      fg = 7;
      bg = 0;
    }
  }
  const bool brightFg = bright && fg != 0;  // bright black stays dark on a mono screen
  p.foreground = ((wide && (traits_.monochrome ? brightFg : bright)) ? 90 : 30) + terminalColour(fg);
  p.background = 40 + terminalColour(bg);
  p.bold = !wide && (traits_.monochrome ? brightFg : bright);
  return p;
}

void ScreenRenderer::setPen(std::string& out, uint8_t attribute) {
  if (penAttribute_ == attribute) return;
  const Pen pen = penOf(attribute);
  std::string params;
  auto add = [&](int code) {
    if (!params.empty()) params += ';';
    appendNumber(params, code);
  };
  // With the pen unknown, a reset comes first so that the attributes not named here are off.
  if (penAttribute_ < 0) {
    add(0);
    if (pen.bold) add(1);
    if (pen.underline) add(4);
    if (pen.blink) add(5);
    add(pen.foreground);
    add(pen.background);
  } else {
    // Just the differences are sent: from 0x07 to 0x17 on a colour screen, that is the background
    // code alone.
    const Pen old = penOf(static_cast<uint8_t>(penAttribute_));
    if (pen.bold != old.bold) add(pen.bold ? 1 : 22);
    if (pen.underline != old.underline) add(pen.underline ? 4 : 24);
    if (pen.blink != old.blink) add(pen.blink ? 5 : 25);
    if (pen.foreground != old.foreground) add(pen.foreground);
    if (pen.background != old.background) add(pen.background);
  }
  // Different attributes can give the same pen, as 0x07 and 0x17 do in monochrome. An empty list
  // must not be sent, since ESC[m resets everything.
  if (!params.empty()) out += "\x1b[" + params + "m";
  penAttribute_ = attribute;
}

void ScreenRenderer::putCell(std::string& out, int row, int column, Cell cell) {
  moveTo(out, row, column);
  setPen(out, cell.attribute);
  const GlyphSet::Glyph glyph = traits_.glyphs.glyph(cell.character);
  // The character set stays switched between cells, so a run of alternate glyphs pays for one
  // switch; render switches back at the end.
  if (glyph.alternate != alternate_) {
    out += glyph.alternate ? traits_.glyphs.enterAlternate() : traits_.glyphs.leaveAlternate();
    alternate_ = glyph.alternate;
  }
  out += glyph.bytes;
  const size_t i = static_cast<size_t>(row) * shadowColumns_ + column;
  shadow_[i] = cell;
  known_[i] = true;
  // At the right margin the terminal's cursor waits to wrap: where it
  // stands is better not guessed.
  if (++cursorColumn_ + origin_.column >= traits_.width) cursorRow_ = cursorColumn_ = -1;
}

void ScreenRenderer::renderNotice(std::string& out, const Frame& frame) {
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  std::vector<std::string> lines;
  wrapInto(lines, "Marrowtune needs a terminal of at least " + sizeText(frame.columns, frame.rows) + ".",
           traits_.width);
  wrapInto(lines, "This one is " + sizeText(traits_.width, traits_.height) + ": please make it larger.", traits_.width);
  wrapInto(lines, "Keys and clicks are ignored until then.", traits_.width);
  // No line past the last row: a line feed there would scroll.
  const size_t shown = std::min(lines.size(), static_cast<size_t>(std::max(traits_.height, 1)));
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  // The notice has overwritten the screen and hidden the cursor, so nothing recorded before it
  // holds.
  invalidate();
  noticeShown_ = true;
}

// The terminal around a centred screen: black, whatever the terminal's own
// background is.
void ScreenRenderer::renderSurround(std::string& out, const Frame& frame) {
  const int right = traits_.width - origin_.column - frame.columns;
  const int below = traits_.height - origin_.row - frame.rows;
  if (origin_.row == 0 && origin_.column == 0 && right <= 0 && below <= 0) return;
  setPen(out, 0x00);
  auto blanks = [&](int row, int column, int count) {
    if (count <= 0) return;
    // These are terminal coordinates, margins included, so moveTo, which adds the origin, is
    // bypassed. The tracked cursor is therefore forgotten at the end.
    out += cursorPosition(row, column);
    out.append(static_cast<size_t>(count), ' ');
  };
  for (int row = 0; row < traits_.height; ++row) {
    if (row < origin_.row || row >= origin_.row + frame.rows) {
      blanks(row, 0, traits_.width);
    } else {
      blanks(row, 0, origin_.column);
      blanks(row, origin_.column + frame.columns, right);
    }
  }
  cursorRow_ = cursorColumn_ = -1;
}

void ScreenRenderer::renderCursor(std::string& out, const Frame& frame) {
  const CursorShape& c = frame.cursor;
  const bool visible =
      !(c.startLine & 0x20) && c.row >= 0 && c.row < frame.rows && c.column >= 0 && c.column < frame.columns;
  if (visible) {
    // Blinking block for a full-cell shape, blinking underline otherwise.
    const int style = ((c.startLine & 0x1F) == 0 && c.endLine > 0) ? 1 : 3;
    if (traits_.cursorStyles && style != cursorStyle_) {
      out += "\x1b[";
      appendNumber(out, style);
      out += " q";
      cursorStyle_ = style;
      cursorStyleSent_ = true;
    }
    // A hidden cursor is left where the last cell put it, which saves the move.
    moveTo(out, c.row, c.column);
  }
  if (static_cast<int>(visible) != cursorVisible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = visible;
  }
}

std::string ScreenRenderer::render(const Frame& frame) {
  std::string out;
  if (traits_.width < frame.columns || traits_.height < frame.rows) {
    // While the terminal stays too small, later frames return an empty string.
    if (!noticeShown_) renderNotice(out, frame);
    return out;
  }
  noticeShown_ = false;
  if (frame.columns != shadowColumns_ || frame.rows != shadowRows_) {
    shadowColumns_ = frame.columns;
    shadowRows_ = frame.rows;
    const size_t n = static_cast<size_t>(frame.columns) * frame.rows;
    shadow_.assign(n, Cell{});
    known_.assign(n, false);
    cleared_ = true;
  }
  if (cleared_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    // The reset leaves the terminal's own default colours, which correspond to no attribute, so
    // the first cell must state its pen in full.
    penAttribute_ = -1;
    origin_ = screenOrigin(traits_.width, traits_.height, frame.columns, frame.rows);
    // Home is the screen's cell 0, 0 only without margins; otherwise the cursor stands outside the
    // screen and counts as unknown.
    cursorRow_ = origin_.row == 0 && origin_.column == 0 ? 0 : -1;
    cursorColumn_ = cursorRow_;
    renderSurround(out, frame);
    cleared_ = false;
  }

  for (int row = 0; row < frame.rows; ++row) {
    const size_t base = static_cast<size_t>(row) * frame.columns;
    auto changed = [&](int col) {
      const size_t i = base + col;
      // The shadow means nothing for a cell not yet known, so after a clear even blank cells are
      // written.
      return !known_[i] || !(shadow_[i] == frame.cells[i]);
    };
    int first = 0;
    while (first < frame.columns && !changed(first)) ++first;
    if (first == frame.columns) continue;
    // The search from the right needs no bound: it stops at first at the latest.
    int last = frame.columns - 1;
    while (!changed(last)) --last;

    for (int col = first; col <= last; ++col) {
      if (!changed(col)) continue;
      // A short run of unchanged cells in the pen's colours is cheaper to
      // write again than to move over.
      if (cursorRow_ == row && cursorColumn_ >= 0 && cursorColumn_ < col) {
        size_t bytes = 0;
        bool same = true;
        for (int g = cursorColumn_; g < col && same; ++g) {
          const Cell& cell = frame.cells[base + g];
          same = !changed(g) && cell.attribute == penAttribute_;
          bytes += traits_.glyphs.glyph(cell.character).bytes.size();
        }
        // Three one-byte glyphs beat the 4 bytes of ESC[3C, but four only equal ESC[4C and are
        // skipped. Rewriting brings the cursor to col, so the putCell below needs no move.
        if (same && bytes <= kMaxRewrite && bytes < relativeMove(col - cursorColumn_, 'C').size())
          for (int g = cursorColumn_; g < col; ++g) putCell(out, row, g, frame.cells[base + g]);
      }
      putCell(out, row, col, frame.cells[base + col]);
    }
  }
  // Between frames the terminal is in its own character set.
  if (alternate_) {
    out += traits_.glyphs.leaveAlternate();
    alternate_ = false;
  }
  // The cursor comes last, as writing cells would carry it away from its place.
  renderCursor(out, frame);
  return out;
}

}  // namespace host
