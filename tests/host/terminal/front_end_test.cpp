// The front-end on a pseudo-terminal: the test plays the terminal emulator
// on the master side.
#include "host/terminal/front_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "host/sound/chip_state.h"
#include "host/terminal/terminal.h"
#include "host/terminal/pseudo_terminal.h"
#include "host/terminal/terminal_model.h"
#include "platform/clock.h"
#include "platform/bios/keyboard.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"

namespace {

class FrontEndOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);  // whatever terminal the tests run in
    ASSERT_TRUE(hosttest::openPty(master_, slave_));
    terminal_ = std::make_unique<host::Terminal>(dup(slave_));
    platform::MachineConfig config;
    config.clock = &clock_;
    config.cms.vector.reset();
    configure(config);
    machine_ = std::make_unique<platform::Machine>(config);
    frontEnd_ = std::make_unique<host::FrontEnd>(*machine_, *terminal_);
    frontEnd_->attach();
    drain();
  }
  void TearDown() override {
    frontEnd_.reset();
    machine_.reset();
    terminal_.reset();
    close(slave_);
    close(master_);
  }
  virtual void configure(platform::MachineConfig&) {}

  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // What the terminal was sent, until it has been quiet for a moment.
  std::string drain() { return hosttest::sentTo(master_); }

  uint16_t readKey() {
    platform::Regs r;
    r.ax = 0x0000;
    machine_->interrupt(0x16, r);
    return r.ax;
  }

  int master_ = -1, slave_ = -1;
  platform::RealClock clock_;
  std::unique_ptr<host::Terminal> terminal_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<host::FrontEnd> frontEnd_;
};

TEST_F(FrontEndOnPty, TerminalModesAreSetAndPutBack) {
  termios t{};
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));  // raw: Ctrl-C is a key
  frontEnd_.reset();
  terminal_.reset();
  const std::string restored = drain();
  EXPECT_NE(restored.find("\x1b[?1000l"), std::string::npos);
  EXPECT_NE(restored.find("\x1b[?25h"), std::string::npos);
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
}

TEST_F(FrontEndOnPty, KeysReachTheBiosInOrder) {
  type("\x1b[Ap\x03\r");
  machine_->idle();
  EXPECT_EQ(readKey(), 0x4800);
  EXPECT_EQ(readKey(), 0x1970);
  EXPECT_EQ(readKey(), 0x2E03);
  EXPECT_EQ(readKey(), 0x1C0D);
}

TEST_F(FrontEndOnPty, ALoneEscBecomesTheEscKeyAfterTheDelay) {
  type("\x1b");
  // INT 16h 00h waits (through the idle hook) until the delay has passed.
  EXPECT_EQ(readKey(), 0x011B);
}

TEST_F(FrontEndOnPty, APressAndItsReleaseReadTogetherAreTwoStates) {
  platform::MouseDriver* mouse = machine_->mouse();
  ASSERT_NE(mouse, nullptr);
  type("\x1b[<0;3;25M\x1b[<0;3;25m");
  // An idle may end first without input, for the program to see the tick.
  while (mouse->buttons() == 0) machine_->idle();
  EXPECT_EQ(mouse->x(), 16);
  EXPECT_EQ(mouse->y(), 192);
  while (mouse->buttons() != 0) machine_->idle();
}

TEST_F(FrontEndOnPty, TheScreenIsDrawnAndTheBellRung) {
  const uint32_t base = machine_->video().activePageAddress();
  const std::string text = "Marrowtune";
  for (size_t i = 0; i < text.size(); ++i) {
    machine_->memory().poke(base + 2 * static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    machine_->memory().poke(base + 2 * static_cast<uint32_t>(i) + 1, 0x71);
  }
  frontEnd_->drawNow();
  const std::string frame = drain();
  EXPECT_NE(frame.find("Marrowtune"), std::string::npos);
  frontEnd_->drawNow();
  EXPECT_EQ(drain(), "");  // nothing changed, nothing sent
  machine_->bell();
  EXPECT_EQ(drain(), "\a");
  // For the shell's screen at the end: only rows with text, without colours.
  EXPECT_EQ(frontEnd_->screenText(), "Marrowtune\r\n");
}

TEST_F(FrontEndOnPty, EverySignalThatWouldEndTheProcessEndsTheWait) {
  // Blocked while the terminal is ours: read from its descriptor, and the
  // program unwinds with the terminal put back.
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,
                     SIGXFSZ, SIGIO, SIGRTMIN, SIGRTMAX}) {
    kill(getpid(), signal);
    try {
      machine_->idle();
      ADD_FAILURE() << "no stop for " << strsignal(signal);
    } catch (const host::Stopped& s) {
      EXPECT_EQ(s.signal, signal);
    }
  }
}

