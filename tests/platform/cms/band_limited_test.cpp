// The band-limited buffer put back to rest: the card does this each time
// both chips fall silent, so it must give exactly what a new buffer gives,
// at every rate and for both syntheses.
#include "platform/cms/band_limited.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::BandLimitedBuffer;
using platform::CmsEdge;
using platform::EdgePlacement;
using platform::Synthesis;

// A few steps of both sides spread over a block, then `frames` samples.
std::vector<float> Play(BandLimitedBuffer& buffer, uint32_t frames) {
  const CmsEdge edges[] = {{10, 3.0f, -1.0f}, {997, -2.5f, 2.0f}, {2500, 1.0f, 0.5f}, {4011, -1.5f, -1.5f}};
  buffer.add(edges, 4, EdgePlacement{0, 48000.0 / 7159090, 0.25});
  std::vector<float> out(2 * frames);
  buffer.read(frames, out.data(), 1.0f);
  return out;
}

TEST(BandLimitedBuffer, AtRestItPlaysExactlyAsANewBufferDoes) {
  for (const uint32_t rate : {8000u, 44100u, 48000u, 192000u})
    for (const Synthesis synthesis : {Synthesis::BandLimited, Synthesis::PointSampled}) {
      SCOPED_TRACE(rate);
      BandLimitedBuffer used(rate, synthesis);
      Play(used, 1000);  // steps still pending and the integrator off 0
      ASSERT_FALSE(used.settled());
      used.rest();
      EXPECT_TRUE(used.settled());
      BandLimitedBuffer fresh(rate, synthesis);
      EXPECT_EQ(Play(used, 4096), Play(fresh, 4096));
    }
}

}  // namespace
