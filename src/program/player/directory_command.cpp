// The Directory command (a new path for the catalogue) and the Times
// command (the repeat count): both edit a field on row 24 with the field
// editor, resuming the edit after every key they do not act on.
#include <cmath>
#include <string>
#include <vector>

#include "program/player/command_loop.h"
#include "program/player/number_reader.h"
#include "program/player/player.h"
#include "program/screen/key_codes.h"

namespace player {

namespace {

constexpr int16_t kFieldRow = 24;
constexpr int16_t kPathColumn = 17;
constexpr int16_t kTimesColumn = 73;
constexpr size_t kPathWidth = 48;
constexpr int16_t kDoneAttribute = 0x17;  // the normal colours
constexpr int16_t kEditAttribute = 0x70;  // black on light grey
constexpr int16_t kFreshEdit = 0, kResumeEdit = 1;
constexpr int kLargestCount = 255;  // the repeat count travels in one byte

// The longest form that fits: C:\A\B\C with room for two folders is
// ..\..\B\C; with room for none it is ".".
std::string RelativeToItself(const std::string& directory) {
  std::vector<std::string> folders;
  for (size_t start = directory.find('\\'); start != std::string::npos;) {
    const size_t end = directory.find('\\', start + 1);
    folders.push_back(directory.substr(start + 1, end == std::string::npos ? end : end - start - 1));
    start = end;
  }
  const auto n = static_cast<int>(folders.size());
  for (int up = n - 1; up > 0; --up) {
    std::string relative;
    for (int i = 0; i < up; ++i) relative += "..\\";
    for (int i = n - up; i < n; ++i) relative += folders[static_cast<size_t>(i)] + (i + 1 < n ? "\\" : "");
    if (relative.size() <= kPathWidth) return relative;
  }
  return std::string(1, '.');
}

}  // namespace

// A directory that does not fit the field is shown as a path relative to
// itself: up as many levels as leaves room for the last folders in full,
// then down through them again. Enter on the unedited field so keeps the
// directory the user is in.
std::string PathFieldText(const std::string& directory) {
  std::string text = directory.size() <= kPathWidth ? directory : RelativeToItself(directory);
  text.resize(kPathWidth, ' ');
  return text;
}

void Player::EditField(std::string& text, int16_t column, const std::function<void()>& beforeEach,
                       const std::function<bool(int16_t& mode)>& onEnter) {
  int16_t mode = kFreshEdit;
  for (;;) {
    beforeEach();
    auto length = static_cast<int16_t>(text.size());
    screen_.FieldEditor(text, length, mode, 0, 0, kDoneAttribute, kEditAttribute, kFieldRow, column);
    switch (mode) {
      case screen::kCodeEsc: return;
      case screen::kCodeF1:
        mode = kResumeEdit;
        ShowHelp(HelpPath);
        break;
      case screen::kCodeEnter:
        if (onEnter(mode)) return;
        break;
      default: mode = kResumeEdit; break;
    }
  }
}

void Player::DirectoryCommand() {
  std::string text = PathFieldText(console_.CurrentDirectory());
  const auto prompt = [this] {
    console_.MoveCursor(kFieldRow, 1);
    console_.Print("Enter New Path: ");
  };
  // The field's text goes to DOS as it stands, trailing blanks and all.
  EditField(text, kPathColumn, prompt, [this, &text](int16_t& mode) {
    dos_.ChangeDirectory(text);
    if (dos_.LastDosFailed() != 0) {
      console_.Beep();
      text = PathFieldText(console_.CurrentDirectory());
      mode = kFreshEdit;
      return false;
    }
    ScanCatalogue();
    return true;
  });
}

// Enter takes the count and leaves the field open (the exit code 13 stays,
// which the editor takes as a fresh start); Esc closes it. A count that
// does not fit the play request's byte is refused like a bad path.
void Player::TimesCommand() {
  const auto countText = [this] { return FormatMasked("###", RepeatCode - 256); };
  std::string text = countText();
  EditField(
      text, kTimesColumn, [] {},
      [this, &text, &countText](int16_t& mode) {
        const double count = std::nearbyint(ReadNumber(text));  // a half goes to the even neighbour
        if (!(count >= 0 && count <= kLargestCount)) {
          console_.Beep();
          text = countText();
          mode = kFreshEdit;
          return false;
        }
        RepeatCode = static_cast<int16_t>(256 + static_cast<int>(count));
        return false;
      });
}

}  // namespace player
