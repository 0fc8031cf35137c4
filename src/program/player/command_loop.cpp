#include "program/player/command_loop.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "program/player/player.h"
#include "program/screen/key_codes.h"

namespace player {

namespace {
// The list window: 5 columns of 17 names, 13 wide with 2 blanks between.
constexpr int16_t kColumnRows = 17;
constexpr int16_t kColumns = 5;
constexpr int16_t kColumnGap = 2;
constexpr int16_t kListRow = 6;
constexpr int16_t kListColumn = 4;
constexpr int16_t kEntryAttribute = 0x4E;     // yellow on red
constexpr int16_t kSelectedAttribute = 0x64;  // red on brown
constexpr int16_t kLastOnPage = 84;           // offset of the last of the 85 entries shown
constexpr int16_t kBarRowTop = 184;           // a click below this pixel row is on row 25
constexpr int16_t kPixelsPerColumn = 8;
constexpr size_t kDirectoryCells = 5;  // only "<D>ir" of "<D>irectory" takes a click
constexpr int16_t kEntryWidth = 13;
constexpr int16_t kCtrlBreak = 0;  // the zero key word

// The list window and its shadow: attribute painting only.
struct Rect {
  int16_t row1, col1, row2, col2, attribute;
};
constexpr std::array<Rect, 3> kListWindow = {{
    {6, 2, 22, 77, 0x4E},   // window
    {23, 3, 23, 78, 0x00},  // shadow below
    {7, 78, 23, 79, 0x00},  // shadow right
}};

// The command of a word of the command bar: the key between < and >, in
// capitals, or the paging key it names.
constexpr std::optional<int16_t> WordCode(std::string_view word) {
  if (word == "PGUP") return screen::kCodePgUp;
  if (word == "PGDN") return screen::kCodePgDn;
  const size_t open = word.find('<');
  if (open == std::string_view::npos || open + 2 >= word.size() || word[open + 2] != '>') return std::nullopt;
  const char key = word[open + 1];
  return static_cast<int16_t>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
}

// The words of the command bar as mouse targets, in pixels (8 per column),
// bounds inclusive: each word's cells, of Directory its first five.
struct BarTarget {
  int16_t from = 0, to = 0, code = 0;
};
template <typename Visit>
constexpr void ForEachBarWord(Visit visit) {
  const std::string_view bar = kCommandBarText;
  for (size_t start = 0; start < bar.size();) {
    const size_t end = std::min(bar.find(' ', start), bar.size());
    if (end > start) visit(bar.substr(start, end - start), start);
    start = end + 1;
  }
}
constexpr size_t CountBarTargets() {
  size_t n = 0;
  ForEachBarWord([&n](std::string_view word, size_t) { n += WordCode(word).has_value(); });
  return n;
}
constexpr auto BarTargets() {
  std::array<BarTarget, CountBarTargets()> targets{};
  size_t n = 0;
  ForEachBarWord([&](std::string_view word, size_t column) {
    const std::optional<int16_t> code = WordCode(word);
    if (!code) return;
    const size_t cells = *code == 'D' ? kDirectoryCells : word.size();
    targets[n++] = {static_cast<int16_t>(column * kPixelsPerColumn),
                    static_cast<int16_t>((column + cells - 1) * kPixelsPerColumn), *code};
  });
  return targets;
}
constexpr auto kCommandBar = BarTargets();

void AtLeastOne(int16_t& index) { index = std::max<int16_t>(index, 1); }
}  // namespace

void PageForward(int16_t& selected, int16_t& top, int16_t count) {
  selected = static_cast<int16_t>((selected + kColumnRows) / kColumnRows * kColumnRows);
  if (selected > count) selected = count;
  if (top + kLastOnPage < selected) top = static_cast<int16_t>(top + kColumnRows);
  if (count < top) top = static_cast<int16_t>(count - kColumnRows);
  AtLeastOne(selected);
  AtLeastOne(top);
}

void PageBack(int16_t& selected, int16_t& top) {
  selected = static_cast<int16_t>((selected - kColumnRows) / kColumnRows * kColumnRows + 1);
  if (selected < 1) selected = 1;
  if (top > selected) top = selected;
  if (top < 1) top = 1;
}

void PageHome(int16_t& selected, int16_t& top) {
  top = 1;
  selected = 1;
}

void PageEnd(int16_t& selected, int16_t& top, int16_t count) {
  top = static_cast<int16_t>(count - 20);
  selected = count;
  AtLeastOne(selected);
  AtLeastOne(top);
}

std::optional<int16_t> CommandBarCode(int16_t x) {
  for (const BarTarget& t : kCommandBar)
    if (x >= t.from && x <= t.to) return t.code;
  return std::nullopt;
}

void Player::CallPicker() {
  // The picker writes a mouse position back into the window's corner.
  int16_t windowRow = kListRow, windowCol = kListColumn;
  // A new directory may hold fewer entries than the selection.
  SelectedIndex = std::clamp<int16_t>(SelectedIndex, 1, std::max<int16_t>(SongCount, 1));
  // A rescan puts the page back at the top and keeps the selection: the
  // page moves by whole columns until the selection shows on it.
  const auto columnStart = [](int16_t index) {
    return static_cast<int16_t>((std::max<int16_t>(index, 1) - 1) / kColumnRows * kColumnRows + 1);
  };
  const int16_t top = columnStart(TopIndex);
  if (SelectedIndex < top) TopIndex = columnStart(SelectedIndex);
  if (SelectedIndex > top + kLastOnPage)
    TopIndex = static_cast<int16_t>(columnStart(SelectedIndex) - (kColumns - 1) * kColumnRows);
  screen_.ListPicker(SongList, SelectedIndex, TopIndex, SongCount, ExitCode, kEntryAttribute, kSelectedAttribute,
                     kColumnRows, kColumns, kColumnGap, windowRow, windowCol);
}

void Player::CommandLoop() {
  for (;;) {
    if (QuitRequested != 0) ExitProgram();
    screen_.MouseHideCursor();
    if (ExitCode == kRepaint) {
      for (const Rect& r : kListWindow) screen_.PaintRect(r.row1, r.col1, r.row2, r.col2, r.attribute);
      // The picker draws nothing for an empty list: the names of the last
      // folder must not stay beside "No songs found".
      if (SongCount == 0)
        for (int16_t k = 0; k < kColumns; ++k) {
          const auto column = static_cast<int16_t>(kListColumn + k * (kEntryWidth + kColumnGap));
          screen_.ClearRect(kListRow, column, kListRow + kColumnRows - 1,
                            static_cast<int16_t>(column + kEntryWidth - 1), kEntryAttribute);
        }
    }
    // The count is -2 here: the two shows make the cursor visible exactly
    // while the picker waits.
    screen_.MouseShowCursor();
    screen_.MouseShowCursor();
    // The buttons as they are now: help and albums never read them, so a
    // press that began before the list waits again is one held, not new.
    int16_t x = 0, y = 0, buttons = 0;
    screen_.MouseReadState(x, y, buttons);
    CallPicker();
    screen_.MouseHideCursor();
    RunCommand();
  }
}

// A word of the bar acts once per press, and only for a press that began
// there: the picker gives 1000 at every poll while the button is held
// outside the entries, also when a press on an entry is dragged off them.
void Player::CommandBarClick() {
  const bool pressBegan = screen_.leftPressBegan();  // at the picker's last poll
  int16_t x = 0, y = 0, buttons = 0;
  screen_.MouseReadState(x, y, buttons);
  const std::optional<int16_t> code = pressBegan && y > kBarRowTop ? CommandBarCode(x) : std::nullopt;
  if (!code) {
    ExitCode = kNoRepaint;
    return;
  }
  ExitCode = *code;
  RunCommand();
}

void Player::RunCommand() {
  switch (ExitCode) {
    case screen::kCodePgDn:
      PageForward(SelectedIndex, TopIndex, SongCount);
      ExitCode = kRepaint;
      return;
    case screen::kCodePgUp:
      PageBack(SelectedIndex, TopIndex);
      ExitCode = kRepaint;
      return;
    case screen::kCodeHome:
      PageHome(SelectedIndex, TopIndex);
      ExitCode = kRepaint;
      return;
    case screen::kCodeEnd:
      PageEnd(SelectedIndex, TopIndex, SongCount);
      ExitCode = kRepaint;
      return;
    case screen::kCodeClickOutside: CommandBarClick(); return;
    case kCtrlBreak:  // repaints the window
      ExitCode = kRepaint;
      return;
    case 'D':
    case 'd':
      DirectoryCommand();
      ExitCode = kRepaint;
      return;
    case 'X':
    case 'x': QuitRequested = -1; break;
    case 'T':
    case 't': TimesCommand(); break;
    case 'R':
    case 'r': DriverRequest(kDriverResume); break;
    case 'S':
    case 's': DriverRequest(kDriverStop); break;
    case 'A':
    case 'a': DriverRequest(kDriverPause); break;
    case screen::kCodeF1:
    case 'H':
    case 'h': ShowHelp(HelpPath); break;
    case screen::kCodeEnter:
    case 'P':
    case 'p':
    case screen::kCodeDoubleClick: {
      SelectedIndex = std::clamp<int16_t>(SelectedIndex, 1, kLastSongIndex);
      const std::string& entry = SongList[static_cast<size_t>(SelectedIndex)];
      if (entry.find(".ALB") != std::string::npos)
        PlayAlbum(SelectedIndex);
      else
        StartSong();
      break;
    }
    default: break;
  }
  ExitCode = kNoRepaint;
}

}  // namespace player
