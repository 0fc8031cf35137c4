#pragma once
// The driver's way to the two sound chips. The sequencer moves the chips on
// by whole output samples and writes registers between those steps, so a
// write lands exactly at the sample of its song tick. A bus that makes sound
// renders the samples of each advance into its output block: an audio
// callback points its bus at the block and calls CmsSequencer::render.
#include <cstdint>
#include <vector>

namespace platform {

inline constexpr uint8_t kCmsChips = 2;
inline constexpr uint8_t kCmsRegisters = 32;  // 00h..1Fh of each chip
inline constexpr uint8_t kCmsControlRegister = 0x1C;
inline constexpr uint8_t kCmsSoundEnable = 0x01;

class ChipBus {
 public:
  virtual ~ChipBus() = default;
  // The chips run on for `samples` output samples.
  virtual void advance(uint32_t samples) = 0;
  // A register write at the current sample (chip 0 or 1, register 00h..1Fh).
  virtual void write(uint8_t chip, uint8_t reg, uint8_t value) = 0;
};

// No chips at all: silent play with correct timing.
class NullChipBus final : public ChipBus {
 public:
  void advance(uint32_t) override {}
  void write(uint8_t, uint8_t, uint8_t) override {}
};

struct ChipWrite {
  uint64_t sample;  // output samples since the bus was made
  uint8_t chip;
  uint8_t reg;
  uint8_t value;
  bool operator==(const ChipWrite&) const = default;
};

// Keeps every write with its sample time (for tests; it allocates).
class RecordingChipBus final : public ChipBus {
 public:
  void advance(uint32_t samples) override { now_ += samples; }
  void write(uint8_t chip, uint8_t reg, uint8_t value) override { writes.push_back({now_, chip, reg, value}); }
  uint64_t now() const { return now_; }

  std::vector<ChipWrite> writes;

 private:
  uint64_t now_ = 0;
};

}  // namespace platform