// The machine timed, as while a song plays: every idle ends by the next
// tick, so a test can wait a few for input that is to change nothing.
class TimedFrontEndOnPty : public FrontEndOnPty {
 protected:
  void SetUp() override {
    FrontEndOnPty::SetUp();
    machine_->addTimedCheck([] { return true; });
  }

  // The terminal emulator's window changes size; the player hears of it at
  // its next wait.
  void resizeTo(int columns, int rows) {
    const winsize ws = hosttest::windowOf(columns, rows);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    kill(getpid(), SIGWINCH);  // the pty is not the test's terminal: no one else sends it
    idleTimes(2);
  }

  void idleTimes(int n) {
    for (int i = 0; i < n; ++i) machine_->idle();
  }

  // Idles until the mouse driver's buttons are as wanted, a few ticks at most.
  void idleUntilButtons(uint16_t buttons) {
    for (int i = 0; i < 10 && machine_->mouse()->buttons() != buttons; ++i) machine_->idle();
  }
};

TEST_F(TimedFrontEndOnPty, InALargerTerminalClicksAreOnTheCentredScreen) {
  platform::MouseDriver* mouse = machine_->mouse();
  ASSERT_NE(mouse, nullptr);
  resizeTo(100, 40);  // the screen at rows 8 to 32, columns 11 to 90
  type("\x1b[<0;13;32M");
  idleUntilButtons(1);
  EXPECT_EQ(mouse->buttons(), 1);
  EXPECT_EQ(mouse->x(), 16);
  EXPECT_EQ(mouse->y(), 192);
  // Released below the screen: let go, where the pointer was.
  type("\x1b[<0;13;38m");
  idleUntilButtons(0);
  EXPECT_EQ(mouse->buttons(), 0);
  EXPECT_EQ(mouse->y(), 192);
  // Pressed below it, or beside it: nothing.
  type("\x1b[<0;13;38M\x1b[<0;95;20M");
  idleTimes(4);
  EXPECT_EQ(mouse->buttons(), 0);
  EXPECT_EQ(mouse->y(), 192);
  // Plain motion moves the pointer; of a run of motions the last one counts.
  type("\x1b[<35;20;10M\x1b[<35;21;10M\x1b[<35;22;10M");
  for (int i = 0; i < 10 && mouse->y() != 16; ++i) machine_->idle();
  EXPECT_EQ(mouse->x(), 88);
  EXPECT_EQ(mouse->y(), 16);
}

TEST_F(TimedFrontEndOnPty, BehindTheTooSmallNoticeInputIsIgnored) {
  platform::MouseDriver* mouse = machine_->mouse();
  ASSERT_NE(mouse, nullptr);
  resizeTo(60, 20);
  frontEnd_->drawNow();
  EXPECT_NE(drain().find("Keys and clicks are ignored until then."), std::string::npos);
  type("\x1b[B\x1b[<0;3;5Mq");
  idleTimes(4);
  EXPECT_TRUE(machine_->keyboard().empty());
  EXPECT_EQ(mouse->buttons(), 0);
  resizeTo(80, 25);
  type("z");
  EXPECT_EQ(readKey(), 0x2C7A);
  EXPECT_TRUE(machine_->keyboard().empty());
}

