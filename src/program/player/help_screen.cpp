// The help screen: the help file in the text browser over the main screen,
// which comes back exactly as it was.
#include "program/player/player.h"

namespace player {

namespace {
constexpr const char* kHelpBarText = "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE";
// Yellow on blue, rows 2 to 24 over the full width; row 1 keeps the title bar.
constexpr dos::BrowserRecord kHelpWindow = {0x1E, 2, 1, 24, 80};
constexpr uint16_t kTextBufferParagraphs = dos::kBrowserBufferBytes / 16;
constexpr uint16_t kScreenBufferParagraphs = 8000 / 16;  // the whole screen takes its first 4000 bytes
}  // namespace

void Player::ShowHelp(std::string helpPath) {
  dos::BrowserRecord record = kHelpWindow;
  const std::optional<uint16_t> text = AllocateFar(kTextBufferParagraphs);
  const std::optional<uint16_t> saved = AllocateFar(kScreenBufferParagraphs);
  if (!text || !saved) {
    // No room for help: the screen stays as it is.
    if (text) ReleaseFar(*text);
    if (saved) ReleaseFar(*saved);
    console_.Beep();
    return;
  }
  screen_.SaveRect(1, 1, 25, 80, *saved, 0);
  console_.MoveCursor(25, 1);
  SetBarColours();
  console_.Print(std::string(80, ' '));
  console_.MoveCursor(25, 1);
  console_.Print(kHelpBarText);
  SetNormalColours();

  int16_t key = 0, action = dos::kBrowseModal;
  browser_.TextBrowser(helpPath, key, action, record, *text, 0);
  // A missing file is no failure; a path, name or device that failed the look-up is.
  if (dos_.LastDosFailed() != 0) console_.Beep();
  key = 0;
  action = dos::kBrowseClose;
  browser_.TextBrowser(helpPath, key, action, record, *text, 0);

  screen_.RestoreRect(1, 1, 25, 80, *saved, 0);
  ReleaseFar(*saved);
  ReleaseFar(*text);
}

}  // namespace player
