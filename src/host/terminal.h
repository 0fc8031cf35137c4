#pragma once
// The real terminal: the one object that owns its modes. Raw input (Ctrl-C
// is a key), the alternate screen, mouse reporting; everything is put back
// when it is destroyed, whatever ends the run. Stop signals and resizes are
// read from a signal descriptor, so no handler runs at all.
#include <string>
#include <string_view>

namespace host {

// A stop signal (SIGTERM, SIGHUP, ...) or the terminal going away: unwinds
// the program like its own end does.
struct Stopped {
  int signal;
};

class Terminal {
 public:
  // Opens the controlling terminal; throws std::runtime_error when there is
  // none. Mouse reporting is asked for only when there is a mouse to feed.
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

  // Writes all of it (one write when the terminal takes it).
  void write(std::string_view bytes);
  // Reads what is waiting without blocking; false when the terminal is gone.
  bool readAvailable(std::string& into);
  // Handles the signals that arrived: updates the size on a resize (true
  // then), throws Stopped for a stop signal.
  bool takeSignals();
  // Puts the terminal back as it was; also done by the destructor. The
  // epilogue is written to the main screen after that (the text the program
  // left on its screen, which the alternate screen would take away).
  void restore(std::string_view epilogue = {});

 private:
  void querySize();

  int fd_ = -1;
  int signalFd_ = -1;
  bool active_ = false;
  bool mouse_ = true;
  int width_ = 80, height_ = 25, colours_ = 8;
  std::string enter_, leave_;
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace host