// The voice panel beside the screen: a song's state published as the
// audio side would, the terminal read back through a model of it.
class PanelOnPty : public TimedFrontEndOnPty {
 protected:
  void configure(platform::MachineConfig& config) override { config.cms.vector = 0x80; }

  // The driver plays a song that waits for hours (its own chips on no
  // bus); the test publishes what the panel is to show.
  void driverRequest(uint16_t ax) {
    constexpr uint16_t kSong = 0x5000, kStatus = 0x6000;
    const uint8_t song[] = {'C', 'M', 1, 0, 1, 0};
    machine_->memory().writeBlock(kSong, 0, song, sizeof song);
    const uint8_t stream[] = {0x80, 0xFF, 0xFF, 0xFF};
    machine_->memory().writeBlock(kSong, 128, stream, sizeof stream);
    platform::Regs r;
    r.ax = ax;
    r.cx = kSong;
    r.es = kStatus;
    r.bx = 0;
    machine_->interrupt(0x80, r);
    ASSERT_EQ(r.ax, 0);
  }

  void SetUp() override {
    // The panel's glyphs as a UTF-8 terminal gets them (the model reads
    // UTF-8, not the alternate character set).
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    TimedFrontEndOnPty::SetUp();
    // A frame may be larger than the pty holds: the terminal's side reads
    // all along, as a terminal emulator does.
    reader_ = std::thread([this] {
      char buf[8192];
      while (!stopReading_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        const std::lock_guard<std::mutex> lock(seenMutex_);
        seen_.append(buf, static_cast<size_t>(n));
      }
    });
    frontEnd_->showVoicePanel(chips_);
    driverRequest(0x0101);  // play once
    // A screen of every character in many colours (no blinking).
    const uint32_t base = machine_->video().activePageAddress();
    for (uint32_t i = 0; i < 80 * 25; ++i) {
      machine_->memory().poke(base + 2 * i, static_cast<uint8_t>('!' + i % 90));
      machine_->memory().poke(base + 2 * i + 1, static_cast<uint8_t>(i % 127));
    }
  }

  // Voice 1 plays C#5 at full on both sides.
  void publish(bool playing, bool paused = false) {
    host::ChipState s;
    s.heardAt = ++heardAt_;  // long heard
    s.position = {playing, paused, 100, 3200, 290, 1};
    auto& r = s.chips[0].registers;
    r[0x1C] = paused ? 0x00 : 0x01;  // a paused song's chips are silenced
    r[0x00] = 0xFF;
    r[0x08] = 105;
    r[0x10] = 0x04;
    r[0x14] = 0x01;
    chips_.publish(s);
  }

  void TearDown() override {
    stopReading_ = true;
    reader_.join();
    TimedFrontEndOnPty::TearDown();
    setlocale(LC_CTYPE, "C");
  }

  // What the terminal was sent, once it has been quiet for a moment.
  std::string sent() {
    std::string out;
    for (size_t quiet = 0; quiet < 5;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::lock_guard<std::mutex> lock(seenMutex_);
      quiet = seen_.empty() ? quiet + 1 : 0;
      out += seen_;
      seen_.clear();
    }
    return out;
  }

  // What the terminal shows after a resize and a frame.
  hosttest::TerminalModel shownAt(int columns, int rows) {
    resizeTo(columns, rows);
    frontEnd_->drawNow();
    hosttest::TerminalModel model(columns, rows);
    model.feed(sent());
    return model;
  }

  // The pen of a bright (or a dark grey) foreground on black.
  std::string brightPen(int colour) const {
    return terminal_->colours() >= 16 ? std::to_string(90 + colour) + ";40" : std::to_string(30 + colour) + ";40;1";
  }

  host::ChipStatePublisher chips_;
  uint64_t heardAt_ = 0;
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  std::mutex seenMutex_;
  std::string seen_;
};

