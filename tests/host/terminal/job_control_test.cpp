// Suspending, continuing, ending and crashing on a pseudo-terminal: the
// player runs in a child process, which the test stops, continues and
// watches end or die, reading what its terminal was sent and the modes it
// was left in, and answering its queries as a terminal would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/terminal/front_end.h"
#include "host/terminal/answering_terminal.h"
#include "host/terminal/terminal.h"
#include "host/terminal/pseudo_terminal.h"
#include "platform/bios/video.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class ChildOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hosttest::openPty(master_, slave_));
    ASSERT_EQ(pipe(hooks_), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_, hooks_[0], hooks_[1]}) close(fd);
  }

  // Runs body in a child of its own process group (so that the shell-less
  // test still has a parent to continue it), on a terminal over the pty.
  void start(const std::function<void(host::Terminal&)>& body) {
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setpgid(0, 0);
      {
        host::Terminal terminal(dup(slave_));
        const int hooks = hooks_[1];
        terminal.setSuspendHooks([hooks] { [[maybe_unused]] auto n = write(hooks, "S", 1); },
                                 [hooks] { [[maybe_unused]] auto n = write(hooks, "R", 1); });
        body(terminal);
      }
      _exit(0);
    }
  }

  // The player's screen with a word on it and the BIOS's underline cursor,
  // on an xterm, waiting for keys until q; any other key it gets is told
  // (as "K", among the hooks).
  void startPlayer() {
    setenv("TERM", "xterm-256color", 1);
    start([this](host::Terminal& terminal) {
      platform::RealClock clock;
      platform::MachineConfig config;
      config.clock = &clock;
      config.cms.vector.reset();
      platform::Machine machine(config);
      host::FrontEnd frontEnd(machine, terminal);
      frontEnd.attach();
      const uint32_t base = machine.video().activePageAddress();
      const std::string text = "Marrowtune";
      for (size_t i = 0; i < text.size(); ++i)
        machine.memory().poke(base + 2 * static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
      platform::Regs cursor;
      cursor.ax = 0x0100;
      cursor.cx = 0x0607;
      machine.interrupt(0x10, cursor);
      for (;;) {
        platform::Regs r;
        r.ax = 0x0000;
        machine.interrupt(0x16, r);
        if ((r.ax & 0xFF) == 'q') break;
        [[maybe_unused]] auto n = write(hooks_[1], "K", 1);
      }
    });
  }

  // What the terminal was sent until it holds want (or 5 s have passed).
  std::string readUntil(const std::string& want) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[8192];
    while (out.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  std::string hooksCalled() {
    std::string out;
    char c;
    pollfd p{hooks_[0], POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(hooks_[0], &c, 1) == 1) out += c;
    return out;
  }

  bool inLineMode() {
    termios t{};
    return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
  }

  // The child's next stop or end; a child that does neither within 10 s is
  // killed, so a fault fails the test instead of hanging it.
  int waitStopOrEnd() {
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child_, &status, WUNTRACED | WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the child neither stopped nor ended";
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
        break;
      }
      usleep(5'000);
    }
    if (!WIFSTOPPED(status)) child_ = -1;
    return status;
  }

  int master_ = -1, slave_ = -1, hooks_[2] = {-1, -1};
  pid_t child_ = -1;
};

const std::string kMouseOff = "\x1b[?1003l";
const std::string kMouseOn = "\x1b[?1003h";

