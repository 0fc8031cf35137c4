#pragma once
// Plays a checked song on the chip bus, sample by sample of the output
// rate. Two sides: requests (play, pause, resume, stop and the questions
// about them) come from the machine's thread, or any other, and take a
// mutex among themselves; render() runs on one thread at a time (an
// audio callback) and never locks, waits or allocates. Requests reach it
// through atomics: a play hands its song over in a triple buffer, and one
// word says which play or stop is the latest and whether it is paused.
// render() takes up whatever was asked at the start of its span.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/cms/chip_bus.h"
#include "platform/cms/song.h"

namespace platform {

// Where a song stands, for a display.
struct CmsPosition {
  bool playing = false;  // from an accepted play until the last pass ends or a stop
  bool paused = false;
  uint16_t tickRate = 0;
  uint64_t passTicks = 0;  // one pass of the song
  uint64_t ticks = 0;      // played since the play, every pass counted
  uint8_t repeats = 0;     // passes asked for; 0: until stopped
};

// Who says which song's end has been heard, where the output runs ahead
// of what is heard (a deep device buffer): the number of the latest play
// heard to end by itself. Asked from any thread; never waits.
class CmsHeardEnds {
 public:
  virtual ~CmsHeardEnds() = default;
  virtual uint64_t heardEnded() const = 0;
};

class CmsSequencer {
 public:
  // The rendering side's whole state, small and copyable: one kept at a
  // point of the output and put back later renders on from that point as
  // if nothing had been rendered past it (see saveState()).
  struct State {
    uint64_t taken = 0;  // number of the request taken up
    const Song* song = nullptr;
    bool playing = false;
    bool paused = false;
    bool forever = false;
    uint8_t repeats = 0;                            // as the play asked
    uint8_t passesLeft = 0;                         // this pass included
    bool passStarting = false;                      // the reset of a pass is due at tick
    size_t at = 0;                                  // next command in the song's stream
    uint64_t tick = 0;                              // song ticks since the play, at which the next command stands
    uint64_t songSample = 0;                        // song samples played since the play (pauses not counted)
    bool silenced = true;                           // the chips are held quiet by us (pause, stop, end)
    uint64_t ended = 0;                             // number of the last play that ended by itself
    uint8_t shadow[kCmsChips][kCmsRegisters] = {};  // what the song last wrote
  };

  explicit CmsSequencer(uint32_t sampleRate);

  uint32_t sampleRate() const { return rate_; }

  // Replaces whatever plays with `song` (as checkSong gives it), played
  // `repeats` times; 0 plays it until a stop or another play. The chips are
  // reset at the start of every pass.
  void play(Song song, uint8_t repeats);
  // Holds the song where it is and silences the chips; resume goes on from
  // the same tick. Both do nothing unless a song plays.
  void pause();
  void resume();
  void stop();

  // From an accepted play until the last pass has ended or a stop.
  bool playing() const;
  // Playing and not paused: rendering moves the song on.
  bool audible() const;
  // Where the song stands after the samples rendered so far; on the thread
  // that renders, like render() itself (it reads what render() keeps).
  CmsPosition position() const;
  // Holds the requests' mutex, as a busy caller would; render() goes on.
  std::unique_lock<std::mutex> holdRequests() const { return std::unique_lock<std::mutex>(requestMutex_); }

  // Moves the chips on by `samples` output samples, with every register
  // write at the sample of its tick. Ticks map to samples as
  // floor(ticks * rate / tickRate), counted from the play, so there is no
  // drift however long a song runs. 0 samples only takes up the requests
  // (a play's reset, a pause's silence land at once).
  void render(uint32_t samples, ChipBus& bus);
  // render() is these two: takes up the requests (true when a play was
  // taken that starts a song), and renders without taking any up (after
  // restoreState(), again exactly what was rendered from that state).
  bool takeRequests();
  void replay(uint32_t samples, ChipBus& bus);
  // The rendering side's own view after its last render(): no song moves on
  // (none plays, or it is paused).
  bool still() const { return !state_.playing || state_.paused; }

  // On the rendering side, between renders: the state after the samples
  // rendered so far, and back to one of them. A state put back renders
  // the requests as they stand now (a play taken since starts at once).
  // The song a state plays stays valid while no newer play has been
  // taken up after it was saved.
  const State& saveState() const { return state_; }
  void restoreState(const State& state) { state_ = state; }
  // Once set (before any render), a song's end counts for playing() and
  // pause() only when `ends` says it has been heard; the render keeps it
  // in State::ended. Null: as soon as it is rendered.
  void deferEnds(const CmsHeardEnds* ends) { heardEnds_ = ends; }

 private:
  // A play as handed over: the song, its repeat count and its request number.
  struct Handed {
    Song song;
    uint8_t repeats = 0;
    uint64_t number = 0;
  };
  // The request word: the number of the latest play or stop, and flags.
  static constexpr uint64_t kActive = 1;  // a play (not a stop)
  static constexpr uint64_t kPaused = 2;
  static constexpr int kNumberShift = 2;
  static constexpr uint8_t kFresh = 4;  // in middle_: handed over and not yet taken

  void publish();  // with requestMutex_ held
  void start(const Handed& handed);
  uint64_t sampleOfTick(uint64_t tick) const;
  bool runTick(ChipBus& bus);  // false once the song has ended
  void write(ChipBus& bus, uint8_t chip, uint8_t reg, uint8_t value);
  void resetChips(ChipBus& bus);
  void silence(ChipBus& bus);
  void unsilence(ChipBus& bus);

  const uint32_t rate_;

  // Requests: under requestMutex_.
  mutable std::mutex requestMutex_;
  uint64_t number_ = 0;  // of the latest play or stop, counted from 1
  bool active_ = false;
  bool pausedRequest_ = false;
  uint8_t back_ = 0;  // the slot a play fills next

  // Between the sides.
  std::array<Handed, 3> slots_{};
  std::atomic<uint8_t> middle_{1};    // the slot handed over last, | kFresh until taken
  std::atomic<uint64_t> request_{0};  // number << kNumberShift | flags
  std::atomic<uint64_t> ended_{0};    // number of the last play that ended by itself
  uint64_t endedNumber() const {
    return heardEnds_ ? heardEnds_->heardEnded() : ended_.load(std::memory_order_acquire);
  }

  // Rendering side.
  uint8_t front_ = 2;  // the slot being played
  State state_;
  const CmsHeardEnds* heardEnds_ = nullptr;
};

}  // namespace platform