TEST_F(PanelOnPty, BesideTheScreenAllCentredTheScreenCellForCellAsIn80By25) {
  publish(true);
  const hosttest::TerminalModel plain = shownAt(80, 25);
  EXPECT_EQ(plain.text(0, 0, 3), "!\"#");
  struct Case {
    int columns, rows;
    int top, left;                // of the screen; the panel follows it
    int shownColumns, shownRows;  // the screen with the panel, its keyboard and its history
    int keyboardRow;              // of the terminal; -1: none
  };
  const Case cases[] = {
      {114, 25, 0, 0, 114, 25, -1},   // the panel alone
      {120, 42, 6, 3, 114, 29, 32},   // and the keyboard under them
      {160, 50, 0, 23, 114, 49, 26},  // and the history under that
      {200, 60, 0, 43, 114, 59, 26},  // the history taller
      {150, 25, 0, 0, 150, 25, -1},   // the history beside the panel
      {113, 25, 0, 16, 80, 25, -1},   // no room for the panel
  };
  for (const Case& c : cases) {
    const hosttest::TerminalModel wide = shownAt(c.columns, c.rows);
    int differ = 0;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column)
        differ += !(wide.at(c.top + row, c.left + column) == plain.at(row, column));
    EXPECT_EQ(differ, 0) << c.columns << " x " << c.rows;
    const std::string voice1 = wide.text(c.top + 3, c.left + 80, 34);
    if (c.shownColumns > 80) {
      EXPECT_EQ(voice1.substr(0, 14), "  1 C#5 -10   ") << c.columns << " x " << c.rows;
      EXPECT_EQ(wide.at(c.top + 3, c.left + 84).pen, brightPen(7));
    }
    // C#5 lit on the keyboard, in voice 1's colour (blue) under white.
    if (c.keyboardRow >= 0) {
      const int key = c.left + (114 - 97) / 2 + (73 - 21);
      EXPECT_EQ(wide.at(c.keyboardRow, key).pen.substr(0, 5), brightPen(7).substr(0, 2) + ";44")
          << c.columns << " x " << c.rows;
      EXPECT_EQ(wide.at(c.keyboardRow, key - 1).pen.substr(3, 2), "47");  // C5, white
      EXPECT_EQ(wide.at(c.keyboardRow, key + 1).pen.substr(3, 2), "47");  // D5, white
    }
    // Around them black, with nothing in it.
    for (int row = 0; row < c.rows; ++row) {
      for (int column = 0; column < c.columns; ++column) {
        if (row >= c.top && row < c.top + c.shownRows && column >= c.left && column < c.left + c.shownColumns) continue;
        ASSERT_EQ(wide.at(row, column).glyph, " ") << c.columns << " x " << c.rows << " at " << row << ", " << column;
        ASSERT_EQ(wide.at(row, column).pen.substr(3, 2), "40") << row << ", " << column;
      }
    }
  }
}

TEST_F(PanelOnPty, ShownWhilePlayingFrozenAndDimWhilePausedBlackOtherwise) {
  const hosttest::TerminalModel before = shownAt(114, 25);
  EXPECT_EQ(before.text(3, 80, 34), std::string(34, ' '));  // nothing played yet
  hosttest::TerminalModel model = before;
  publish(true);
  frontEnd_->drawNow();
  model.feed(sent());
  EXPECT_EQ(model.text(3, 84, 7), "C#5 -10");
  publish(true, true);  // paused: the chips silent, the panel keeps what was heard
  frontEnd_->drawNow();
  model.feed(sent());
  EXPECT_EQ(model.text(3, 84, 7), "C#5 -10");
  EXPECT_EQ(model.at(3, 84).pen, brightPen(0));
  publish(true);  // resumed
  frontEnd_->drawNow();
  model.feed(sent());
  EXPECT_EQ(model.at(3, 84).pen, brightPen(7));
  // A stop blanks the panel at once, before the renderer has said so.
  driverRequest(0x0400);
  frontEnd_->drawNow();
  model.feed(sent());
  for (int row = 0; row < 25; ++row) EXPECT_EQ(model.text(row, 80, 34), std::string(34, ' ')) << row;
  publish(false);
  frontEnd_->drawNow();
  EXPECT_EQ(sent(), "");  // and then nothing more
}

