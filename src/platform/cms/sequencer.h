#pragma once
// Plays a checked song on the chip bus, sample by sample of the output
// rate. Requests may come from the machine's thread while an audio thread
// renders: one mutex guards the state, and render() never allocates.
#include <cstdint>
#include <mutex>

#include "platform/cms/chip_bus.h"
#include "platform/cms/song.h"

namespace platform {

// Where a song stands, for a display.
struct CmsPosition {
  bool playing = false;    // from an accepted play until the last pass ends or a stop
  bool paused = false;
  uint16_t tickRate = 0;
  uint64_t passTicks = 0;  // one pass of the song
  uint64_t ticks = 0;      // played since the play, every pass counted
  uint8_t repeats = 0;     // passes asked for; 0: until stopped
};

class CmsSequencer {
 public:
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
  // Where the song stands after the samples rendered so far.
  CmsPosition position() const;

  // Moves the chips on by `samples` output samples, with every register
  // write at the sample of its tick. Ticks map to samples as
  // floor(ticks * rate / tickRate), counted from the play, so there is no
  // drift however long a song runs.
  void render(uint32_t samples, ChipBus& bus);

 private:
  uint64_t sampleOfTick(uint64_t tick) const;
  bool runTick(ChipBus& bus);  // false once the song has ended
  void write(ChipBus& bus, uint8_t chip, uint8_t reg, uint8_t value);
  void resetChips(ChipBus& bus);
  void silence(ChipBus& bus);
  void unsilence(ChipBus& bus);

  mutable std::mutex mutex_;
  const uint32_t rate_;
  Song song_;
  bool playing_ = false;
  bool paused_ = false;
  bool forever_ = false;
  uint8_t repeats_ = 0;     // as the play asked
  uint8_t passesLeft_ = 0;  // this pass included
  bool passStarting_ = false;  // the reset of a pass is due at tick_
  size_t at_ = 0;              // next command in song_.stream
  uint64_t tick_ = 0;          // song ticks since the play, at which the next command stands
  uint64_t songSample_ = 0;    // song samples played since the play (pauses not counted)
  bool silenced_ = true;       // the chips are held quiet by us (pause, stop, end)
  uint8_t shadow_[kCmsChips][kCmsRegisters] = {};  // what the song last wrote
};

}  // namespace platform
