#pragma once
// The real terminal: the one object that owns its modes. Raw input (Ctrl-C
// is a key), the alternate screen, mouse reporting, Alt keys sent with an
// Esc before them (xterm's metaSendsEscape, where the meta key could set
// the eighth bit instead); everything is put back when it is destroyed,
// whatever ends the run, and as the player is suspended: the cursor's
// shape too when it was changed, as the terminal said it had it, else by
// the terminal's own way back (terminfo's Se). What the terminal had is
// asked as it is taken (DECRQSS, DECRQM), without waiting: a query every
// terminal answers (device attributes) follows, and its reply says that
// no more are coming. The replies come in with the keys, and the key
// decoder hands them back here (takeReply). A terminal that cannot place
// the cursor (TERM=dumb, or an entry without cup) is refused. The
// character set follows the locale (GlyphSet). Stop signals, job control
// and resizes are read from a signal descriptor, so no handler runs for
// them; a crash (SEGV, BUS, FPE, ILL, ABRT, SYS) runs one handler that
// puts the modes back with a fixed sequence before the process dies of it.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "host/terminal/glyph_set.h"
#include "host/terminal/key_decoder.h"

namespace host {

// A stop signal (SIGTERM, SIGHUP, SIGUSR1, ...) or the terminal going away:
// unwinds the program like its own end does.
struct Stopped {
  int signal;
};

class Terminal {
 public:
  // Opens the controlling terminal; throws std::runtime_error when there is
  // none or it cannot place the cursor. Mouse reporting is asked for only
  // when there is a mouse to feed.
  explicit Terminal(bool mouse = true);
  // Runs on a terminal already open (a pseudo-terminal in tests); takes
  // ownership of the descriptor.
  explicit Terminal(int fd, bool mouse = true);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int inputFd() const { return fd_; }
  int signalFd() const { return signalFd_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int colours() const { return colours_; }
  // How the screen's characters are to be sent (the locale's character set).
  const GlyphSet& glyphs() const { return glyphs_; }
  // Whether the cursor's shape may be set: the terminal knows how to put
  // its own back.
  bool cursorStyles() const { return !cursorReset_.empty(); }
  // The cursor's shape was set: it is put back whenever the terminal is.
  void cursorStyleChanged();
  // The terminal answered a query of ours (what it had before the player).
  void takeReply(const TerminalReply& reply);

  // Called as the player is suspended (before the terminal is put back) and
  // as it goes on again (after its modes are back): sound pauses there.
  void setSuspendHooks(std::function<void()> onSuspend, std::function<void()> onResume);

  // Writes all of it (one write when the terminal takes it).
  void write(std::string_view bytes);
  // Reads what is waiting without blocking; false when the terminal is gone.
  bool readAvailable(std::string& into);
  // Handles the signals that arrived: a resize, or going on after a stop,
  // updates the size and asks for a whole repaint (true then); SIGTSTP
  // suspends; a stop signal throws Stopped.
  bool takeSignals();
  // Ctrl-Z: puts the terminal back, stops the process as the shell's job
  // control expects and takes the terminal again when it goes on. Nothing
  // happens when the parent told us to ignore SIGTSTP. The caller repaints.
  void suspend();
  // Puts the terminal back as it was; also done by the destructor. The
  // epilogue is written to the main screen after that (the text the program
  // left on its screen, which the alternate screen would take away).
  void restore(std::string_view epilogue = {});

 private:
  void querySize();
  // `ask`: the terminal comes from the shell, to be asked what it has.
  void enterModes(bool ask);
  void leaveModes(std::string_view epilogue);
  void awaitReplies();
  std::string resetSequence() const;
  void armCrashRestore();

  int fd_ = -1;
  int signalFd_ = -1;
  bool active_ = false;
  bool suspended_ = false;
  bool mouse_ = true;
  int width_ = 80, height_ = 25, colours_ = 8;
  std::string enter_, leave_;
  std::string cursorReset_;  // terminfo's Se, when it has Ss and Se
  bool cursorStyleSet_ = false;
  // Asked of the terminal as it is taken: the cursor's shape (where it is
  // set at all) and metaSendsEscape (where terminfo has a meta mode, smm).
  bool askCursor_ = false, askMeta_ = false;
  int userCursor_ = -1;           // the shape it answered (DECSCUSR's number), -1 none
  int userMeta_ = 0;              // its metaSendsEscape as DECRQM answered, 0 unknown
  bool awaitingReplies_ = false;  // asked, and device attributes not yet answered
  std::chrono::steady_clock::time_point askedAt_{};
  std::string enableAlternate_;  // terminfo's enacs
  GlyphSet glyphs_;
  std::function<void()> onSuspend_, onResume_;
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace host
