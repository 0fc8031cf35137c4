#include "platform/cms/chip.h"

namespace platform {

namespace {

// The register's step is linear over two-element bits: column j of a
// matrix is where a register holding only bit j goes. Row k of the table
// is the step taken 2^k times.
constexpr uint32_t kBits = 18;
using Matrix = std::array<uint32_t, kBits>;

constexpr uint32_t apply(const Matrix& m, uint32_t v) {
  uint32_t out = 0;
  for (uint32_t j = 0; j < kBits; ++j)
    if ((v >> j) & 1) out ^= m[j];
  return out;
}

constexpr std::array<Matrix, kBits> makePowers() {
  std::array<Matrix, kBits> powers{};
  for (uint32_t j = 0; j < kBits; ++j) {
    const uint32_t v = 1u << j;
    powers[0][j] = ((v << 1) | (((v >> 17) ^ (v >> 10)) & 1)) & CmsNoise::kMask;
  }
  for (uint32_t k = 1; k < kBits; ++k)
    for (uint32_t j = 0; j < kBits; ++j) powers[k][j] = apply(powers[k - 1], powers[k - 1][j]);
  return powers;
}

constexpr std::array<Matrix, kBits> kPowers = makePowers();

}  // namespace

void CmsNoise::advance(uint64_t count) {
  auto left = static_cast<uint32_t>(count % kPeriod);
  for (uint32_t k = 0; left != 0; ++k, left >>= 1)
    if (left & 1) bits = apply(kPowers[k], bits);
  out = (bits & 1) != 0;
}

}  // namespace platform
