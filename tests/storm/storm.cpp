/*
 * Plays random keys, mouse moves and clock ticks into the program and checks its screen, DOS
 * handles and memory whenever the song list waits untouched. Each program run gets a new random
 * folder and machine; the harness calls a step when the program wants input, and that step checks,
 * plays one event and queues the next step. Interrupt watchers tell the steps when the list has
 * just been drawn. The first wait of a run supplies the baseline for later ones. A broken
 * invariant is thrown through the program and ends up as the text in the result.
 */
#include "storm/storm.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "platform/mouse/driver.h"
#include "program/dos/toolkit.h"
#include "program/player/player.h"
#include "program/player/player_fixture.h"
#include "program/screen/screen.h"
#include "storm/random_folder.h"
#include "support/harness.h"

namespace storm {

namespace {

using platform::FarPtr;
using platform::Machine;
using platform::Regs;
namespace keys = harness::keys;

// A broken invariant: unwinds out of the program to the storm.
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The list window as the command loop hands it to the picker.
constexpr int kRows = 17, kColumns = 5, kWidth = 13, kPitch = 15, kTopRow = 6, kLeftColumn = 4;
// The highlight differs from other entries by attribute alone, so these two values are what shows
// a wrong or missing highlight.
constexpr uint8_t kEntryAttribute = 0x4E, kSelectedAttribute = 0x64;
// DOS gives every program handles 0 to 4 as its standard ones, so those a program opens itself
// start at 5; 5 to 19 are examined.
constexpr int kFirstHandle = 5, kHandles = 20;

// Calls through vector n go to `before`, then to what was there, then to
// `after`; the vector is the watcher's again however the call ends.
void Watch(Machine& m, uint8_t n, std::function<void(const Regs&)> before,
           std::function<void(const Regs&, const Regs&)> after) {
  // The service needs its own address to reinstall itself, but that is known only once addService
  // returns; the shared hook is filled in afterwards.
  struct Hook {
    FarPtr original, self;
  };
  auto hook = std::make_shared<Hook>();
  hook->original = m.vector(n);
  hook->self = m.addService([&m, n, hook, before = std::move(before), after = std::move(after)](Regs& r) {
    // The call overwrites the registers, so `after` gets this copy to see what was asked for next
    // to what came back.
    const Regs in = r;
    if (before) before(in);
    // With the original back in place, the interrupt below reaches it instead of this service
    // again. Calls to the same vector made during that time are not watched.
    m.setVector(n, hook->original);
    try {
      m.interrupt(n, r);
    } catch (...) {
      // A finished script or a broken invariant may unwind from inside the call, and the watcher
      // has to be back before it travels on.
      m.setVector(n, hook->self);
      throw;
    }
    m.setVector(n, hook->self);
    if (after) after(in, r);
  });
  m.setVector(n, hook->self);
}

// Counts the directory's entries, which include "." and ".." and the descriptor opendir itself
// uses. The surplus is the same at each call, so only the difference between two counts means
// something. Gives 0 where the directory cannot be opened.
int OpenHostFiles() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// One storm: a single engine, event budget and result that last over many program runs, and state
// about the picker and the baseline that belongs to one run.
class Storm {
 public:
  Storm(uint64_t seed, uint64_t events) : rng_(seed), seed_(seed), eventsLeft_(events) {}
  StormResult run();

 private:
  void runProgram();
  void step(harness::Harness& h);
  void playEvent(harness::Harness& h);
  void key(harness::Harness& h, uint16_t word, const std::string& what);
  void mouse(harness::Harness& h, int16_t x, int16_t y, uint16_t buttons);
  void check(harness::Harness& h);
  void checkMemory(harness::Harness& h);
  bool underCursor(harness::Harness& h, int row, int column) const;
  [[noreturn]] void fail(harness::Harness& h, const std::string& what);
  void note(const std::string& event);

  std::mt19937_64 rng_;
  uint64_t seed_;
  uint64_t eventsLeft_;
  StormResult result_;
  std::deque<std::string> recent_;                             // the last events, for a failure's report
  std::deque<std::function<void(harness::Harness&)>> queued_;  // the rest of a double click

