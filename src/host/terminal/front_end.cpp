#include "host/terminal/front_end.h"

#include <csignal>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/bios/cp437.h"
#include "platform/cms/driver.h"
#include "platform/bios/data_area.h"
#include "platform/memory_map.h"
#include "host/terminal/terminal.h"
#include "host/terminal/voice_panel.h"
#include "platform/clock.h"
#include "platform/bios/keyboard.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"

namespace host {

void captureFrame(platform::Machine& machine, Frame& into) {
  platform::VideoBios& video = machine.video();
  into.columns = video.columns();
  into.rows = video.rows();
  // The page's bytes are its cells, character then attribute: one copy,
  // into cells kept from the last look (the same size, so no allocation).
  static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
  into.cells.resize(static_cast<size_t>(into.columns) * into.rows);
  const uint32_t base = video.activePageAddress();
  machine.memory().readBlock(static_cast<uint16_t>(base >> 4), static_cast<uint16_t>(base & 0xF), into.cells.data(),
                             static_cast<uint32_t>(2 * into.cells.size()));
  into.cursor = {video.cursorRow(), video.cursorColumn(), video.cursorStartLine(), video.cursorEndLine()};
}

Frame captureFrame(platform::Machine& machine) {
  Frame f;
  captureFrame(machine, f);
  return f;
}

namespace {
// Adapters on the monochrome controller show attributes as an MDA does.
bool isMonochrome(platform::Adapter a) {
  using platform::Adapter;
  return a == Adapter::Mda || a == Adapter::Hercules || a == Adapter::EgaMono || a == Adapter::VgaMono;
}

bool sameFrame(const Frame& a, const Frame& b) {
  return a.columns == b.columns && a.rows == b.rows && a.cursor == b.cursor && a.cells.size() == b.cells.size() &&
         std::memcmp(a.cells.data(), b.cells.data(), 2 * a.cells.size()) == 0;
}

// The BIOS tick count as the machine's last pump left it.
uint32_t shownTicks(const platform::Machine& machine) {
  const uint32_t a = platform::linearAddress(platform::kBiosDataSegment, platform::bda::kTickCount);
  return machine.memory().peek16(a) | static_cast<uint32_t>(machine.memory().peek16(a + 2)) << 16;
}
}  // namespace

FrontEnd::FrontEnd(platform::Machine& machine, Terminal& terminal)
    : machine_(machine),
      terminal_(terminal),
      renderer_({terminal.width(), terminal.height(), terminal.colours(), isMonochrome(machine.config().adapter),
                 terminal.glyphs(), terminal.cursorStyles()}) {
  waiter_.watch(terminal.inputFd());
  if (terminal.signalFd() >= 0) waiter_.watch(terminal.signalFd());
}

void FrontEnd::attach() {
  machine_.setIdleHook([this] { idle(); });
  machine_.setBellHook([this] { bell(); });
  machine_.addPumpHook([this] { drawWhileBusy(); });
}

void FrontEnd::bell() { terminal_.write("\a"); }

void FrontEnd::write(const std::string& bytes) {
  terminal_.write(bytes);
  if (renderer_.cursorStyleSent()) terminal_.cursorStyleChanged();
}

void FrontEnd::drawNow() {
  updatePanel(machine_.clock().nowMicros());
  composeFrame(last_);
  const std::string bytes = renderer_.render(last_);
  if (!bytes.empty()) write(bytes);
  lastFrame_ = lastLook_ = machine_.clock().nowMicros();
  drawn_ = true;
  framePending_ = false;
}

// Every event point: a program that has not polled the keyboard for a
// while (a slow page, keys that keep coming) gets its screen drawn all
// the same, at most as often as kBusyFrameMicros.
void FrontEnd::drawWhileBusy() {
  if (!drawn_) return;
  const uint64_t now = machine_.clock().nowMicros();
  if (now < lastLook_ + kBusyFrameMicros) return;
  drawIfDue(now);
}

void FrontEnd::drawIfDue(uint64_t now) {
  lastLook_ = now;
  if (drawn_ && now < lastFrame_ + kFrameMicros) {
    if (!framePending_) {
      composeFrame(next_);
      framePending_ = !sameFrame(next_, last_);
    }
    return;
  }
  composeFrame(next_);
  if (drawn_ && !framePending_ && sameFrame(next_, last_)) return;
  const std::string bytes = renderer_.render(next_);
  std::swap(last_, next_);
  framePending_ = false;
  if (bytes.empty()) return;
  write(bytes);
  lastFrame_ = now;
  drawn_ = true;
}

std::string FrontEnd::screenText() {
  const Frame f = captureFrame(machine_);
  std::string out;
  for (int row = 0; row < f.rows; ++row) {
    std::string line;
    size_t used = 0;
    for (int col = 0; col < f.columns; ++col) {
      const uint8_t c = f.cells[static_cast<size_t>(row) * f.columns + col].character;
      line += renderer_.traits().glyphs.plain(c);
      if (c != ' ' && c != 0 && c != 0xFF) used = line.size();
    }
    line.resize(used);
    if (!line.empty()) out += line + "\r\n";
  }
  return out;
}

bool FrontEnd::screenFits() const {
  return terminal_.width() >= machine_.video().columns() && terminal_.height() >= machine_.video().rows();
}

std::optional<PanelLayout> FrontEnd::layout() const {
  if (panelSource_ == nullptr) return std::nullopt;
  return panelLayout(terminal_.width(), terminal_.height(), machine_.video().columns(), machine_.video().rows());
}

void FrontEnd::composeFrame(Frame& into) {
  const auto l = layout();
  if (!l) {
    captureFrame(machine_, into);
    return;
  }
  captureFrame(machine_, screen_);
  const size_t cells = static_cast<size_t>(l->columns) * l->rows;
  if (panelCells_.size() != cells || panelLayout_.columns != l->columns) {
    panelCells_.assign(cells, Cell{' ', 0x00});
    panelLayout_ = *l;
    panelStale_ = true;
  }
  // The screen at the top left, unchanged, its cursor where it was.
  into.columns = l->columns;
  into.rows = l->rows;
  into.cursor = screen_.cursor;
  into.cells = panelCells_;
  for (int row = 0; row < std::min(screen_.rows, into.rows); ++row) {
    const auto line = screen_.cells.begin() + static_cast<ptrdiff_t>(row) * screen_.columns;
    std::copy(line, line + std::min(screen_.columns, into.columns),
              into.cells.begin() + static_cast<ptrdiff_t>(row) * into.columns);
  }
}

void FrontEnd::updatePanel(uint64_t now) {
  const auto l = layout();
  if (!l) {
    // Voices muted where the panel can no longer say so, or be clicked: all heard.
    if (muted_ != 0 && panelSource_ != nullptr) {
      muted_ = 0;
      if (muteHook_) muteHook_(muted_);
    }
    return;
  }
  panelSource_->refresh(heard_);
  // What is heard decides, once the driver has a song: a stop blanks the
  // panel at once, whoever renders.
  platform::CmsDriver* driver = machine_.cms();
  const platform::CmsPosition& p = heard_.position;
  const bool plays = p.playing && driver != nullptr && driver->sequencer().playing();
  const PanelShows shows = !plays ? PanelShows::Nothing : p.paused ? PanelShows::Pause : PanelShows::Song;
  const bool stale = panelStale_ || panelLayout_.columns != l->columns || panelLayout_.rows != l->rows;
  if (!stale && shows == panelShows_ && (shows != PanelShows::Song || now < nextPanel_)) return;
  if (shows == PanelShows::Song) {
    panelState_ = heard_;
    remember(memory_, panelState_);
    nextPanel_ = now + kPanelMicros;
  } else if (shows == PanelShows::Pause) {
    // The chips are silenced while paused: the panel keeps what was heard.
    if (panelShows_ == PanelShows::Nothing) panelState_ = heard_;
    panelState_.position.paused = true;
  } else {
    memory_ = PanelMemory{};  // the next song starts afresh
  }
  panelShows_ = shows;
  panelStale_ = false;
  panelLayout_ = *l;
  const TerminalTraits& t = renderer_.traits();
  const PanelLook look = t.monochrome     ? PanelLook::Monochrome
                         : t.colours < 16 ? PanelLook::EightColours
                                          : PanelLook::Colour;
  if (shows == PanelShows::Nothing)
    panelCells_.assign(static_cast<size_t>(l->columns) * l->rows, Cell{' ', 0x00});
  else
    panelCells_ = drawVoicePanel(panelState_, memory_, muted_, *l, look);
}

void FrontEnd::repaintAll() {
  renderer_.resize(terminal_.width(), terminal_.height());
  framePending_ = true;
  // The panel is drawn again if it has room now.
  panelShows_ = PanelShows::Nothing;
  panelCells_.clear();
}

// A press on the panel: voices muted or heard again.
bool FrontEnd::clickPanel(const MouseReport& report, const PanelLayout& l, ScreenOrigin origin) {
  if (report.button != 0 || report.release || report.motion) return false;
  const PanelTarget target = panelTarget(l, report.row - 1 - origin.row, report.column - 1 - origin.column);
  if (target.kind == PanelTarget::Nothing) return false;
  const uint64_t now = machine_.clock().nowMicros();
  const bool twice =
      target.kind == PanelTarget::Voice && target == lastClick_ && now < lastClickAt_ + kDoubleClickMicros;
  muted_ = mutedAfterClick(muted_, target, twice);
  // A third click is a new first one.
  lastClick_ = twice ? PanelTarget{} : target;
  lastClickAt_ = now;
  if (muteHook_) muteHook_(muted_);
  panelStale_ = true;
  updatePanel(now);
  return true;
}

bool FrontEnd::deliverMouse(const MouseReport& report) {
  platform::MouseDriver* mouse = machine_.mouse();
  const int columns = machine_.video().columns(), rows = machine_.video().rows();
  // Behind the notice only a release gets through, so no button stays held.
  if (!screenFits() && !(report.release && !report.motion)) return false;
  const auto l = layout();
  const ScreenOrigin origin =
      screenOrigin(terminal_.width(), terminal_.height(), l ? l->columns : columns, l ? l->rows : rows);
  if (l && clickPanel(report, *l, origin)) return false;
  if (mouse == nullptr) return false;
  MouseReport onScreen = report;
  onScreen.column -= origin.column;
  onScreen.row -= origin.row;
  const MouseState before = mouse_.state();
  const auto after = mouse_.apply(onScreen, columns, rows);
  if (!after || *after == before) return false;
  mouse->setState(after->x, after->y, after->buttons);
  return true;
}

bool FrontEnd::deliverPending() {
  constexpr uint16_t kCtrlZ = 0x2C1A;
  bool delivered = false;
  while (!pending_.empty()) {
    const InputEvent e = pending_.front();
    pending_.pop_front();
    if (e.kind == InputEvent::Kind::Reply) {  // for the terminal, never the program
      terminal_.takeReply(e.reply);
      continue;
    }
    if (e.kind == InputEvent::Kind::Key) {
      if (e.key == kCtrlZ) {  // of no use to the program: the terminal's suspend
        terminal_.suspend();
        repaintAll();
      } else if (screenFits()) {
        if (!machine_.keyboard().push(e.key)) {  // the buffer is full: the key waits for room
          pending_.push_front(e);
          return delivered;
        }
        delivered = true;
      }
      continue;
    }
    // Of motions in a row only the last one counts.
    if (e.mouse.motion && !pending_.empty() && pending_.front().kind == InputEvent::Kind::Mouse &&
        pending_.front().mouse.motion)
      continue;
    // One change at a time: the program polls the buttons, and a press and
    // its release must not meet in one poll.
    if (deliverMouse(e.mouse)) return true;
  }
  return delivered;
}

void FrontEnd::readInput(uint64_t now) {
  if (!terminal_.readAvailable(unread_)) throw Stopped{SIGHUP};  // the terminal went away
  decodeAhead(now);
}

// Decodes what was read a little at a time, as the events before it are
// used, and reads from the terminal only while not too much waits.
void FrontEnd::decodeAhead(uint64_t now) {
  constexpr size_t kEventsAhead = 64, kChunk = 256;
  while (unreadAt_ < unread_.size() && pending_.size() < kEventsAhead) {
    const size_t n = std::min(kChunk, unread_.size() - unreadAt_);
    auto events = decoder_.feed(std::string_view(unread_).substr(unreadAt_, n), now);
    unreadAt_ += n;
    pending_.insert(pending_.end(), events.begin(), events.end());
  }
  if (unreadAt_ == unread_.size()) {
    unread_.clear();
    unreadAt_ = 0;
  } else if (unreadAt_ > unread_.size() / 2) {
    unread_.erase(0, unreadAt_);
    unreadAt_ = 0;
  }
  const bool watch = unread_.size() - unreadAt_ < kMostUnreadBytes;
  if (watch != watchingInput_) {
    if (watch)
      waiter_.watch(terminal_.inputFd());
    else
      waiter_.unwatch(terminal_.inputFd());
    watchingInput_ = watch;
  }
}

void FrontEnd::idle() {
  platform::Clock& clock = machine_.clock();
  const uint64_t start = clock.nowMicros();
  // The wait ends at the next timer tick only while the machine is timed
  // (a song playing, whose end the program must see within a tick), and
  // once more after that: a song that an audio thread ended between two
  // pumps has its PlayStatus put to 0 by the pump before this wait, and
  // the program must get to look. Else only input, the frame cap and the
  // key decoder's deadline end the wait.
  // Ticks at which the song's end cannot be heard yet are let pass: the
  // program sees nothing change at them (the tick count is brought up to
  // date whenever it looks), and its status changes only when the end is
  // heard. The voice panel, though, moves on at every tick.
  constexpr uint64_t kNone = UINT64_MAX;
  const bool timed = machine_.timed();
  const uint64_t tick = timed || wasTimed_ ? platform::nextTickMicros(start) : kNone;
  uint64_t nextTick = tick;
  if (timed && wasTimed_ && quietHook_ && !layout()) {
    // The first tick at or after the time it may be heard.
    const uint64_t quiet = quietHook_();
    if (quiet > 0 && start + quiet > tick) nextTick = platform::nextTickMicros(start + quiet - 1);
  }
  wasTimed_ = timed;
  // Signals are read once an idle, and again only after a wait that one
  // of them ended (they make the signal descriptor readable).
  bool signalled = true;
  for (;;) {
    if (signalled && terminal_.takeSignals()) {
      repaintAll();
      // Grown to show the panel: the next idle waits for the tick.
      if (nextTick != tick && layout()) return;
    }
    uint64_t now = clock.nowMicros();
    decodeAhead(now);
    // A sequence cut by a read waits for its rest, unless no more came.
    if (unread_.empty()) {
      auto expired = decoder_.expire(now);
      pending_.insert(pending_.end(), expired.begin(), expired.end());
    }
    updatePanel(now);
    drawIfDue(now);
    // Input that comes after the tick count the program last saw waits one
    // return: the program first sees the time it comes at with the state
    // before it, as it would have when polling all along (a press is a
    // new click only when the button was seen up at a later tick).
    if (!pending_.empty() && platform::ticksAt(now) != shownTicks(machine_)) return;
    if (deliverPending()) return;
    if (now >= nextTick) return;

    uint64_t deadline = nextTick;
    if (framePending_) deadline = std::min(deadline, lastFrame_ + kFrameMicros);
    if (auto d = decoder_.deadline()) deadline = std::min(deadline, *d);
    const auto r =
        deadline == kNone ? waiter_.waitFor(std::chrono::microseconds(-1)) : waiter_.waitUntil(clock, deadline);
    signalled = r.interrupted || r.isReadable(terminal_.signalFd());
    if (watchingInput_ && r.isReadable(terminal_.inputFd())) readInput(clock.nowMicros());
    if (r.woken) return;  // news posted to the machine: its pump applies them
  }
}

}  // namespace host
