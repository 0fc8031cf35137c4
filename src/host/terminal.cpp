#include "host/terminal.h"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace host {

struct Terminal::Saved {
  termios modes{};
  sigset_t mask{};
};

namespace {

// Mouse: presses, drags and releases, reported in the SGR form.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

std::string capability(const char* name, std::string_view fallback) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string(fallback);
  return s;
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH}) sigaddset(&set, s);
  return set;
}

}  // namespace

namespace {
int openControllingTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no terminal to run in (cannot open /dev/tty)");
  return fd;
}
}  // namespace

Terminal::Terminal(bool mouse) : Terminal(openControllingTerminal(), mouse) {}

Terminal::Terminal(int fd, bool mouse) : fd_(fd), mouse_(mouse), saved_(new Saved) {
  int err = 0;
  const bool known = setupterm(nullptr, fd_, &err) == OK;
  if (known) {
    colours_ = tigetnum(const_cast<char*>("colors"));
    if (colours_ < 8) colours_ = 8;
    enter_ = capability("smcup", "");
    leave_ = capability("rmcup", "");
  } else {
    enter_ = "\x1b[?1049h";
    leave_ = "\x1b[?1049l";
  }
  // A terminal without an alternate screen (the Linux console) is cleared
  // at the end instead, so the shell starts on a clean screen there too.
  if (enter_.empty()) leave_ = "\x1b[H\x1b[2J";
  if (tcgetattr(fd_, &saved_->modes) != 0) {
    ::close(fd_);
    if (cur_term) del_curterm(cur_term);
    delete saved_;
    throw std::runtime_error("the terminal does not take terminal modes");
  }
  // Signals arrive through a descriptor: blocked here, read in the wait.
  const sigset_t set = stopSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_->mask);
  signalFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);

  termios raw = saved_->modes;
  raw.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
  raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSAFLUSH, &raw);
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  active_ = true;
  querySize();
  // Alternate screen, no automatic wrap, cursor hidden until the first
  // frame places it, mouse reporting.
  write(enter_ + "\x1b[?7l\x1b[?25l" + std::string(mouse_ ? kMouseOn : ""));
}

Terminal::~Terminal() {
  restore();
  if (signalFd_ >= 0) ::close(signalFd_);
  sigprocmask(SIG_SETMASK, &saved_->mask, nullptr);
  if (fd_ >= 0) ::close(fd_);
  if (cur_term) del_curterm(cur_term);
  delete saved_;
}

void Terminal::restore(std::string_view epilogue) {
  if (!active_) return;
  active_ = false;
  write(std::string(mouse_ ? kMouseOff : "") + "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h" + leave_ + std::string(epilogue));
  tcdrain(fd_);
  // Replies and reports still on their way (a mouse report sent as the
  // program ended) are read here, not left for the shell.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  char junk[256];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 30) <= 0) break;
    if (::read(fd_, junk, sizeof junk) <= 0) break;
    if (std::chrono::steady_clock::now() > until) break;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  tcsetattr(fd_, TCSAFLUSH, &saved_->modes);
}

void Terminal::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;  // a terminal that takes nothing: drop the frame
    } else {
      return;  // the terminal is gone
    }
  }
}

bool Terminal::readAvailable(std::string& into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buf) return true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else {
      return false;  // end of file or an error: hung up
    }
  }
}

bool Terminal::takeSignals() {
  bool resized = false;
  signalfd_siginfo info;
  while (signalFd_ >= 0 && ::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGWINCH) {
      querySize();
      resized = true;
    } else {
      throw Stopped{static_cast<int>(info.ssi_signo)};
    }
  }
  return resized;
}

void Terminal::querySize() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width_ = ws.ws_col;
    height_ = ws.ws_row;
  }
}

}  // namespace host