  // Per program run.
  std::unique_ptr<RandomFolder> folder_;
  std::unique_ptr<player_test::ProgramObjects> program_;  // the program as DOS starts it, kept where the checks see it
  bool pickerFresh_ = false;  // the picker waits and has taken no key or button since it drew
  // Set once memory has been compared in the current picker call, so that further waits in that
  // call leave it out.
  bool checkedThisCall_ = false;
  int showsInRow_ = 0;
  bool pickerPolled_ = false;  // the keyboard was polled since the loop's two shows
  bool baselineTaken_ = false;
  // A cell under the mouse cursor at that first wait is stored as -1 and is left out of the
  // comparisons for the rest of the run.
  std::vector<int> barRows_[2];          // rows 1 and 25 at the first wait: character | attribute << 8
  std::vector<uint8_t> memory_;          // all of memory at the first wait
  std::map<uint32_t, uint32_t> blocks_;  // linear start -> bytes of every block the program got
  int hostFiles_ = 0;
};

// A program that ends by itself is simply started again while events remain; the first broken
// invariant stops the storm.
StormResult Storm::run() {
  try {
    while (eventsLeft_ > 0) runProgram();
  } catch (const Broken& b) {
    result_.ok = false;
    result_.failure = b.what();
  }
  return result_;
}

// Sets up folder, machine and watchers, then plays until the program ends, the script runs out or
// an invariant breaks.
void Storm::runProgram() {
  ++result_.runs;
  folder_ = std::make_unique<RandomFolder>(rng_);
  platform::MachineConfig config;
  config.dos.drives = {{'C', folder_->musicPath(), false, ""}, {'Z', folder_->programPath(), false, ""}};
  config.dos.currentDrive = 'C';
  harness::Harness h(config);
  Machine& m = h.machine();
  // Clearing baselineTaken_ is enough to retire the old bar rows and memory image, since the next
  // first wait overwrites them.
  pickerFresh_ = checkedThisCall_ = baselineTaken_ = false;
  showsInRow_ = 0;
  blocks_.clear();
  Watch(m, 0x33, nullptr, [this](const Regs& in, const Regs& out) {
    if (in.ax == 0x0001) {
      // Only the second show in a row counts as the start; a further one must not make the picker
      // fresh again. Other mouse calls and any keyboard call set the count back.
      if (++showsInRow_ == 2) {  // the loop's two shows: the picker starts
        pickerFresh_ = true;
        checkedThisCall_ = pickerPolled_ = false;
      }
      return;
    }
    showsInRow_ = 0;
    // A button the picker reads may move the highlight or end it; the
    // loop's own look at the buttons before the picker's first poll does not.
    if (in.ax == 0x0003 && out.bx != 0 && pickerPolled_) pickerFresh_ = false;
  });
  Watch(
      m, 0x16,
      [this](const Regs& in) {
        showsInRow_ = 0;
        pickerPolled_ = true;
        // Function 01h only looks whether a key is there, so the list stays as drawn; other
        // functions count as taking a key, after which the screen and the selection may change.
        if (in.ah() != 0x01) pickerFresh_ = false;  // a key read
      },
      nullptr);
  // Function 48h takes the size in BX and gives the segment in AX, both in units of 16 bytes: BX =
  // 20h is a block of 512 bytes. Freed blocks stay in the map, because what was written to them
  // still differs from the baseline.
  Watch(m, 0x21, nullptr, [this](const Regs& in, const Regs& out) {
    if (in.ah() == 0x48 && !out.carry())
      blocks_[static_cast<uint32_t>(out.ax) << 4] = static_cast<uint32_t>(in.bx) << 4;
  });
  h.then([this, &h] { step(h); });
  try {
    h.run([this](Machine& machine) {
      Regs psp{.ax = 0x6200};
      machine.interrupt(0x21, psp);
      // Built inside the run but held by the storm, so that the steps can read the player's fields
      // while StartUp is still running.
      program_ = std::make_unique<player_test::ProgramObjects>(machine);
      program_->dos.IgnoreCtrlBreak(0);
      program_->player.StartUp();
    });
  } catch (const harness::ScriptExhausted&) {
    // The storm is over.
  } catch (const Broken&) {
    // The program's objects were built on h's machine, so they are dropped before h goes out of
    // scope, here and on the other ways out. This handler must stand before the general one, which
    // would also catch a Broken and wrap its report a second time.
    program_.reset();
    throw;
  } catch (const std::exception& e) {
    program_.reset();
    std::string events;
    for (const std::string& r : recent_) events += "  " + r + "\n";
    throw Broken(std::string("the program failed: ") + e.what() + "\nlast events:\n" + events);
  }
  program_.reset();
}

// The check comes before the next event, while the screen still shows the result of the earlier
// ones. It also runs when no events are left, so the last event is checked too if the picker waits
// by then.
void Storm::step(harness::Harness& h) {
  if (pickerFresh_ && program_) check(h);
  if (eventsLeft_ == 0) return;  // no next step: the script runs out
  --eventsLeft_;
  ++result_.events;
  // A started double click is played to its end before anything new is drawn; each of its parts
  // uses up one event.
  if (!queued_.empty()) {
    auto next = std::move(queued_.front());
    queued_.pop_front();
    next(h);
  } else {
    playEvent(h);
  }
  h.then([this, &h] { step(h); });
}

void Storm::note(const std::string& event) {
  recent_.push_back(std::to_string(result_.events) + ": " + event);
  if (recent_.size() > 40) recent_.pop_front();
}

void Storm::key(harness::Harness& h, uint16_t word, const std::string& what) {
  h.machine().keyboard().push(word);
  note("key " + what);
}

// The event is noted even when the machine has no mouse driver to receive it.
void Storm::mouse(harness::Harness& h, int16_t x, int16_t y, uint16_t buttons) {
  if (auto* m = h.machine().mouse()) m->setState(x, y, buttons);
  note("mouse " + std::to_string(x) + "," + std::to_string(y) + " buttons " + std::to_string(buttons));
}

// One draw from 0 to 999 picks the kind of event, and each limit is the end of a band: 500 lies
// between 450 and 520 and so types text, a chance of 7 in 100.
void Storm::playEvent(harness::Harness& h) {
  struct Key {
    uint16_t word;
    const char* name;
  };
  static const Key kCommands[] = {
      {keys::ofChar('P'), "P"}, {keys::ofChar('p'), "p"}, {keys::ofChar('D'), "D"}, {keys::ofChar('d'), "d"},
      {keys::ofChar('S'), "S"}, {keys::ofChar('s'), "s"}, {keys::ofChar('A'), "A"}, {keys::ofChar('a'), "a"},
      {keys::ofChar('R'), "R"}, {keys::ofChar('r'), "r"}, {keys::ofChar('T'), "T"}, {keys::ofChar('t'), "t"},
      {keys::ofChar('H'), "H"}, {keys::ofChar('h'), "h"}, {keys::ofChar('N'), "N"}, {keys::ofChar('n'), "n"},
      {keys::kEnter, "Enter"},  {keys::kEsc, "Esc"},      {keys::kF1, "F1"},
  };
  static const Key kMoves[] = {
      {keys::kUp, "Up"},     {keys::kDown, "Down"}, {keys::kLeft, "Left"}, {keys::kRight, "Right"},
      {keys::kHome, "Home"}, {keys::kEnd, "End"},   {keys::kPgUp, "PgUp"}, {keys::kPgDn, "PgDn"},
  };
  static const Key kOdd[] = {
      {keys::kBackspace, "Backspace"},
      {keys::kTab, "Tab"},
      {keys::kCtrlBreak, "Ctrl-Break"},
      {keys::kDel, "Del"},
      {keys::kIns, "Ins"},
      {0x3C00, "F2"},
  };
  const auto pick = rng_() % 1000;
  if (pick < 1) {
    key(h, keys::ofChar(rng_() % 2 ? 'X' : 'x'), "X");
  } else if (pick < 240) {
    const Key& k = kCommands[rng_() % std::size(kCommands)];
    key(h, k.word, k.name);
  } else if (pick < 300) {
    key(h, keys::kEsc, "Esc");  // often, so that fields and the help text are left again
  } else if (pick < 450) {
    const Key& k = kMoves[rng_() % std::size(kMoves)];
    key(h, k.word, k.name);
  } else if (pick < 520) {
    // Typing, for the fields the Directory and Times commands ask for.
    static const std::string kTyped = "0123456789 \\.:*?ABCXYZabc";
    std::string text;
    if (rng_() % 2 == 0) {
      static const char* const kPaths[] = {"..", "\\", "C:\\", "Z:", "SUB\\DEEPER", "NOWHERE", "A:\\"};
      text = rng_() % 2 ? folder_->folders()[rng_() % folder_->folders().size()] : kPaths[rng_() % std::size(kPaths)];
      text += '\r';
    } else {
      text = std::string(1, kTyped[rng_() % kTyped.size()]);
    }
    // The cut can take the Enter away: "Long Folder Name" has 16 characters, so 15 of them are
    // typed and the field stays open.
    text = text.substr(0, 15);  // what the keyboard buffer holds
    for (char c : text) h.machine().keyboard().push(keys::ofChar(c));
    note("typed \"" + text + "\"");
  } else if (pick < 560) {
    if (rng_() % 3 == 0) {
      key(h, static_cast<uint16_t>(rng_()), "a random key word");
    } else {
      const Key& k = kOdd[rng_() % std::size(kOdd)];
      key(h, k.word, k.name);
    }
  } else if (pick < 800) {
    // Anywhere on the screen, now and then off it.
    const bool off = rng_() % 20 == 0;
    // On the screen, x is a multiple of 8 from 0 to 632, the left edge of a column; off it,
    // anything from -1000 to 999.
    const auto x =
        static_cast<int16_t>(off ? static_cast<int>(rng_() % 2000) - 1000 : static_cast<int>(rng_() % 80) * 8);
    const auto y =
        static_cast<int16_t>(off ? static_cast<int>(rng_() % 2000) - 1000 : static_cast<int>(rng_() % 25) * 8);
    // Repeats set the odds: no button in 4 of 11 draws, the left one alone in 3.
    static const uint16_t kButtons[] = {0, 0, 0, 0, 1, 1, 1, 2, 4, 3, 7};
    mouse(h, x, y, kButtons[rng_() % std::size(kButtons)]);
  } else if (pick < 850) {
    // A double click on an entry or a word of the command bar.
    const bool bar = rng_() % 3 == 0;
    // Cells count from 1 and pixels from 0, hence the - 1: the first cell of the first entry,
    // column 4 of row 6, is at 24,40.
    const auto x =
        static_cast<int16_t>(bar ? rng_() % 80 * 8 : (kLeftColumn - 1 + rng_() % 5 * kPitch + rng_() % kWidth) * 8);
    const auto y = static_cast<int16_t>(bar ? 24 * 8 : (kTopRow - 1 + rng_() % kRows) * 8);
    mouse(h, x, y, 1);
    // The remaining parts run in later steps, after this function has returned, so they hold x and
    // y by value. The single tick keeps the two presses close together.
    queued_.push_back([this, x, y](harness::Harness& hh) { mouse(hh, x, y, 0); });
    queued_.push_back([this](harness::Harness& hh) {
      hh.clock().advanceTicks(1);
      note("1 tick");
    });
    queued_.push_back([this, x, y](harness::Harness& hh) { mouse(hh, x, y, 1); });
    queued_.push_back([this, x, y](harness::Harness& hh) { mouse(hh, x, y, 0); });
  } else {
    const auto kind = rng_() % 20;
    // Mostly 1 to 10 ticks, sometimes up to 209, and in one case of 20 from 1000 to 40999, which
    // at about 18.2 ticks a second is up to 37 minutes.
    const auto ticks = static_cast<uint32_t>(kind < 14   ? 1 + rng_() % 10
                                             : kind < 19 ? 10 + rng_() % 200
                                                         : 1000 + rng_() % 40000);
    h.clock().advanceTicks(ticks);
    note(std::to_string(ticks) + " ticks");
  }
}

// Turns the mouse's pixels into a cell counted from 1. The cell under a drawn cursor does not show
// its own contents, so the checks skip it.
bool Storm::underCursor(harness::Harness& h, int row, int column) const {
  const auto* m = const_cast<harness::Harness&>(h).machine().mouse();
  if (!m || !m->cursorDrawn()) return false;
  return row == m->y() / m->cellHeight() + 1 && column == m->x() / m->cellWidth() + 1;
}

// Compares the screen with the player's own fields, which holds only while the picker is fresh:
// after a key or a button the two may differ until it has drawn again.
void Storm::check(harness::Harness& h) {
  ++result_.checks;
  player::Player& p = program_->player;
  // The title and the command bar, cell by cell (-1: under the mouse cursor).
  for (int i = 0; i < 2; ++i) {
    const int row = i == 0 ? 1 : 25;
    std::vector<int> cells;
    for (int c = 1; c <= 80; ++c)
      cells.push_back(underCursor(h, row, c) ? -1 : h.charAt(row, c) | h.attributeAt(row, c) << 8);
    // At the first wait there is nothing to compare with, so both rows are stored, and the texts
    // are looked for further down.
    if (!baselineTaken_) {
      barRows_[i] = cells;
      continue;
    }
    for (size_t c = 0; c < cells.size(); ++c)
      if (cells[c] >= 0 && barRows_[i][c] >= 0 && cells[c] != barRows_[i][c])
        fail(h, "row " + std::to_string(row) + " changed at column " + std::to_string(c + 1));
  }
  if (!baselineTaken_) {
    if (h.rowText(1).find(player::kTitleText) == std::string::npos) fail(h, "row 1 does not hold the title");
    if (h.rowText(25).find(player::kCommandBarText) == std::string::npos)
      fail(h, "row 25 does not hold the command bar");
  }
  // The highlight on the selected entry, and every entry of the page.
  const int count = p.SongCount;
  // An empty list gives 1; without the max, the upper bound would be 0 and below the lower one,
  // which std::clamp does not allow.
  const int selected = std::clamp<int>(p.SelectedIndex, 1, std::max(count, 1));
  // The page starts at the head of a column of 17: a TopIndex of 20 gives 19 / 17 * 17 + 1 = 18,
  // and the page then shows entries 18 to 102.
  const int top = (std::max<int>(p.TopIndex, 1) - 1) / kRows * kRows + 1;
  if (count > 0 && (selected < top || selected >= top + kRows * kColumns))
    fail(h, "entry " + std::to_string(selected) + " is selected but the page shows from " + std::to_string(top));
  for (int k = 0; k < kColumns; ++k)
    for (int r = 0; r < kRows; ++r) {
      // Entries run down a column first: with top 1, the third row of the second column is 1 + 17
      // + 2 = 20.
      const int index = top + k * kRows + r;
      const std::string text = index <= count ? p.SongList[static_cast<size_t>(index)] : std::string();
      const uint8_t attribute = index <= count && index == selected ? kSelectedAttribute : kEntryAttribute;
      for (int c = 0; c < kWidth; ++c) {
        const int row = kTopRow + r, column = kLeftColumn + k * kPitch + c;
        if (underCursor(h, row, column)) continue;
        // Text shorter than the 13 columns must be followed by blanks, which also catches the
        // remains of a longer name drawn there before.
        const char want = static_cast<size_t>(c) < text.size() ? text[static_cast<size_t>(c)] : ' ';
        if (h.attributeAt(row, column) != attribute || h.charAt(row, column) != static_cast<uint8_t>(want))
          fail(h, "entry " + std::to_string(index) + " is not drawn as it should be at row " + std::to_string(row) +
                      " column " + std::to_string(column) + " (selected " + std::to_string(selected) + ", top " +
                      std::to_string(top) + ")");
      }
    }
  // No DOS handle is open while the list waits.
  for (uint16_t handle = kFirstHandle; handle < kHandles; ++handle) {
    // A seek by 0 from the current position moves nothing, and DOS sets carry for a handle that is
    // not open; success therefore means a leftover handle.
    Regs r{.ax = 0x4201, .bx = handle};
    h.machine().interrupt(0x21, r);
    if (!r.carry()) fail(h, "DOS handle " + std::to_string(handle) + " is left open");
  }
  if (!checkedThisCall_) {
    checkedThisCall_ = true;
    checkMemory(h);
  }
  // Set last, since the rows, the texts and the memory image above all take the first wait as
  // their baseline only while this is false.
  baselineTaken_ = true;
}

// At the first wait takes a copy of memory and the number of open host files; later compares both,
// leaving out the regions that may change.
void Storm::checkMemory(harness::Harness& h) {
  std::vector<uint8_t> now(platform::kMemorySize);
  h.machine().memory().readBlock(0, 0, now.data(), platform::kMemorySize);
  const int files = OpenHostFiles();
  if (!baselineTaken_) {
    memory_ = std::move(now);
    hostFiles_ = files;
    return;
  }
  if (files != hostFiles_)
    fail(h, "the host has " + std::to_string(files) + " files open, " + std::to_string(hostFiles_) + " at the start");
  // Where the program, the BIOS and DOS may write.
  std::map<uint32_t, uint32_t> allowed = blocks_;
  // Keys are linear start addresses and values are lengths; the map's order by address lets the
  // loop below walk from gap to gap.
  allowed[0x400] = 0x100;  // BIOS data area
  allowed[platform::kDosDataSegment << 4] = (platform::kCmsDriverSegment - platform::kDosDataSegment) << 4;
  allowed[platform::kProgramSegment << 4] = 0x10000;    // PSP and data segment
  allowed[platform::kMonoVideoSegment << 4] = 0x10000;  // both text buffers
  uint32_t at = 0;
  // Compares the gaps between allowed regions. After 400h with length 100h, the next gap starts at
  // 500h. The end iterator stands for the top of memory, so the stretch behind the last region is
  // compared as well, and the loop leaves only after that.
  for (auto it = allowed.begin();; ++it) {
    const uint32_t end = it == allowed.end() ? platform::kMemorySize : it->first;
    if (at < end && std::memcmp(now.data() + at, memory_.data() + at, end - at) != 0) {
      // The search needs no limit of its own, because memcmp has just found a difference before
      // `end`.
      uint32_t where = at;
      while (now[where] == memory_[where]) ++where;
      char text[64];
      std::snprintf(text, sizeof text, "memory at %05Xh changed (%02Xh, was %02Xh)", where, now[where], memory_[where]);
      fail(h, text);
    }
    if (it == allowed.end()) break;
    // Regions may overlap or touch; the max keeps `at` from moving back into one already passed,
    // and at < end above skips the empty gap.
    at = std::max(at, it->first + it->second);
  }
}

// Builds the report while the machine still holds the failing screen, then throws, which unwinds
// the program and ends the storm.
void Storm::fail(harness::Harness& h, const std::string& what) {
  std::string report =
      "seed " + std::to_string(seed_) + ", event " + std::to_string(result_.events) + ": " + what + "\nlast events:\n";
  for (const std::string& r : recent_) report += "  " + r + "\n";
  report += "screen:\n";
  for (const std::string& row : h.screenRows()) {
    std::string shown = row;
    // Box characters and control codes become dots, so the report stays plain ASCII and each row
    // keeps its width.
    for (char& c : shown)
      if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) c = '.';
    report += "  |" + shown + "|\n";
  }
  throw Broken(report);
}

}  // namespace

// Each call gets a Storm of its own, so nothing is carried over from one storm to the next.
StormResult RunStorm(uint64_t seed, uint64_t events) { return Storm(seed, events).run(); }

}  // namespace storm
