#include "host/terminal/terminal.h"

#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "base/message_text.h"

namespace host {

namespace {

// Mouse: presses, drags, releases and plain motion (so the driver's pointer
// follows the user's), reported in the SGR form. A terminal without
// any-motion reports keeps the rest.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// Colours, cursor visibility and automatic wrap as a shell expects.
constexpr std::string_view kPlainColours = "\x1b[0m";
constexpr std::string_view kPlainCursor = "\x1b[?25h\x1b[?7h";
// xterm's metaSendsEscape: Alt+C as Esc c, not as the byte E3h.
constexpr int kMetaSendsEscape = 1036;
constexpr std::string_view kMetaEscapeOn = "\x1b[?1036h";
constexpr std::string_view kMetaEscapeOff = "\x1b[?1036l";
// The queries: the cursor's shape (DECRQSS for DECSCUSR), metaSendsEscape
// (DECRQM), and behind them primary device attributes, which every
// terminal answers, in order.
constexpr std::string_view kAskCursor = "\x1bP$q q\x1b\\";
constexpr std::string_view kAskMeta = "\x1b[?1036$p";
constexpr std::string_view kAskAttributes = "\x1b[c";
// How long after the queries leaving waits for the rest of the replies (a
// local terminal answers within a millisecond, a remote one within its
// round trip); a player that ran longer waits for nothing.
constexpr auto kReplyWait = std::chrono::milliseconds(200);

// Signals that would end the process on their own, read from the signal
// descriptor and answered by putting the terminal back; the window and job
// control signals besides.
sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,
                SIGXFSZ, SIGIO, SIGWINCH, SIGTSTP, SIGCONT})
    sigaddset(&set, s);
#ifdef SIGSTKFLT
  sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGPWR
  sigaddset(&set, SIGPWR);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

// Signals of a crash: they cannot wait for a descriptor, so a handler puts
// the terminal back, then hands the signal on to what was there before.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// What that handler needs, filled while the terminal is in the player's
// modes. A signal handler can only reach state of the process, so this is
// the one process-wide object of the front-end; only plain data and a
// lock-free atomic are touched from the handler.
struct CrashRestore {
  std::atomic<int> fd{-1};
  termios modes{};
  char sequence[256]{};
  size_t length = 0;
  struct sigaction previous[std::size(kCrashSignals)]{};
};
constinit CrashRestore crashRestore;

void onCrash(int signal, siginfo_t* info, void*) {
  const int fd = crashRestore.fd.exchange(-1);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, crashRestore.sequence, crashRestore.length);
    tcsetattr(fd, TCSANOW, &crashRestore.modes);
  }
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == signal) sigaction(signal, &crashRestore.previous[i], nullptr);
  // A fault comes again when the instruction runs again, with its own
  // details for the previous handler; a signal that was sent or raised is
  // raised again (it waits until this handler returns).
  const bool fault = info != nullptr && info->si_code > 0 && signal != SIGABRT && signal != SIGSYS;
  if (!fault) raise(signal);
}

std::string capability(const char* name, std::string_view fallback) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string(fallback);
  return s;
}

int openControllingTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no terminal to run in (cannot open /dev/tty)");
  return fd;
}

constexpr size_t kCrashStackSize = 64 * 1024;

}  // namespace

struct Terminal::Saved {
  termios modes{};
  sigset_t mask{};
  struct sigaction crash[std::size(kCrashSignals)]{};
  std::vector<char> crashStack;  // an alternate stack, so a stack overflow is handled too
};

Terminal::Terminal(bool mouse) : Terminal(openControllingTerminal(), mouse) {}

