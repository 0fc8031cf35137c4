/*
 * Turns requests into timed register writes. render() first takes up the latest request, then
 * alternates between advancing the bus to the sample of the next tick and letting runTick() carry
 * out the commands due there. Song writes go through write(), which keeps a shadow copy, so that a
 * pause can mute the chips and a resume can bring their control registers back.
 */
#include "platform/cms/sequencer.h"

#include <stdexcept>
#include <utility>

namespace platform {

CmsSequencer::CmsSequencer(uint32_t sampleRate) : rate_(sampleRate) {
  if (sampleRate == 0) throw std::invalid_argument("CMS sample rate must not be 0");
}

// Requests.

void CmsSequencer::publish() {
  // Play number 3, paused, gives 3 << 2 | 1 | 2 = 15. The release order makes a song handed over
  // before this visible to the renderer that reads the word.
  request_.store(number_ << kNumberShift | (active_ ? kActive : 0) | (pausedRequest_ ? kPaused : 0),
                 std::memory_order_release);
}

void CmsSequencer::play(Song song, uint8_t repeats) {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  // Counted even when the song is refused: the word then lacks kActive, and the renderer treats it
  // as a stop.
  ++number_;
  pausedRequest_ = false;
  active_ = !song.stream.empty() && song.stream.back() == kOpEnd && song.tickRate != 0;
  if (active_) {
    // The old song in this slot goes here, on the requesting thread.
    slots_[back_] = Handed{std::move(song), repeats, number_};
    // Each side owns one slot and trades it for the middle one, so neither touches a slot the
    // other is using. The mask takes kFresh off the slot number.
    back_ = middle_.exchange(static_cast<uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & 3;
  }  // else not a checked song: nothing plays
  publish();
}

void CmsSequencer::pause() {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  if (!active_ || ended_.load(std::memory_order_acquire) >= number_) return;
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
  return active_ && ended_.load(std::memory_order_acquire) < number_;
}

bool CmsSequencer::audible() const {
  const std::lock_guard<std::mutex> lock(requestMutex_);
  return active_ && !pausedRequest_ && ended_.load(std::memory_order_acquire) < number_;
}

// Rendering.

void CmsSequencer::takeRequests() {
  const uint64_t word = request_.load(std::memory_order_acquire);
  const uint64_t number = word >> kNumberShift;
  // taken_ can be ahead of the word: if word 5 is read when song 6 is already in the middle, song
  // 6 starts, and word 6 later starts nothing again.
  if (number > taken_) {
    if (word & kActive) {
      // Its song was handed over before the word was written: it is in the
      // middle slot now, or an even newer one is.
      if (middle_.load(std::memory_order_acquire) & kFresh)
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
      const Handed& handed = slots_[front_];
      if (handed.number > taken_) start(handed);
    } else {
      playing_ = false;
      taken_ = number;
    }
  }
  // A newer song than the word knows of starts unpaused.
  paused_ = playing_ && taken_ == number && (word & kPaused) != 0;
}

void CmsSequencer::start(const Handed& handed) {
  // Points into the front slot, which stays untouched by play() until takeRequests() trades it
  // away.
  song_ = &handed.song;
  taken_ = handed.number;
  playing_ = true;
  // A stream with no waits ends where it starts; repeating it could never end.
  forever_ = handed.repeats == 0 && song_->passTicks > 0;
  repeats_ = handed.repeats;
  passesLeft_ = song_->passTicks > 0 ? handed.repeats : 1;
  passStarting_ = true;
  at_ = 0;
  tick_ = 0;
  songSample_ = 0;
}

CmsPosition CmsSequencer::position() const {
  CmsPosition p;
  p.playing = playing_;
  p.paused = paused_;
  if (!playing_) return p;
  p.tickRate = song_->tickRate;
  p.passTicks = song_->passTicks;
  p.repeats = repeats_;
  // The last tick whose sample has been played: the largest t with
  // floor(t * rate / tickRate) <= songSample_.
  const uint64_t q = song_->tickRate;
  // t * rate / q must be below s, so t is s * q / rate rounded up, less 1. At rate 44100 and 100
  // ticks a second, songSample_ 440 gives tick 0 and 441 gives tick 1.
  const uint64_t s = songSample_ + 1;
  p.ticks = s / rate_ * q + ((s % rate_) * q + rate_ - 1) / rate_ - 1;
  return p;
}

uint64_t CmsSequencer::sampleOfTick(uint64_t tick) const {
  // Whole seconds are split off to keep the products small without changing the result: tick 1001
  // at 1000 a second and 44100 Hz is 44100 + 44 = 44144.
  const uint64_t rate = song_->tickRate;
  return tick / rate * rate_ + tick % rate * rate_ / rate;
}

void CmsSequencer::render(uint32_t samples, ChipBus& bus) {
  takeRequests();
  const bool audible = playing_ && !paused_;
  if (!audible && !silenced_) silence(bus);
  // When a pass is about to start, its reset enables the sound instead; restoring here would bring
  // back the previous song's control values.
  if (audible && silenced_ && !passStarting_) unsilence(bus);

  uint32_t done = 0;  // samples the bus has moved on in this span
  if (audible) {
    const uint64_t end = songSample_ + samples;
    while (playing_) {
      const uint64_t at = sampleOfTick(tick_);
      // A tick falling exactly on the end still runs, which is how a span of 0 samples carries out
      // tick 0 of a new play.
      if (at > end) break;
      const auto offset = static_cast<uint32_t>(at - songSample_);
      if (offset > done) {
        bus.advance(offset - done);
        done = offset;
      }
      if (!runTick(bus)) break;
    }
    songSample_ = end;
  }
  if (done < samples) bus.advance(samples - done);
}

bool CmsSequencer::runTick(ChipBus& bus) {
  if (passStarting_) {
    resetChips(bus);
    passStarting_ = false;
  }
  const uint8_t* stream = song_->stream.data();
  for (;;) {
    const uint8_t op = stream[at_];
    if (op < kOpShortWait) {
      const auto chip = static_cast<uint8_t>(op >= kOpChip1Base ? 1 : 0);
      write(bus, chip, static_cast<uint8_t>(op & (kCmsRegisters - 1)), stream[at_ + 1]);
      at_ += 2;
    } else if (op == kOpEnd) {
      // Three repeats count 3, 2, 1 and end on the last. tick_ is not reset, so timing runs on
      // across passes.
      if (forever_ || passesLeft_ > 1) {
        if (!forever_) --passesLeft_;
        at_ = 0;
        passStarting_ = true;  // the next pass starts at this same tick
        return true;
      }
      playing_ = false;
      ended_.store(taken_, std::memory_order_release);
      silence(bus);
      return false;
    } else {
      const uint32_t ticks = waitTicks(stream + at_);
      at_ += op == kOpLongWait ? 3 : 1;
      // A long wait of 0 ticks goes straight on to the next command.
      if (ticks != 0) {
        tick_ += ticks;
        return true;
      }
    }
  }
}

void CmsSequencer::write(ChipBus& bus, uint8_t chip, uint8_t reg, uint8_t value) {
  shadow_[chip][reg] = value;
  bus.write(chip, reg, value);
}

void CmsSequencer::resetChips(ChipBus& bus) {
  for (uint8_t chip = 0; chip < kCmsChips; ++chip)
    for (uint8_t reg = 0; reg < kCmsRegisters; ++reg) write(bus, chip, reg, 0);
  for (uint8_t chip = 0; chip < kCmsChips; ++chip) write(bus, chip, kCmsControlRegister, kCmsSoundEnable);
  silenced_ = false;
}

void CmsSequencer::silence(ChipBus& bus) {
  // Goes past write() so that the shadow keeps the song's own control value for unsilence().
  for (uint8_t chip = 0; chip < kCmsChips; ++chip) bus.write(chip, kCmsControlRegister, 0);
  silenced_ = true;
}

void CmsSequencer::unsilence(ChipBus& bus) {
  for (uint8_t chip = 0; chip < kCmsChips; ++chip)
    bus.write(chip, kCmsControlRegister, shadow_[chip][kCmsControlRegister]);
  silenced_ = false;
}

}  // namespace platform
