#pragma once
// One of the card's two square-wave sound chips: six tone channels, two
// noise generators and two envelope generators behind 32 write-only
// registers. The chip runs on its own clock (7,159,090 Hz) and reports
// every change of its stereo output as an edge: the clock cycle at which
// it happens and how much each side moved. Whoever owns the chip turns the
// edges into samples (see band_limited.h).
//
// The chip's rules where descriptions of it leave a choice, as we follow
// them:
// - A tone's n and octave are double-buffered and load at the end of a
//   half cycle. Written n first, then the octave: both load at that end
//   together. Written octave first, then n: the octave loads at that end
//   and n one half cycle later.
// - A triangle is a rising and a falling ramp of 16 steps each, so its
//   peak (and, repeating, its floor) lasts two steps.
// - Shapes 0 (zero) and 1 (constant 15) still count through a hidden ramp
//   of 16 steps: a shape written while they play waits for its end like
//   any other.
// - Shape, right inversion and clock source wait for the end of the
//   running ramp (or of a triangle's second ramp); until then the old
//   clock drives the envelope. An envelope switched from the external
//   clock to the internal one mid-ramp thus keeps stepping on address
//   writes until that ramp ends, and the other way round on half cycles.
//   Enable and resolution act at once.
// - The noise generators shift all the time, heard or not: one that no
//   channel listens to is not run shift by shift but jumps on by the
//   shifts it missed when it is heard again, so its sequence stays the
//   same bit for bit. A new rate on the chip's own clock (rates 0-2) keeps
//   the shift already due and goes on at the new rate; coming from rate 3
//   it starts a whole period after the write.
// - The card's output is AC-coupled: a first-order high-pass at 5 Hz
//   (band_limited.h) removes the constant part, as its output capacitor
//   would.
#include <array>
#include <cstdint>

namespace platform {

inline constexpr uint32_t kCmsClockHz = 7'159'090;
inline constexpr uint8_t kCmsChannels = 6;
inline constexpr uint64_t kCmsNever = UINT64_MAX;

// The noise shift register: 18 bits, the new bit is bit 17 XOR bit 10,
// shifted in at the bottom, seeded with all ones. `out` is the newest bit,
// always bit 0.
struct CmsNoise {
  static constexpr uint32_t kMask = (1u << 18) - 1;
  static constexpr uint32_t kPeriod = kMask;  // shifts until the register repeats
  static constexpr uint32_t kBatch = 11;      // new bits depend on bits 11 and more back
  uint32_t bits = kMask;
  bool out = true;
  bool shift() { return shift(1) != 0; }
  // `count` (1..kBatch) shifts at once; the new bits, the first in the
  // highest place. `out` becomes the last.
  uint32_t shift(uint32_t count) {
    const uint32_t all = ((bits >> 7) ^ bits) & ((1u << kBatch) - 1);
    const uint32_t fresh = all >> (kBatch - count);
    bits = ((bits << count) | fresh) & kMask;
    out = (fresh & 1) != 0;
    return fresh;
  }
  // Any number of shifts in one step, as if made one by one.
  void advance(uint64_t count);
};

// An envelope generator as register 18h/19h sets it. Levels are 0..15 on
// the left; the right side may be inverted.
class CmsEnvelope {
 public:
  static constexpr uint8_t kInvertRight = 0x01;
  static constexpr uint8_t kThreeBit = 0x10;
  static constexpr uint8_t kExternalClock = 0x20;
  static constexpr uint8_t kEnable = 0x80;

  // A data write. Enable and resolution act at once; shape, inversion and
  // clock source wait for the end of the running ramp (or triangle) unless
  // the envelope is off, being switched on or off, or has ended.
  void write(uint8_t value);
  // One clock: one position on, two in three-bit resolution.
  void step();
  // Up to `clocks` clocks on the internal clock, stopping early if the
  // envelope turns to the external one; the levels after each go to
  // `left` and `right`. Returns the clocks taken.
  uint32_t run(uint32_t clocks, uint8_t* left, uint8_t* right);

  bool enabled() const { return enabled_; }
  bool external() const { return external_; }
  uint8_t left() const;
  uint8_t right() const;

 private:
  void load(uint8_t shape, bool invert, bool external);

  bool enabled_ = false;
  bool threeBit_ = false;
  bool invert_ = false;
  bool external_ = false;
  uint8_t shape_ = 0;
  bool pending_ = false;
  uint8_t pendingShape_ = 0;
  bool pendingInvert_ = false;
  bool pendingExternal_ = false;
  uint8_t pos_ = 0;       // 0..15 within the ramp
  bool falling_ = false;  // the second ramp of a triangle
  bool ended_ = false;    // a one-shot shape has run out
};

struct CmsEdge {
  uint64_t clock;  // chip clock cycle
  float left;      // change of the chip's output, in amplitude steps
  float right;
};

class CmsChip {
 public:
  static constexpr uint32_t kMaxEdges = 1024;
  static constexpr uint32_t kStretchRoom = 9;  // edges a stretch needs room for at least (an instant has at most 4)
  // The channel each envelope shapes (envelope 0, 1).
  static constexpr uint8_t kEnvelopeChannel[2] = {2, 5};