TEST_F(PanelOnPty, AClickOnThePanelDoesNothingOneOnTheScreenActsAtItsCell) {
  platform::MouseDriver* mouse = machine_->mouse();
  ASSERT_NE(mouse, nullptr);
  publish(true);
  for (const auto& [columns, rows, top, left] : {std::tuple{114, 25, 0, 0}, std::tuple{160, 50, 0, 23}}) {
    resizeTo(columns, rows);
    // On the panel, beside the voices (terminal cells count from 1): no press.
    const std::string onPanel = std::to_string(left + 90) + ";" + std::to_string(top + 18);
    type("\x1b[<0;" + onPanel + "M\x1b[<0;" + onPanel + "m");
    idleTimes(4);
    EXPECT_EQ(mouse->buttons(), 0) << columns;
    EXPECT_EQ(mouse->x(), 0) << columns;
    // On the screen's column 13, row 5: there.
    const std::string onScreen = std::to_string(left + 13) + ";" + std::to_string(top + 5);
    type("\x1b[<0;" + onScreen + "M");
    idleUntilButtons(1);
    EXPECT_EQ(mouse->buttons(), 1) << columns;
    EXPECT_EQ(mouse->x(), 96) << columns;
    EXPECT_EQ(mouse->y(), 32) << columns;
    type("\x1b[<0;" + onScreen + "m");
    idleUntilButtons(0);
    type("\x1b[<35;1;1M");  // the pointer back to the corner
    idleTimes(2);
  }
}

TEST_F(PanelOnPty, ClicksOnThePanelMuteAndSoloVoicesAndChipsAndTheRowsShowIt) {
  std::vector<uint16_t> told;
  frontEnd_->onMute([&told](uint16_t voices) { told.push_back(voices); });
  publish(true);
  hosttest::TerminalModel model = shownAt(114, 25);
  struct Case {
    const char* what;
    int row, column;  // of the panel, 0-based
    bool twice;       // a double click
    uint16_t muted;
  };
  const Case cases[] = {
      {"a click on voice 1's row mutes it", 3, 10, false, 0x001},
      {"a second click brings it back", 3, 10, false, 0x000},
      {"a click on voice 2's number: heard alone", 4, 2, false, 0xFFD},
      {"and again: all heard", 4, 2, false, 0x000},
      {"a double click on voice 9's row: heard alone", 12, 20, true, 0xEFF},
      {"a click on its number: all heard", 12, 1, false, 0x000},
      {"a click on chip 2's head mutes its voices", 9, 3, false, 0xFC0},
      {"and on chip 1's head its own", 2, 3, false, 0xFFF},
      {"and again: chip 1 heard", 2, 3, false, 0xFC0},
  };
  for (const Case& c : cases) {
    told.clear();
    const std::string at = std::to_string(80 + c.column + 1) + ";" + std::to_string(c.row + 1);
    const std::string click = "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
    type(c.twice ? click + click : click);
    idleTimes(6);
    ASSERT_FALSE(told.empty()) << c.what;
    EXPECT_EQ(told.back(), c.muted) << c.what;
    EXPECT_EQ(machine_->mouse()->buttons(), 0) << c.what;  // never the program's
    EXPECT_EQ(machine_->mouse()->x(), 0) << c.what;
    frontEnd_->drawNow();
    model.feed(sent());
    // Voice 1's row says whether it is muted.
    EXPECT_EQ(model.text(3, 80 + 14, 4), (c.muted & 1) ? "mute" : "TNE ") << c.what;
    std::this_thread::sleep_for(std::chrono::microseconds(host::FrontEnd::kDoubleClickMicros + 50'000));
  }
  // Without room for the panel, nothing can say a voice is muted: all are heard.
  told.clear();
  resizeTo(100, 25);
  idleTimes(2);
  EXPECT_EQ(told, std::vector<uint16_t>{0});
}

// The idle returns at a timer tick only while something is timed; else it
// waits for input however long that takes. A key typed late, from another
// thread, tells the two apart.
class IdleOnPty : public FrontEndOnPty {
 protected:
  bool idleWaitedForALateKey() {
    std::atomic<bool> typed{false};
    std::thread late([this, &typed] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      typed = true;
      type("k");
    });
    machine_->idle();
    const bool waited = typed;
    late.join();
    if (waited) {
      while (machine_->keyboard().empty()) machine_->idle();
      readKey();
    } else {
      tcflush(slave_, TCIFLUSH);  // unread
    }
    return waited;
  }
};

TEST_F(IdleOnPty, WaitsForInputAloneUnlessSomethingIsTimed) {
  // A panel that has room and a state that says a song plays change none of it.
  host::ChipStatePublisher chips;
  host::ChipState state;
  state.heardAt = 1;
  state.position.playing = true;
  chips.publish(state);
  frontEnd_->showVoicePanel(chips);
  const winsize wide = hosttest::windowOf(120, 30);
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &wide), 0);
  kill(getpid(), SIGWINCH);
  bool playing = true;
  machine_->addTimedCheck([&playing] { return playing; });
  EXPECT_FALSE(idleWaitedForALateKey());  // a song plays: its end must be seen within a tick
  playing = false;
  EXPECT_FALSE(idleWaitedForALateKey());  // one tick more: the program looks at PlayStatus
  EXPECT_TRUE(idleWaitedForALateKey());   // the list waits, nothing plays
}

