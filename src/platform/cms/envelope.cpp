/*
 * Turns a position clocked from 0 to 15 into a level for each side. write() decodes a register
 * value; step() moves the position and, when a phase ends, takes up a waiting setting or ends a
 * one-shot shape. left() and right() derive the levels from that state without changing it.
 */
#include "platform/cms/chip.h"

namespace platform {

namespace {

bool oneShot(uint8_t shape) { return shape == 2 || shape == 4 || shape == 6; }
bool triangle(uint8_t shape) { return shape == 4 || shape == 5; }

constexpr uint8_t kShapeZero = 0;
constexpr uint8_t kShapeConstant = 1;

}  // namespace

void CmsEnvelope::write(uint8_t value) {
  const bool enable = (value & kEnable) != 0;
  const auto shape = static_cast<uint8_t>((value >> 1) & 7);
  const bool invert = (value & kInvertRight) != 0;
  const bool external = (value & kExternalClock) != 0;
  // A running envelope keeps its shape until the phase ends: the new one waits, and a later write
  // replaces it. The three-bit flag counts straight away.
  const bool actsAtOnce = !enabled_ || !enable || ended_;
  enabled_ = enable;
  threeBit_ = (value & kThreeBit) != 0;
  if (actsAtOnce) {
    load(shape, invert, external);
  } else {
    pending_ = true;
    pendingShape_ = shape;
    pendingInvert_ = invert;
    pendingExternal_ = external;
  }
}

void CmsEnvelope::load(uint8_t shape, bool invert, bool external) {
  shape_ = shape;
  invert_ = invert;
  external_ = external;
  pending_ = false;
  pos_ = 0;
  falling_ = false;
  ended_ = false;
}

void CmsEnvelope::step() {
  if (!enabled_ || ended_) return;
  pos_ = static_cast<uint8_t>(pos_ + (threeBit_ ? 2 : 1));
  if (pos_ < 16) return;
  pos_ = 0;
  if (triangle(shape_) && !falling_) {
    falling_ = true;  // half way through the triangle: no phase boundary yet
    return;
  }
  falling_ = false;
  if (pending_) {
    load(pendingShape_, pendingInvert_, pendingExternal_);
  } else if (oneShot(shape_)) {
    ended_ = true;
  }
}

uint32_t CmsEnvelope::run(uint32_t clocks, uint8_t* left, uint8_t* right) {
  uint32_t k = 0;
  // A waiting setting loaded by step() can switch to the external clock, so this is tested each
  // time. The result is the number of entries filled.
  for (; k < clocks && enabled_ && !external_; ++k) {
    step();
    left[k] = this->left();
    right[k] = this->right();
  }
  return k;
}

uint8_t CmsEnvelope::left() const {
  uint8_t level = 0;
  if (shape_ == kShapeConstant) {
    level = 15;
  } else if (shape_ == kShapeZero || ended_) {
    level = 0;
  } else if (shape_ <= 3) {
    level = static_cast<uint8_t>(15 - pos_);
  } else if (triangle(shape_)) {
    level = falling_ ? static_cast<uint8_t>(15 - pos_) : pos_;
  } else {
    level = pos_;
  }
  return threeBit_ ? static_cast<uint8_t>(level & 0x0E) : level;
}

uint8_t CmsEnvelope::right() const {
  const uint8_t l = left();
  if (!invert_) return l;
  // Mirrored within the range: a left level of 6 gives 8 in three-bit mode, 9 otherwise.
  return static_cast<uint8_t>((threeBit_ ? 14 : 15) - l);
}

}  // namespace platform
