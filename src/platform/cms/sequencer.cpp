/*
 * Carries requests from any thread to the rendering thread and turns a song's event stream into
 * register writes and time steps on the chip bus. Requests change their fields under a mutex and
 * publish one atomic word, while the song travels through three slots whose indices the two sides
 * swap. A render takes up the word first, then walks its span tick by tick, advancing the bus in
 * between. The number of a finished play goes back, so that a request can tell whether the latest
 * play is over.
 */
#include "platform/cms/sequencer.h"

#include <stdexcept>
#include <utility>

namespace platform {

CmsSequencer::CmsSequencer(uint32_t sampleRate) : rate_(sampleRate) {
  // position() divides by the rate.
  if (sampleRate == 0) throw std::invalid_argument("CMS sample rate must not be 0");
}

// Requests.

void CmsSequencer::publish() {
  // play() swaps its slot in before this release store, so a renderer that sees the number also
  // finds the song. Play 3, paused, gives 3 << 2 | 1 | 2 = 15.
  request_.store(number_ << kNumberShift | (active_ ? kActive : 0) | (pausedRequest_ ? kPaused : 0),
                 std::memory_order_release);
}

void CmsSequencer::play(Song song, uint8_t repeats) {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  ++number_;
  pausedRequest_ = false;
  // A refused song has already used up a number, so the published word acts as a stop for the song
  // before it.
  active_ = !song.stream.empty() && song.stream.back() == kOpEnd && song.tickRate != 0;
  if (active_) {
    // The old song in this slot goes here, on the requesting thread.
    slots_[back_] = Handed{std::move(song), repeats, number_};
    // Hands over the filled slot and gets back the one that lay in the middle, never the one being
    // played. On the first play back_ is 0 and middle_ 1: middle_ becomes 4, back_ 1.
    back_ = middle_.exchange(static_cast<uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & 3;
  }  // else not a checked song: nothing plays
  publish();
}

void CmsSequencer::pause() {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  // active_ stays set when a song ends by itself; only the numbers show that nothing is left to
  // pause.
  if (!active_ || endedNumber() >= number_) return;
  pausedRequest_ = true;
  publish();
}

void CmsSequencer::resume() {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  pausedRequest_ = false;
  publish();
}

void CmsSequencer::stop() {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  ++number_;
  active_ = false;
  pausedRequest_ = false;
  publish();
}

bool CmsSequencer::playing() const {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  return active_ && endedNumber() < number_;
}

bool CmsSequencer::audible() const {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  return active_ && !pausedRequest_ && endedNumber() < number_;
}

// Rendering.

bool CmsSequencer::takeRequests() {
  const uint64_t word = request_.load(std::memory_order_acquire);
  const uint64_t number = word >> kNumberShift;
  bool started = false;
  if (number > state_.taken) {
    if (word & kActive) {
      // Its song was handed over before the word was written: it is in the
      // middle slot now, or an even newer one is.
      if (middle_.load(std::memory_order_acquire) & kFresh)
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
      const Handed& handed = slots_[front_];
      // Decided by number, not by freshness: after restoreState() to a state from before this
      // play, the slot is no longer fresh but its song must start again.
      if (handed.number > state_.taken) {
        start(handed);
        started = true;
      }
    } else {
      state_.playing = false;
      state_.taken = number;
    }
  }
  // A newer song than the word knows of starts unpaused.
  state_.paused = state_.playing && state_.taken == number && (word & kPaused) != 0;
  return started;
}

void CmsSequencer::start(const Handed& handed) {
  state_.song = &handed.song;
  state_.taken = handed.number;
  state_.playing = true;
  // A stream with no waits ends where it starts; repeating it could never end.
  state_.forever = handed.repeats == 0 && state_.song->passTicks > 0;
  state_.repeats = handed.repeats;
  state_.passesLeft = state_.song->passTicks > 0 ? handed.repeats : 1;
  state_.passStarting = true;
  state_.at = 0;
  state_.tick = 0;
  state_.songSample = 0;
}

CmsPosition CmsSequencer::position() const {
  CmsPosition p;
  p.playing = state_.playing;
  p.paused = state_.paused;
  if (!state_.playing) return p;
  p.tickRate = state_.song->tickRate;
  p.passTicks = state_.song->passTicks;
  p.repeats = state_.repeats;
  // The last tick whose sample has been played: the largest t with
  // floor(t * rate / tickRate) <= songSample.
  const uint64_t q = state_.song->tickRate;
  // At rate 44100 and 100 ticks a second, songSample 440 gives tick 0 and 441 gives tick 1.
  const uint64_t s = state_.songSample + 1;
  p.ticks = s / rate_ * q + ((s % rate_) * q + rate_ - 1) / rate_ - 1;
  return p;
}

uint64_t CmsSequencer::sampleOfTick(uint64_t tick) const {
  const uint64_t rate = state_.song->tickRate;
  // Splitting off whole seconds keeps the product small and the result exact: tick 1007 at 1000 a
  // second is 44100 + 308 = 44408.
  return tick / rate * rate_ + tick % rate * rate_ / rate;
}

void CmsSequencer::render(uint32_t samples, ChipBus& bus) {
  takeRequests();
  replay(samples, bus);
}

void CmsSequencer::replay(uint32_t samples, ChipBus& bus) {
  const bool audible = state_.playing && !state_.paused;
  if (!audible && !state_.silenced) silence(bus);
  // When a pass is about to start, resetChips() turns the sound on itself.
  if (audible && state_.silenced && !state_.passStarting) unsilence(bus);

  uint32_t done = 0;  // samples the bus has moved on in this span
  if (audible) {
    const uint64_t end = state_.songSample + samples;
    while (state_.playing) {
      const uint64_t at = sampleOfTick(state_.tick);
      // A tick exactly at the end of the span still runs now, so the pending tick always lies past
      // songSample and the subtraction below cannot wrap.
      if (at > end) break;
      const auto offset = static_cast<uint32_t>(at - state_.songSample);
      if (offset > done) {
        bus.advance(offset - done);
        done = offset;
      }
      if (!runTick(bus)) break;
    }
    state_.songSample = end;
  }
  // Paused or ended, the bus still moves on by the full span.
  if (done < samples) bus.advance(samples - done);
}

bool CmsSequencer::runTick(ChipBus& bus) {
  if (state_.passStarting) {
    resetChips(bus);
    state_.passStarting = false;
  }
  const uint8_t* stream = state_.song->stream.data();
  // Nothing here checks bounds: the stream's last command must be the end mark.
  for (;;) {
    const uint8_t op = stream[state_.at];
    if (op < kOpShortWait) {
      const auto chip = static_cast<uint8_t>(op >= kOpChip1Base ? 1 : 0);
      write(bus, chip, static_cast<uint8_t>(op & (kCmsRegisters - 1)), stream[state_.at + 1]);
      state_.at += 2;
    } else if (op == kOpEnd) {
      // With passesLeft 3 the end mark is met three times: 3 to 2, 2 to 1, then the song ends.
      if (state_.forever || state_.passesLeft > 1) {
        if (!state_.forever) --state_.passesLeft;
        state_.at = 0;
        state_.passStarting = true;  // the next pass starts at this same tick
        return true;
      }
      state_.playing = false;
      state_.ended = state_.taken;
      if (!heardEnds_) ended_.store(state_.taken, std::memory_order_release);
      silence(bus);
      return false;
    } else {
      const uint32_t ticks = waitTicks(stream + state_.at);
      state_.at += op == kOpLongWait ? 3 : 1;
      // A long wait of 0 ticks falls through to the next command at the same tick.
      if (ticks != 0) {
        state_.tick += ticks;
        return true;
      }
    }
  }
}

void CmsSequencer::write(ChipBus& bus, uint8_t chip, uint8_t reg, uint8_t value) {
  state_.shadow[chip][reg] = value;
  bus.write(chip, reg, value);
}

void CmsSequencer::resetChips(ChipBus& bus) {
  for (uint8_t chip = 0; chip < kCmsChips; ++chip)
    for (uint8_t reg = 0; reg < kCmsRegisters; ++reg) write(bus, chip, reg, 0);
  for (uint8_t chip = 0; chip < kCmsChips; ++chip) write(bus, chip, kCmsControlRegister, kCmsSoundEnable);
  state_.silenced = false;
}

void CmsSequencer::silence(ChipBus& bus) {
  // Goes past write() so that the shadow keeps the song's own control value for unsilence().
  for (uint8_t chip = 0; chip < kCmsChips; ++chip) bus.write(chip, kCmsControlRegister, 0);
  state_.silenced = true;
}

void CmsSequencer::unsilence(ChipBus& bus) {
  for (uint8_t chip = 0; chip < kCmsChips; ++chip)
    bus.write(chip, kCmsControlRegister, state_.shadow[chip][kCmsControlRegister]);
  state_.silenced = false;
}

}  // namespace platform
