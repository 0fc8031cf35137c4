/*
 * Carries chip states from a rendering thread to a reader through a ring of slots, without locks.
 * Each state is stamped with the time it will be heard, and the reader picks by stamp, so states
 * may be published ahead of time. A slot's version number lets a reader notice a copy that was
 * overwritten midway and drop it. The last function keeps a card moving for display alone.
 */
#include "host/sound/chip_state.h"

#include <chrono>
#include <cstring>
#include <type_traits>

namespace host {

static_assert(std::is_trivially_copyable_v<ChipState>, "a state is copied word by word");

uint64_t ChipStatePublisher::nowMicros() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void ChipStatePublisher::publish(const platform::CmsCard& card, const platform::CmsSequencer& sequencer,
                                 uint64_t aheadMicros) {
  ChipState state;
  state.heardAt = nowMicros() + aheadMicros;
  state.position = sequencer.position();
  for (uint8_t i = 0; i < platform::kCmsChips; ++i) state.chips[i] = card.view(i);
  publish(state);
}

void ChipStatePublisher::publish(const ChipState& state) {
  const uint64_t n = next_.load(std::memory_order_relaxed);
  // The ring wraps: with 160 slots, state 160 overwrites state 0.
  slots_[n % kSlots].write(state);
  next_.store(n + 1, std::memory_order_release);
}

void ChipStatePublisher::retract(uint64_t micros) {
  ChipState state;
  for (Slot& slot : slots_) {
    if (!slot.read(state) || state.heardAt <= micros) continue;
    // The largest stamp lies beyond any `now`, so refreshAt passes the slot over until it is
    // reused.
    state.heardAt = UINT64_MAX;  // never heard
    slot.write(state);
  }
}

bool ChipStatePublisher::refreshAt(uint64_t now, ChipState& state) const {
  // The stamps, not the order of the slots, say which state is the newest.
  bool found = false;
  ChipState candidate;
  for (const Slot& slot : slots_) {
    // With `state` at 100 and `now` at 250, slots stamped 200, 300 and 240 give 200, then 240; 300
    // is still to come.
    if (!slot.read(candidate) || candidate.heardAt > now || candidate.heardAt <= state.heardAt) continue;
    state = candidate;
    found = true;
  }
  return found;
}

void ChipStatePublisher::Slot::write(const ChipState& state) {
  // Zeroed first, because the last word may reach past the end of the state.
  std::array<uint64_t, kWords> buffer{};
  std::memcpy(buffer.data(), &state, sizeof state);
  const uint32_t v = version.load(std::memory_order_relaxed);
  version.store(v + 1, std::memory_order_relaxed);
  // Keeps the odd version ahead of the words: a reader that picks up a new word then finds the
  // version changed.
  std::atomic_thread_fence(std::memory_order_release);
  for (size_t i = 0; i < kWords; ++i) words[i].store(buffer[i], std::memory_order_relaxed);
  version.store(v + 2, std::memory_order_release);
}

bool ChipStatePublisher::Slot::read(ChipState& out) const {
  const uint32_t v = version.load(std::memory_order_acquire);
  if (v == 0 || (v & 1) != 0) return false;
  std::array<uint64_t, kWords> buffer{};
  for (size_t i = 0; i < kWords; ++i) buffer[i] = words[i].load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  // A changed version means the words may mix two states; `out` has not been touched yet.
  if (version.load(std::memory_order_relaxed) != v) return false;
  std::memcpy(static_cast<void*>(&out), buffer.data(), sizeof out);
  return true;
}

void ShownChips::advance(uint32_t samples) {
  for (uint8_t i = 0; i < platform::kCmsChips; ++i) {
    const platform::CmsChipView v = card_.view(i);
    if (v.soundOn() && (v.envelopeOn(0) || v.envelopeOn(1))) {
      card_.advance(samples);
      // One call moves the whole card, so a second sounding chip must not advance it again.
      return;
    }
  }
}

}  // namespace host
