/*
 * Replays a byte stream into a grid of cells, so that tests can compare what would be on screen
 * instead of the exact bytes. feed() splits the stream into control characters, escape sequences
 * and glyphs; escape() moves the cursor, clears the grid or hands colour codes to sgr(), and put()
 * stamps each glyph with the pen in force. Cursor, pen and grid persist between feed() calls, but
 * an unfinished sequence does not, so each call must be given whole sequences and whole UTF-8
 * characters.
 */
#pragma once
// What a terminal shows after the renderer's bytes: a grid of glyphs with
// the SGR pen each was written in. It knows what the renderer sends
// (cursor moves, clears, SGR, UTF-8 text, the cursor's modes) and fails
// the test on anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace hosttest {

class TerminalModel {
 public:
  struct Cell {
    std::string glyph = " ";
    std::string pen = "39;49";  // foreground;background, with ";1" bold, ";4" underline, ";5" blink
    bool operator==(const Cell&) const = default;
  };

  TerminalModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns) * rows) {}

  void feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0, pendingWrap_ = false, ++i;
      } else if (c == '\n') {
        row_ = std::min(row_ + 1, rows_ - 1), pendingWrap_ = false, ++i;
      } else if (c == '\b') {
        column_ = std::max(column_ - 1, 0), pendingWrap_ = false, ++i;
      } else {
        // The lead byte gives the length: E2h, as in the box-drawing glyphs, means 3 bytes. Each
        // character takes one cell.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, n)));
        i += n;
      }
    }
  }

  // Row and column count from 0 and are not range-checked.
  const Cell& at(int row, int column) const { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  // A row's glyphs from `column`, `count` of them.
  std::string text(int row, int column, int count) const {
    std::string s;
    for (int c = column; c < column + count; ++c) s += at(row, c).glyph;
    return s;
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  void put(const std::string& glyph) {
    // A glyph in the last column leaves the cursor there; only the next glyph wraps. On the bottom
    // row nothing scrolls, so that glyph goes to column 0 of the same row.
    if (pendingWrap_) {
      column_ = 0;
      row_ = std::min(row_ + 1, rows_ - 1);
      pendingWrap_ = false;
    }
    cells_[static_cast<size_t>(row_) * columns_ + column_] = {glyph, penText()};
    if (column_ + 1 < columns_)
      ++column_;
    else
      pendingWrap_ = true;
  }

  // The fixed order makes equal pens equal text, however their codes arrived. Bright and bold stay
  // distinct: "97;44" is not "37;44;1".
  std::string penText() const {
    std::string p = std::to_string(foreground_) + ";" + std::to_string(background_);
    if (bold_) p += ";1";
    if (underline_) p += ";4";
    if (blink_) p += ";5";
    return p;
  }

  // An empty field becomes -1, so "" gives {-1} and p[0] exists for every caller; "4;97" gives {4,
  // 97}.
  std::vector<int> params(std::string_view s) {
    std::vector<int> out;
    int v = -1;
    for (const char c : s) {
      if (c >= '0' && c <= '9')
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      else if (c == ';')
        out.push_back(v), v = -1;
    }
    out.push_back(v);
    return out;
  }

  size_t escape(std::string_view bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape at " << i << ": " << bytes.substr(i, 12) << " after "
                    << bytes.substr(i > 40 ? i - 40 : 0, 40);
      // Skipping to the end stops feed()'s loop, so the remaining bytes add no further failures.
      return bytes.size();
    }
    // Starts past the '[', which itself lies in the final-byte range.
    size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    if (end >= bytes.size()) {
      ADD_FAILURE() << "escape cut off";
      return bytes.size();
    }
    const std::string_view body = bytes.substr(i + 2, end - i - 2);
    const char final = bytes[end];
    const std::vector<int> p = params(body);
    const int first = p[0] < 0 ? 1 : p[0];
    pendingWrap_ = false;
    if (!body.empty() && body[0] == '?') {
      // Cursor visibility: nothing shown changes.
    } else if (final == 'q') {
      // Cursor style.
    } else if (final == 'H') {
      row_ = std::clamp(first - 1, 0, rows_ - 1);
      column_ = std::clamp((p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1, 0, columns_ - 1);
    } else if (final == 'C') {
      column_ = std::min(column_ + first, columns_ - 1);
    } else if (final == 'D') {
      column_ = std::max(column_ - first, 0);
    } else if (final == 'J' && p[0] == 2) {
      // Cleared cells take the current pen, so a reset must come before the clear to get default
      // colours. The cursor stays put.
      for (Cell& c : cells_) c = Cell{" ", penText()};
    } else if (final == 'm') {
      // Codes apply left to right: "0;37;44" resets, then sets both colours. A missing code counts
      // as 0.
      for (const int code : p) sgr(code < 0 ? 0 : code);
    } else {
      ADD_FAILURE() << "unexpected sequence ESC [" << body << final;
    }
    return end + 1;
  }

  void sgr(int code) {
    if (code == 0)
      foreground_ = 39, background_ = 49, bold_ = underline_ = blink_ = false;
    else if (code == 1)
      bold_ = true;
    else if (code == 22)
      bold_ = false;
    else if (code == 4)
      underline_ = true;
    else if (code == 24)
      underline_ = false;
    else if (code == 5)
      blink_ = true;
    else if (code == 25)
      blink_ = false;
    else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97))
      foreground_ = code;
    else if (code >= 40 && code <= 47)
      background_ = code;
    else
      ADD_FAILURE() << "unexpected SGR " << code;
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  bool pendingWrap_ = false;
  int foreground_ = 39, background_ = 49;
  bool bold_ = false, underline_ = false, blink_ = false;
};

}  // namespace hosttest