TEST_F(ChildOnPty, SuspendPutsTheTerminalBackAndContinuingRepaintsAll) {
  for (const bool ctrlZ : {true, false}) {
    startPlayer();
    ASSERT_NE(readUntil("Marrowtune").find("Marrowtune"), std::string::npos);
    if (ctrlZ)
      ASSERT_EQ(write(master_, "\x1a", 1), 1);
    else
      kill(child_, SIGTSTP);
    const std::string left = readUntil(kMouseOff);
    const int stopped = waitStopOrEnd();
    ASSERT_TRUE(WIFSTOPPED(stopped));
    EXPECT_EQ(WSTOPSIG(stopped), SIGTSTP);
    EXPECT_NE(left.find("\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(inLineMode());
    EXPECT_EQ(hooksCalled(), "S");

    kill(child_, SIGCONT);
    const std::string back = readUntil("Marrowtune");
    EXPECT_NE(back.find(kMouseOn), std::string::npos);
    EXPECT_NE(back.find("\x1b[2J"), std::string::npos);  // a whole repaint
    EXPECT_NE(back.find("Marrowtune"), std::string::npos);
    EXPECT_FALSE(inLineMode());
    EXPECT_EQ(hooksCalled(), "R");

    ASSERT_EQ(write(master_, "q", 1), 1);
    const int ended = waitStopOrEnd();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0);
    readUntil(kMouseOff);
  }
}

// The terminal is asked what it has as the player takes it, and the player
// does not wait for the answers: its screen comes first. The answers never
// reach the program as keys. Leaving (suspended, and at the end) puts back
// the cursor's shape and metaSendsEscape as the terminal said it had them;
// a terminal that answers only device attributes gets its shape back by
// terminfo's Se (xterm's: a steady block, 2) and metaSendsEscape off, its
// default.
TEST_F(ChildOnPty, TheCursorShapeAndAltKeysArePutBackAsTheTerminalHadThem) {
  using hosttest::AnsweringTerminal;
  const struct {
    const char* what;
    AnsweringTerminal::Kind kind;
    int shape;
    bool meta;
    int shapeAfter;
  } cases[] = {
      {"xterm, a steady bar", AnsweringTerminal::Kind::Xterm, 6, false, 6},
      {"xterm with metaSendsEscape, a blinking block", AnsweringTerminal::Kind::Xterm, 1, true, 1},
      {"a terminal that answers only device attributes", AnsweringTerminal::Kind::OnlyAttributes, 6, false, 2},
  };
  const std::string kLeft = "\x1b[?1049l";  // the end of what puts the terminal back
  for (const auto& c : cases) {
    AnsweringTerminal terminal(c.kind, c.shape, c.meta);
    const auto answer = [this](const std::string& answers) {
      ASSERT_EQ(write(master_, answers.data(), answers.size()), ssize_t(answers.size()));
    };
    startPlayer();
    const std::string shown = readUntil("Marrowtune");
    std::string answers = terminal.feed(shown);
    EXPECT_EQ(terminal.cursorQueries(), 1) << c.what;
    EXPECT_EQ(terminal.metaQueries(), 1) << c.what;
    EXPECT_EQ(terminal.attributeQueries(), 1) << c.what;
    EXPECT_TRUE(terminal.metaSendsEscape()) << c.what;  // Alt+C comes as Esc c
    answer(answers);
    answer("\x1a");
    const std::string left = readUntil(kLeft);
    terminal.feed(left);
    ASSERT_TRUE(WIFSTOPPED(waitStopOrEnd())) << c.what;
    EXPECT_NE((shown + left).find("\x1b[3 q"), std::string::npos) << c.what << ": the BIOS's underline";
    EXPECT_EQ(terminal.cursorShape(), c.shapeAfter) << c.what << ", suspended";
    EXPECT_EQ(terminal.metaSendsEscape(), c.meta) << c.what << ", suspended";

    // Taken again: asked again, as the shell may have changed them.
    kill(child_, SIGCONT);
    answers = terminal.feed(readUntil("Marrowtune"));
    EXPECT_EQ(terminal.attributeQueries(), 2) << c.what;
    EXPECT_TRUE(terminal.metaSendsEscape()) << c.what;
    answer(answers + "q");
    terminal.feed(readUntil(kLeft));
    const int ended = waitStopOrEnd();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << c.what;
    EXPECT_EQ(terminal.cursorShape(), c.shapeAfter) << c.what << ", at the end";
    EXPECT_EQ(terminal.metaSendsEscape(), c.meta) << c.what << ", at the end";
    EXPECT_EQ(hooksCalled(), "SR") << c.what << ": no answer is a key";
  }
}

TEST_F(ChildOnPty, AfterAStopNoOneCanCatchContinuingTakesTheModesAgain) {
  startPlayer();
  readUntil("Marrowtune");
  kill(child_, SIGSTOP);
  ASSERT_TRUE(WIFSTOPPED(waitStopOrEnd()));
  // The shell had the terminal meanwhile, in its line mode.
  termios line{};
  tcgetattr(slave_, &line);
  line.c_lflag |= ICANON | ECHO | ISIG;
  tcsetattr(slave_, TCSANOW, &line);
  kill(child_, SIGCONT);
  const std::string back = readUntil("Marrowtune");
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos);
  EXPECT_FALSE(inLineMode());
  EXPECT_EQ(hooksCalled(), "");  // never suspended, so nothing to resume
  ASSERT_EQ(write(master_, "q", 1), 1);
  EXPECT_TRUE(WIFEXITED(waitStopOrEnd()));
}

TEST_F(ChildOnPty, ACrashPutsTheTerminalBackAndDiesOfItsSignal) {
  const struct {
    const char* what;
    int signal;
    void (*crash)();
  } cases[] = {
      {"a real fault", SIGSEGV,
       [] {
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile char*>(page) = 1;
       }},
      {"SIGSEGV sent", SIGSEGV, [] { raise(SIGSEGV); }},
      {"abort", SIGABRT, [] { std::abort(); }},
      {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }},
      {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }},
      {"SIGILL", SIGILL, [] { raise(SIGILL); }},
  };
  for (const auto& c : cases) {
    auto crash = c.crash;
    start([crash](host::Terminal&) { crash(); });
    const std::string out = readUntil(kMouseOff);
    const int status = waitStopOrEnd();
    EXPECT_NE(out.find(kMouseOff), std::string::npos) << c.what;
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << c.what;
    EXPECT_TRUE(inLineMode()) << c.what;
    if (kSanitized)  // the sanitizer's own report ends it
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << " " << status;
  }
}

}  // namespace
