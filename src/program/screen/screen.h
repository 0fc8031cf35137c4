#pragma once
// The screen toolkit: direct writes to text video memory, rectangle save
// and restore, mouse services, the list picker and the field editor. One
// object holds the toolkit's module state (video state, mouse presence and
// geometry, field-editor state) around the machine.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/regs.h"
#include "program/screen/video_page.h"

namespace screen {

class Screen {
 public:
  explicit Screen(platform::Machine& machine);

  // Video adapter and direct writes.
  int16_t VideoInit();
  uint16_t videoSegment() const { return videoSegment_; }
  uint16_t snowPort() const { return snowPort_; }
  int16_t adapterCode() const { return adapterCode_; }
  void PaintRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute);
  void ClearRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, int16_t attribute);
  void PrintAtCursor(const std::string& text, int16_t attribute);
  VideoPage PageZero();  // the first page, whatever page is active

  // Screen rectangle save and restore (far buffer given by value).
  void SaveRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, uint16_t bufferSegment, uint16_t bufferOffset);
  void RestoreRect(int16_t row1, int16_t col1, int16_t row2, int16_t col2, uint16_t bufferSegment,
                   uint16_t bufferOffset);

  // Mouse services.
  void MouseReset(int16_t& result);
  void MouseHideCursor();
  void MouseShowCursor();
  void MouseReadState(int16_t& x, int16_t& y, int16_t& buttons);
  uint8_t mousePresent() const { return mousePresent_; }

  // List picker: entries[i] is entry i (entries[0] is never shown).
  void MouseCellInit();
  void ListPicker(const std::vector<std::string>& entries, int16_t& selected, int16_t& top, int16_t lastIndex,
                  int16_t& exitCode, int16_t normalAttr, int16_t highlightAttr, int16_t rows, int16_t columns,
                  int16_t gap, int16_t& windowRow, int16_t& windowCol);
  uint8_t mouseCellWidth() const { return mouseCellWidth_; }
  uint8_t mouseCellHeight() const { return mouseCellHeight_; }

  // Field editor: edits text in place on the screen row; returns on any
  // key it does not handle itself, with that key's code in exitCode. On
  // entry exitCode 1 resumes the last edit, 2 resumes it with the cursor
  // on column, anything else starts afresh.
  void FieldEditor(std::string& text, int16_t& length, int16_t& exitCode, int16_t numericOnly, int16_t upperCase,
                   int16_t doneAttr, int16_t editAttr, int16_t row, int16_t column);
  // True when the last MouseReadState saw the left button down and the
  // read before it did not: the press began at that read.
  bool leftPressBegan() const { return leftPressBegan_; }

  platform::Machine& machine() { return machine_; }

 private:
  struct PickerCall;  // the state of one ListPicker call
  enum class RectCopy { ScreenToBuffer, BufferToScreen };

  int16_t DetectAdapter();
  void EnsureVideo();                                // VideoInit while videoSegment is still 0
  VideoPage ActivePage();                            // the page the BIOS shows now
  platform::Regs ReadCursor(const VideoPage& page);  // INT 10h 03h: CX the shape, DX the place
  uint16_t TickCount();                              // low word of the BIOS tick count
  void CopyRect(CellRect corners, VideoPlace buffer, RectCopy direction);
  void Int(uint8_t n, platform::Regs& regs) { machine_.interrupt(n, regs); }

  bool DrawPickerPage(PickerCall& call);  // true when a double click ends the picker
  std::optional<int16_t> PickerKey(PickerCall& call, uint16_t keyWord);
  std::optional<int16_t> PickerLeftPress(PickerCall& call, int row, int column);

  // The field being edited, kept from one FieldEditor call to the next so
  // that an edit can be resumed. Rows and columns are 0-based.
  struct FieldState {
    int row = 0;
    int firstColumn = 0, lastColumn = 0;
    int width = 0;  // 0 until a fresh edit with a non-empty text
    uint8_t pageNumber = 0;
    uint16_t pageSegment = 0;
    int stride = 160;
    uint8_t editAttr = 0;
    bool capitals = false;
    bool insert = false;
    uint16_t savedCursorShape = 0;
    int cursorColumn = 0;  // the cursor's place when the editor last returned
  };
  struct FieldCall;  // the state of one FieldEditor call
  bool StartField(const std::string& text, int16_t upperCase, int16_t editAttr, int16_t row, int16_t column);
  std::optional<int16_t> FieldKey(FieldCall& call, uint16_t keyWord);
  VideoPlace FieldCell(int column) const;  // a cell of the field's row
  void SetCursorShape(uint16_t shape);

  platform::Machine& machine_;
  // Video state, filled by the first VideoInit.
  uint16_t videoSegment_ = 0;
  uint16_t snowPort_ = 0;
  int16_t adapterCode_ = 0;
  // Mouse.
  uint8_t mousePresent_ = 0;
  uint8_t mouseCellWidth_ = 8;
  uint8_t mouseCellHeight_ = 8;
  bool leftHeld_ = false;
  bool leftPressBegan_ = false;
  // Field editor.
  FieldState field_;
};

}  // namespace screen