  CmsChip();

  // Runs the clock up to (not including) `until`, collecting edges (not
  // in time order). Stops early with false when the edge list is full:
  // take the edges and call again with the same `until`. A clock behind
  // the chip's time does nothing.
  bool run(uint64_t until);
  // A register write (address, then data) at the chip's current time.
  // Needs room for one edge.
  void write(uint8_t reg, uint8_t value);

  uint64_t now() const { return now_; }
  const CmsEdge* edges() const { return edges_.data(); }
  uint32_t edgeCount() const { return edgeCount_; }
  void clearEdges() { edgeCount_ = 0; }

  // What a channel puts out now, in amplitude steps (0..15 a side).
  float channelLeft(uint8_t c) const { return levelL_[c]; }
  float channelRight(uint8_t c) const { return levelR_[c]; }
  bool toneHigh(uint8_t c) const { return tones_[c].high; }
  const CmsEnvelope& envelope(uint8_t i) const { return envelopes_[i]; }
  // The noise register now (one nobody listens to brought up to date).
  CmsNoise noise(uint8_t i) const;

 private:
  struct Tone {
    uint32_t half = 0;  // clock cycles of the running half cycle
    uint8_t n = 0;
    uint8_t octave = 0;
    uint8_t nextN = 0;
    uint8_t nextOctave = 0;
    uint8_t nDelay = 0;  // half-cycle ends until nextN loads; 0: nothing waits
    bool octaveWaits = false;
    bool high = false;
    // At the end of a half cycle, besides turning over: values that wait load.
    void loadWaiting();
  };
  struct Stretch;

  // The register groups, one handler each.
  void writeAmplitude(uint8_t c, uint8_t value);
  void writeToneNumber(uint8_t c, uint8_t value);
  void writeOctaves(uint8_t pair, uint8_t value);
  void writeEnables(uint8_t& enables, uint8_t value);
  void writeNoiseRates(uint8_t value);
  void writeEnvelope(uint8_t g, uint8_t value);
  void writeControl(uint8_t value);
  void clockExternalEnvelope(uint8_t g);

  // The two halves of the chip (channels 0-2 with noise and envelope 0,
  // channels 3-5 with the others) never touch each other.
  bool runGroup(uint8_t g, uint64_t until);
  // Every event of half `g` before `until`, or before an earlier time
  // where the stretch must stop (the edge list would overflow, a tone
  // loads a second value): returns the time reached.
  uint64_t renderStretch(uint8_t g, uint64_t until);
  void emitStretch(const Stretch& s);
  void finishStretch(const Stretch& s);

  bool heard(uint8_t g) const { return soundOn_ && ((noiseEnable_ >> (3 * g)) & 7) != 0; }
  // A generator on its own clock that nobody heard is brought up to `t`.
  void catchUpNoise(uint8_t g, uint64_t t);
  void rescale(uint8_t c);  // amplitude or envelope moved
  void relevel(uint8_t c);  // the channel's gate or scale moved
  void scaleOf(uint8_t c, float& left, float& right) const;
  unsigned gateIndex(uint8_t c) const;
  void emit(uint64_t t);
  uint32_t halfPeriod(const Tone& tone) const;

  uint64_t now_ = 0;
  std::array<uint64_t, kCmsChannels> next_{};  // next half-cycle end of each tone counter
  std::array<Tone, kCmsChannels> tones_{};
  std::array<CmsNoise, 2> noise_{};
  std::array<uint8_t, 2> noiseRate_{};
  // Next shift of a generator on its own clock (rates 0-2), also while
  // nobody hears it and its shifts wait.
  std::array<uint64_t, 2> noiseDue_{};
  std::array<CmsEnvelope, 2> envelopes_{};
  std::array<uint8_t, kCmsChannels> amplitude_{};
  uint8_t toneEnable_ = 0;
  uint8_t noiseEnable_ = 0;
  bool soundOn_ = false;
  bool sync_ = false;
  std::array<float, kCmsChannels> scaleL_{};  // the channel's level when its gate is fully open
  std::array<float, kCmsChannels> scaleR_{};
  std::array<float, kCmsChannels> levelL_{};
  std::array<float, kCmsChannels> levelR_{};
  float pendingL_ = 0;  // output moved at the current write, not yet emitted
  float pendingR_ = 0;
  std::array<CmsEdge, kMaxEdges> edges_{};
  uint32_t edgeCount_ = 0;
};

}  // namespace platform