// A press after a quiet spell: the program first polls once at the tick
// the press comes at, with the button still up (so a double click counts
// the ticks between the release and the press), then gets the press.
TEST_F(IdleOnPty, InputAfterTheShownTickIsPrecededByAPollAtItsTick) {
  platform::MouseDriver* mouse = machine_->mouse();
  ASSERT_NE(mouse, nullptr);
  machine_->pump();
  const uint32_t before = machine_->memory().peek16(0x46C);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // more than two ticks
  type("\x1b[<0;3;25M");
  machine_->idle();
  EXPECT_EQ(mouse->buttons(), 0);
  EXPECT_NE(machine_->memory().peek16(0x46C), before);
  machine_->idle();
  EXPECT_EQ(mouse->buttons(), 1);
}

// What the terminal is told depends on what it is (TERM) and on the locale,
// and it is left as it was found.
class TerminalKinds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hosttest::openPty(master_, slave_)); }
  void TearDown() override {
    setlocale(LC_CTYPE, "C");
    close(slave_);
    close(master_);
  }

  // Runs a machine whose screen shows every character, its cursor as
  // given, on a terminal of that kind; what the terminal was sent.
  std::string session(const char* term, const char* locale, bool cursorShown) {
    setenv("TERM", term, 1);
    EXPECT_NE(setlocale(LC_CTYPE, locale), nullptr) << locale;
    {
      host::Terminal terminal(dup(slave_));
      platform::MachineConfig config;
      config.cms.vector.reset();
      platform::Machine machine(config);
      const uint32_t base = machine.video().activePageAddress();
      for (uint32_t i = 0; i < 256; ++i) machine.memory().poke(base + 2 * i, static_cast<uint8_t>(i));
      platform::Regs r;
      r.ax = 0x0100;
      r.cx = cursorShown ? 0x0607 : 0x2000;
      machine.interrupt(0x10, r);
      host::FrontEnd frontEnd(machine, terminal);
      frontEnd.drawNow();
      terminal.restore(frontEnd.screenText());
    }
    return drain();
  }

  std::string drain() { return hosttest::sentTo(master_); }

  int master_ = -1, slave_ = -1;
};

size_t countOf(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

TEST_F(TerminalKinds, ATerminalThatCannotPlaceTheCursorIsRefused) {
  setenv("TERM", "dumb", 1);
  try {
    host::Terminal terminal(dup(slave_));
    ADD_FAILURE() << "TERM=dumb was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("TERM=dumb) cannot place the cursor"), std::string::npos) << e.what();
  }
  EXPECT_EQ(drain(), "");  // not a byte sent to it
}