Terminal::Terminal(int fd, bool mouse) : fd_(fd), mouse_(mouse), saved_(new Saved) {
  int err = 0;
  const bool known = setupterm(nullptr, fd_, &err) == OK;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (known) {
    if (capability("cup", "").empty()) {
      const char* term = std::getenv("TERM");
      ::close(fd_);
      if (cur_term) del_curterm(cur_term);
      delete saved_;
      throw std::runtime_error("the terminal (TERM=" + base::printable(term ? term : "") +
                               ") cannot place the cursor; the player needs one that can, such as xterm");
    }
    colours_ = tigetnum(const_cast<char*>("colors"));
    if (colours_ < 8) colours_ = 8;
    enter_ = capability("smcup", "");
    leave_ = capability("rmcup", "");
    // The shape is set only where it can be put back as the terminal had it.
    if (!capability("Ss", "").empty()) cursorReset_ = capability("Se", "");
    askCursor_ = !cursorReset_.empty();
    askMeta_ = !capability("smm", "").empty();
    if (!utf8) {
      glyphs_ = GlyphSet::narrow(capability("acsc", ""), capability("smacs", ""), capability("rmacs", ""));
      enableAlternate_ = capability("enacs", "");
    }
  } else {
    enter_ = "\x1b[?1049h";
    leave_ = "\x1b[?1049l";
    if (!utf8) glyphs_ = GlyphSet::narrow("", "", "");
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
  const sigset_t set = handledSignals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_->mask);
  signalFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);

  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    saved_->crashStack.resize(kCrashStackSize);
    stack_t ours{};
    ours.ss_sp = saved_->crashStack.data();
    ours.ss_size = saved_->crashStack.size();
    if (sigaltstack(&ours, nullptr) != 0) saved_->crashStack.clear();
  }
  struct sigaction crash {};
  crash.sa_sigaction = onCrash;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&crash.sa_mask);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &crash, &saved_->crash[i]);
    // A second terminal keeps the handler the first one found.
    if (!(saved_->crash[i].sa_flags & SA_SIGINFO) || saved_->crash[i].sa_sigaction != onCrash)
      crashRestore.previous[i] = saved_->crash[i];
  }
  enterModes(true);
}

Terminal::~Terminal() {
  restore();
  if (signalFd_ >= 0) ::close(signalFd_);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &saved_->crash[i], nullptr);
  if (!saved_->crashStack.empty()) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
  if (fd_ >= 0) ::close(fd_);
  if (cur_term) del_curterm(cur_term);
  delete saved_;
}

void Terminal::setSuspendHooks(std::function<void()> onSuspend, std::function<void()> onResume) {
  onSuspend_ = std::move(onSuspend);
  onResume_ = std::move(onResume);
}

void Terminal::enterModes(bool ask) {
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
  // frame places it, mouse reporting; the queries, then Alt as Esc.
  std::string queries;
  if (ask && (askCursor_ || askMeta_)) {
    queries =
        std::string(askCursor_ ? kAskCursor : "") + std::string(askMeta_ ? kAskMeta : "") + std::string(kAskAttributes);
    awaitingReplies_ = true;
    askedAt_ = std::chrono::steady_clock::now();
  }
  write(enter_ + enableAlternate_ + "\x1b[?7l\x1b[?25l" + std::string(mouse_ ? kMouseOn : "") + queries +
        std::string(askMeta_ ? kMetaEscapeOn : ""));
  armCrashRestore();
}

// What puts the terminal back: its colours, character set, cursor (and
// the cursor's shape, if it was changed), wrap, Alt keys (metaSendsEscape
// off unless the terminal said it had it on), the main screen.
std::string Terminal::resetSequence() const {
  std::string cursor;
  if (cursorStyleSet_) cursor = userCursor_ >= 0 ? "\x1b[" + std::to_string(userCursor_) + " q" : cursorReset_;
  const bool metaWasOn = userMeta_ == 1 || userMeta_ == 3;
  return std::string(mouse_ ? kMouseOff : "") + std::string(kPlainColours) + glyphs_.leaveAlternate() + cursor +
         std::string(askMeta_ && !metaWasOn ? kMetaEscapeOff : "") + std::string(kPlainCursor) + leave_;
}

// What a crash writes: the end of restore() without the draining.
void Terminal::armCrashRestore() {
  const std::string reset = resetSequence();
  crashRestore.fd.store(-1);
  crashRestore.modes = saved_->modes;
  crashRestore.length = std::min(reset.size(), sizeof crashRestore.sequence);
  std::memcpy(crashRestore.sequence, reset.data(), crashRestore.length);
  crashRestore.fd.store(fd_);
}

