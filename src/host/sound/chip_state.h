#pragma once
// What the chips play, handed from the side that renders them to the
// screen's side without a lock. The renderer publishes the state after
// every buffer it makes, stamped with the time that buffer's end will be
// heard; the screen takes the newest state heard by now, so what it shows
// keeps step with the sound. States wait in a ring of seqlocked slots
// (enough for a deep buffer rendered ahead in blocks): the renderer never
// waits, a reader that meets a slot being written skips it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/cms/card.h"
#include "platform/cms/chip_bus.h"
#include "platform/cms/chip_view.h"
#include "platform/cms/sequencer.h"

namespace host {

struct ChipState {
  uint64_t heardAt = 0;  // steady-clock microseconds; 0: nothing published yet
  platform::CmsPosition position;
  std::array<platform::CmsChipView, platform::kCmsChips> chips{};
};

class ChipStatePublisher {
 public:
  static constexpr size_t kSlots = 160;

  // On the rendering side (one thread at a time): the state after the
  // samples just rendered, heard `aheadMicros` from now.
  void publish(const platform::CmsCard& card, const platform::CmsSequencer& sequencer, uint64_t aheadMicros);
  void publish(const ChipState& state);
  // On the rendering side: the states to be heard after `micros` will not
  // be (what they showed was thrown away unheard).
  void retract(uint64_t micros);

  // Brings `state` up to the newest state heard by now, if that is newer
  // than it (so a reader never goes back, even one the renderer laps);
  // false when there is none.
  bool refresh(ChipState& state) const { return refreshAt(nowMicros(), state); }
  bool refreshAt(uint64_t nowMicros, ChipState& state) const;

  static uint64_t nowMicros();

 private:
  static constexpr size_t kWords = (sizeof(ChipState) + 7) / 8;
  struct Slot {
    std::atomic<uint32_t> version{0};  // odd while being written; 0: never written
    std::array<std::atomic<uint64_t>, kWords> words{};
    void write(const ChipState& state);
    bool read(ChipState& out) const;
  };

  std::array<Slot, kSlots> slots_{};
  std::atomic<uint64_t> next_{0};
};

// The chips for what is shown when nothing renders them for sound (no
// device, no recording), on the machine's pump. Of their running only the
// envelopes' levels are seen, so they run while an envelope of a sounding
// chip is on and rest otherwise: what is shown never depends on the time
// skipped, and a silent player costs nothing.
class ShownChips final : public platform::ChipBus {
 public:
  // Point sampled: no one hears them, and that costs a fraction.
  explicit ShownChips(uint32_t sampleRate) : card_(sampleRate, platform::Synthesis::PointSampled) {}
  void advance(uint32_t samples) override;
  void write(uint8_t chip, uint8_t reg, uint8_t value) override { card_.write(chip, reg, value); }
  const platform::CmsCard& card() const { return card_; }

 private:
  platform::CmsCard card_;
};

}  // namespace host
