// The field editor: a one-line field of fixed width whose cells on the
// screen are the edit buffer. Typing, insertion and deletion change video
// memory directly; the text argument is read when a fresh edit starts (and
// by Alt+R) and written when the editor returns.
#include <algorithm>

#include "program/screen/key_codes.h"
#include "program/screen/screen.h"
#include "program/screen/video_cells.h"

namespace screen {

namespace {

constexpr uint8_t kBackspace = 8, kBlank = 0x20;
constexpr int16_t kResume = 1, kResumeAtColumn = 2;

// Cursor shapes (start line high, end line low): the MDA and Hercules
// cell is 14 lines high, the others 8.
constexpr uint16_t kMonoInsertShape = 0x060D, kMonoOvertypeShape = 0x0C0D;
constexpr uint16_t kColourInsertShape = 0x0307, kColourOvertypeShape = 0x0607;

uint8_t lowByte(int16_t value) { return static_cast<uint8_t>(value & 0xFF); }

uint8_t capital(uint8_t c, bool capitals) {
  return capitals && c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool numericCharacter(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

// What belongs to one call rather than to the field: the filter is the
// caller's choice at every call, Alt+R restores the text of this call.
struct Screen::FieldCall {
  FieldCall(const std::string& text, bool numeric) : original(text), numericOnly(numeric) {}
  const std::string original;
  const bool numericOnly;
  int cursor = 0;  // 0-based column of the cursor
};

VideoPlace Screen::FieldCell(int column) const {
  return {field_.pageSegment, static_cast<uint16_t>(field_.row * field_.stride + 2 * column)};
}

void Screen::SetCursorShape(uint16_t shape) {
  platform::Regs r;
  r.ax = 0x0100;
  r.cx = shape;
  Int(0x10, r);
}

// Fresh start: the saved cursor shape and insert flag are taken always;
// the field itself only when the text has characters that land on the
// screen row. A field running past the end of the row is cut there.
bool Screen::StartField(const std::string& text, int16_t upperCase, int16_t editAttr, int16_t row, int16_t column) {
  EnsureVideo();
  const VideoPage page = ActivePage();
  const platform::Regs r = ReadCursor(page);
  field_.savedCursorShape = r.cx;
  field_.insert = static_cast<int8_t>(r.cl() - r.ch()) >= 4;
  const int row0 = lowByte(row) - 1, column0 = lowByte(column) - 1;
  const int room = page.columns - column0;
  if (text.empty() || row0 < 0 || row0 >= page.rows || column0 < 0 || room <= 0) {
    SetCursorShape(field_.savedCursorShape);
    return false;
  }
  field_.row = row0;
  field_.firstColumn = column0;
  field_.width = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(room)));
  field_.lastColumn = column0 + field_.width - 1;
  field_.pageNumber = page.number;
  field_.pageSegment = page.segment;
  field_.stride = page.stride();
  field_.editAttr = lowByte(editAttr);
  field_.capitals = lowByte(upperCase) == 1;
  for (int i = 0; i < field_.width; ++i) {
    VideoWriteCell(machine_, FieldCell(column0 + i),
                   capital(static_cast<uint8_t>(text[static_cast<size_t>(i)]), field_.capitals), field_.editAttr,
                   snowPort_);
  }
  field_.cursorColumn = column0;
  return true;
}

void Screen::FieldEditor(std::string& text, int16_t& length, int16_t& exitCode, int16_t numericOnly, int16_t upperCase,
                         int16_t doneAttr, int16_t editAttr, int16_t row, int16_t column) {
  const uint8_t mode = lowByte(exitCode);
  if ((mode == kResume || mode == kResumeAtColumn) && field_.width > 0) {
    for (int c = field_.firstColumn; c <= field_.lastColumn; ++c)
      VideoWriteByte(machine_, FieldCell(c).advancedBy(1), lowByte(editAttr), snowPort_);
    if (mode == kResumeAtColumn)
      field_.cursorColumn = std::clamp(lowByte(column) - 1, field_.firstColumn, field_.lastColumn);
  } else if (!StartField(text, upperCase, editAttr, row, column)) {
    return;  // nothing to edit (an empty text, or none of it on the screen): nothing written back
  }

  FieldCall call(text, lowByte(numericOnly) == 1);
  call.cursor = std::clamp(field_.cursorColumn, field_.firstColumn, field_.lastColumn);
  std::optional<int16_t> code;
  while (!code) {
    const bool mono = adapterCode_ == 1 || adapterCode_ == 2;
    SetCursorShape(field_.insert ? (mono ? kMonoInsertShape : kColourInsertShape)
                                 : (mono ? kMonoOvertypeShape : kColourOvertypeShape));
    platform::Regs r;
    r.ax = 0x0200;
    r.setBh(field_.pageNumber);
    r.dx = static_cast<uint16_t>((field_.row << 8) | call.cursor);
    Int(0x10, r);
    platform::Regs key;
    key.ax = 0x0000;
    Int(0x16, key);
    code = FieldKey(call, key.ax);
  }
  field_.cursorColumn = call.cursor;  // where a resume goes on
  exitCode = *code;
  // length: up to and including the last cell that is not a blank.
  int16_t kept = 0;
  std::string cells(static_cast<size_t>(field_.width), ' ');
  for (int i = 0; i < field_.width; ++i) {
    cells[static_cast<size_t>(i)] =
        static_cast<char>(VideoReadByte(machine_, FieldCell(field_.firstColumn + i), snowPort_));
    if (cells[static_cast<size_t>(i)] != ' ') kept = static_cast<int16_t>(i + 1);
  }
  length = kept;
  // The characters go back in place: a text of another length than the
  // field's keeps its own length.
  std::copy_n(cells.begin(), std::min(cells.size(), text.size()), text.begin());
  for (int c = field_.firstColumn; c <= field_.lastColumn; ++c)
    VideoWriteByte(machine_, FieldCell(c).advancedBy(1), lowByte(doneAttr), snowPort_);
  SetCursorShape(field_.savedCursorShape);
}

std::optional<int16_t> Screen::FieldKey(FieldCall& c, uint16_t keyWord) {
  const auto character = static_cast<uint8_t>(keyWord & 0xFF);
  const auto scan = static_cast<uint8_t>(keyWord >> 8);
  const FieldState& f = field_;
  const auto deleteAtCursor = [&] {
    const int count = f.lastColumn - c.cursor;
    VideoCopyCells(machine_, FieldCell(c.cursor + 1), FieldCell(c.cursor), count, CopyDirection::Ascending, snowPort_);
    VideoWriteByte(machine_, FieldCell(f.lastColumn), kBlank, snowPort_);
  };

  if (character == kBackspace) {
    if (c.cursor == f.firstColumn) return static_cast<int16_t>(kBackspace);
    --c.cursor;
    deleteAtCursor();
    return std::nullopt;
  }
  if (character >= 1 && character < kBlank) return static_cast<int16_t>(character);
  if (character != 0) {
    if (c.numericOnly && !numericCharacter(character)) return std::nullopt;
    if (f.insert) {
      const int count = f.lastColumn - c.cursor;
      VideoCopyCells(machine_, FieldCell(c.cursor), FieldCell(c.cursor + 1), count, CopyDirection::Descending,
                     snowPort_);
    }
    const uint8_t stored = capital(character, f.capitals);
    VideoWriteByte(machine_, FieldCell(c.cursor), stored, snowPort_);
    if (c.cursor == f.lastColumn) return static_cast<int16_t>(stored);
    ++c.cursor;
    return std::nullopt;
  }

  switch (scan) {
    case kScanLeft:
      if (c.cursor == f.firstColumn) return CodeOfScan(kScanLeft);
      --c.cursor;
      break;
    case kScanRight:
      if (c.cursor == f.lastColumn) return CodeOfScan(kScanRight);
      ++c.cursor;
      break;
    case kScanDel: deleteAtCursor(); break;
    case kScanHome: c.cursor = f.firstColumn; break;
    case kScanEnd: {
      int last = -1;  // the last cell that is not a blank
      for (int col = f.firstColumn; col <= f.lastColumn; ++col)
        if (VideoReadByte(machine_, FieldCell(col), snowPort_) != kBlank) last = col;
      c.cursor = last < 0 ? f.firstColumn : std::min(last + 1, f.lastColumn);
      break;
    }
    case kScanAltC:
      VideoFillCells(machine_, FieldCell(f.firstColumn), makeCell(kBlank, f.editAttr), f.width, snowPort_);
      c.cursor = f.firstColumn;
      break;
    case kScanAltR:
      for (int i = 0; i < f.width; ++i) {
        const auto at = static_cast<size_t>(i);
        const uint8_t ch = at < c.original.size() ? static_cast<uint8_t>(c.original[at]) : kBlank;
        VideoWriteCell(machine_, FieldCell(f.firstColumn + i), capital(ch, f.capitals), f.editAttr, snowPort_);
      }
      break;
    case kScanIns: field_.insert = !field_.insert; break;
    default: return CodeOfScan(scan);  // also 0 for Ctrl+Break's zero key word
  }
  return std::nullopt;
}

}  // namespace screen