void Terminal::cursorStyleChanged() {
  if (cursorStyleSet_) return;
  cursorStyleSet_ = true;
  if (active_) armCrashRestore();
}

void Terminal::takeReply(const TerminalReply& reply) {
  if (!awaitingReplies_) return;  // nothing asked: not a reply to us
  switch (reply.kind) {
    case TerminalReply::Kind::CursorStyle:
      if (reply.value >= 0 && reply.value <= 6) userCursor_ = reply.value;
      break;
    case TerminalReply::Kind::Mode:
      if (reply.mode == kMetaSendsEscape) userMeta_ = reply.value;
      break;
    case TerminalReply::Kind::DeviceAttributes: awaitingReplies_ = false; break;
  }
  if (active_) armCrashRestore();
}

// Leaving soon after the queries, before their replies came in with the
// keys: they are read here, until the last or kReplyWait after the
// queries. Keys read meanwhile are dropped, as the drain after the reset
// drops them.
void Terminal::awaitReplies() {
  KeyDecoder decoder;
  char buf[256];
  while (awaitingReplies_) {
    const auto left = askedAt_ + kReplyWait - std::chrono::steady_clock::now();
    pollfd p{fd_, POLLIN, 0};
    if (left <= left.zero() ||
        poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())) <= 0)
      break;
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (const InputEvent& e : decoder.feed(std::string_view(buf, static_cast<size_t>(n)), 0))
      if (e.kind == InputEvent::Kind::Reply) takeReply(e.reply);
  }
  awaitingReplies_ = false;
}

void Terminal::restore(std::string_view epilogue) {
  if (!active_) return;
  leaveModes(epilogue);
}

void Terminal::leaveModes(std::string_view epilogue) {
  awaitReplies();
  active_ = false;
  int ours = fd_;
  crashRestore.fd.compare_exchange_strong(ours, -1);
  write(resetSequence() + std::string(epilogue));
  tcdrain(fd_);
  // Replies and reports still on their way (a mouse report sent as the
  // program ended) are read here, not left for the shell: until the
  // terminal has been quiet for a moment (a local one answers within well
  // under a millisecond), so that leaving costs no fixed wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  char junk[256];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 1) <= 0) break;
    if (::read(fd_, junk, sizeof junk) <= 0) break;
    if (std::chrono::steady_clock::now() > until) break;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  tcsetattr(fd_, TCSAFLUSH, &saved_->modes);
}

void Terminal::suspend() {
  if (!active_ || suspended_) return;
  struct sigaction tstp {};
  if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler == SIG_IGN) return;
  suspended_ = true;
  if (onSuspend_) onSuspend_();
  leaveModes({});
  // SIGTSTP waits (it is blocked) until it is let through, and the process
  // stops there. It goes on at SIGCONT, whose copy for the descriptor is
  // taken here: taking the terminal again is all the answer it needs. A
  // process group without a shell to continue it is not stopped at all.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const timespec now{};
  while (sigtimedwait(&cont, nullptr, &now) > 0) {
  }
  enterModes(true);
  suspended_ = false;
  if (onResume_) onResume_();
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
  bool repaint = false;
  signalfd_siginfo info;
  while (signalFd_ >= 0 && ::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    switch (static_cast<int>(info.ssi_signo)) {
      case SIGWINCH:
        querySize();
        repaint = true;
        break;
      case SIGTSTP:
        suspend();
        repaint = true;
        break;
      case SIGCONT:
        // Stopped by SIGSTOP, which no one can catch: the shell has had the
        // terminal meanwhile and may have set its own modes.
        if (active_) enterModes(false);
        repaint = true;
        break;
      default: throw Stopped{static_cast<int>(info.ssi_signo)};
    }
  }
  return repaint;
}

void Terminal::querySize() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width_ = ws.ws_col;
    height_ = ws.ws_row;
  }
}

}  // namespace host