// The cursor's shape is set only where terminfo says how to put the
// terminal's own back (Ss and Se); a terminal that does not say what it
// had (this one answers nothing) gets it back that way: xterm's Se is
// "steady block", its default; "\e[0 q" would be a blinking block there.
TEST_F(TerminalKinds, TheCursorShapeIsPutBackAsTheTerminalHadIt) {
  const std::string shown = session("xterm", "C.UTF-8", true);
  EXPECT_EQ(countOf(shown, "\x1b[3 q"), 1u);  // the underline the BIOS cursor has
  EXPECT_EQ(countOf(shown, "\x1b[2 q"), 1u);
  EXPECT_GT(shown.find("\x1b[2 q"), shown.find("\x1b[3 q"));
  EXPECT_EQ(shown.find("\x1b[0 q"), std::string::npos);
  // Never shown: never set, nothing to put back.
  const std::string hidden = session("xterm", "C.UTF-8", false);
  EXPECT_EQ(hidden.find("\x1b[3 q"), std::string::npos);
  EXPECT_EQ(hidden.find("\x1b[2 q"), std::string::npos);
  // No Ss in the entry: the shape stays the terminal's.
  EXPECT_EQ(session("vt100", "C.UTF-8", true).find(" q"), std::string::npos);
}

// LANG=C: no byte from 80h up, so none of the C1 controls 80h-9Fh an
// 8-bit terminal would act on; lines through xterm's alternate set.
TEST_F(TerminalKinds, TheLocaleDecidesTheCharacterSet) {
  const auto high = [](const std::string& s) {
    return std::count_if(s.begin(), s.end(), [](char b) { return static_cast<uint8_t>(b) >= 0x80; });
  };
  const std::string narrow = session("xterm", "C", true);
  EXPECT_EQ(high(narrow), 0);
  EXPECT_NE(narrow.find("\x1b(0"), std::string::npos);
  const std::string utf8 = session("xterm", "C.UTF-8", true);
  EXPECT_NE(utf8.find("\xE2\x95\x94"), std::string::npos);  // the double corner C9h as U+2554
}

// The BIOS takes 15 keys; a paste of 2,000 characters waits in the host
// and comes in as the program takes keys, none lost and in order.
TEST_F(FrontEndOnPty, APasteArrivesWholeThroughTheFifteenKeyBuffer) {
  std::string paste;
  for (int i = 0; i < 2000; ++i) paste += static_cast<char>('a' + i % 26);
  std::thread terminal([&] { type(paste); });
  std::string got;
  size_t most = 0;
  while (got.size() < paste.size()) {
    got += static_cast<char>(readKey() & 0xFF);
    most = std::max(most, machine_->keyboard().pending() + 1);  // what the buffer held before this key
  }
  terminal.join();
  EXPECT_EQ(got, paste);
  EXPECT_EQ(most, platform::KeyboardBios::kCapacity);
}

// A program that does not poll the keyboard (a slow page) still has its
// screen drawn, from an event point, once the busy gap has passed.
TEST(FrontEndBusy, TheScreenIsDrawnWhileTheProgramWorks) {
  setenv("TERM", "xterm-256color", 1);
  int master = -1, slave = -1;
  ASSERT_TRUE(hosttest::openPty(master, slave));
  {
    host::Terminal terminal(dup(slave));
    platform::VirtualClock clock;
    platform::MachineConfig config;
    config.clock = &clock;
    config.cms.vector.reset();
    platform::Machine machine(config);
    host::FrontEnd frontEnd(machine, terminal);
    frontEnd.attach();
    frontEnd.drawNow();
    const auto sent = [master] { return hosttest::sentTo(master, 20); };
    sent();
    machine.memory().poke(machine.video().activePageAddress(), 'Q');
    clock.advanceMicros(host::FrontEnd::kBusyFrameMicros / 2);
    machine.pump();
    EXPECT_EQ(sent().find('Q'), std::string::npos);
    clock.advanceMicros(host::FrontEnd::kBusyFrameMicros / 2);
    machine.pump();
    EXPECT_NE(sent().find('Q'), std::string::npos);
  }
  close(slave);
  close(master);
}

}  // namespace
