/*
 * Builds song files in memory and runs checkSong over them, pairing refused files with close
 * variants that pass, then compares the song it returns with the bytes given. The short cases test
 * the header fields and the opcodes; FullBuffer makes the ones that turn on where the buffer ends.
 * A byte counts as an opcode only where one is due, so the same value can be refused in one case
 * and pass as an operand in another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/cms/fixture.h"
#include "platform/cms/song.h"

namespace {

using cms_test::SongBytes;
using platform::checkSong;
using platform::kSongBufferBytes;
using platform::SongFault;

// A whole song buffer of one-tick waits with `tail` written at its very end
// (the last byte of `tail` at `last`).
std::vector<uint8_t> FullBuffer(std::vector<uint8_t> tail, size_t last = kSongBufferBytes - 1) {
  std::vector<uint8_t> buffer = SongBytes(100, {});
  // Two bytes more than the buffer leave room for a tail beyond its limit. The filler 40h is a
  // whole opcode, so parsing reaches the tail in step wherever it starts.
  buffer.resize(kSongBufferBytes + 2, 0x40);
  std::copy(tail.begin(), tail.end(), buffer.begin() + static_cast<std::ptrdiff_t>(last + 1 - tail.size()));
  return buffer;
}

TEST(CmsSong, EachRefusalAndItsAcceptedNeighbour) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    SongFault fault;
  };
  // The operand row splits into 00 FF, 3F 81, 80 FE FF and the end mark FF.
  const Case cases[] = {
      {"version 0", SongBytes(100, {0xFF}, 0), SongFault::Version},
      {"version 2", SongBytes(100, {0xFF}, 2), SongFault::Version},
      {"tick rate 0", SongBytes(0, {0xFF}), SongFault::TickRate},
      {"tick rate 1001", SongBytes(1001, {0xFF}), SongFault::TickRate},
      {"tick rate 1000", SongBytes(1000, {0x40, 0xFF}), SongFault::None},
      {"tick rate 1", SongBytes(1, {0x40, 0xFF}), SongFault::None},
      {"opcode 81h", SongBytes(100, {0x00, 0x01, 0x81, 0xFF}), SongFault::InvalidOpcode},
      {"opcode FEh", SongBytes(100, {0x40, 0xFE, 0xFF}), SongFault::InvalidOpcode},
      {"operands are no opcodes", SongBytes(100, {0x00, 0xFF, 0x3F, 0x81, 0x80, 0xFE, 0xFF, 0xFF}), SongFault::None},
      {"nothing is read after the end mark", SongBytes(100, {0x40, 0xFF, 0x81}), SongFault::None},
      {"no waits at all", SongBytes(100, {0x00, 0x0F, 0x3C, 0x01, 0xFF}), SongFault::None},
      {"end mark in the last byte", FullBuffer({0xFF}), SongFault::None},
      {"end mark just past the buffer", FullBuffer({0xFF}, kSongBufferBytes), SongFault::NoEndMark},
      {"no end mark anywhere", FullBuffer({0x40}), SongFault::NoEndMark},
      {"register value cut off", FullBuffer({0x00, 0x05, 0x22}), SongFault::NoEndMark},
      {"long wait cut off after lo", FullBuffer({0x00, 0x05, 0x80, 0x10}), SongFault::NoEndMark},
      {"long wait cut off before lo", FullBuffer({0x00, 0x05, 0x80}), SongFault::NoEndMark},
      {"a long wait that ends the buffer still needs an end mark", FullBuffer({0x80, 0x01, 0x00}),
       SongFault::NoEndMark},
  };
  for (const Case& c : cases) EXPECT_EQ(checkSong(c.bytes).fault, c.fault) << c.what;
}

TEST(CmsSong, TheCopyHoldsTheStreamUpToTheEndMarkAndItsLength) {
  const auto bytes = SongBytes(50, {0x00, 0x0F, 0x45, 0x21, 0x80, 0x80, 0x34, 0x12, 0x7F, 0xFF, 0x12, 0x34});
  const auto check = checkSong(bytes);
  ASSERT_EQ(check.fault, SongFault::None);
  EXPECT_EQ(check.song.tickRate, 50);
  EXPECT_EQ(check.song.stream, (std::vector<uint8_t>{0x00, 0x0F, 0x45, 0x21, 0x80, 0x80, 0x34, 0x12, 0x7F, 0xFF}));
  // 45h waits 6 ticks and 7Fh waits 64, the opcode less 3Fh; 80h takes its count low byte first,
  // 1234h. The earlier 80h is the value for register 21h and adds none.
  EXPECT_EQ(check.song.passTicks, 6u + 0x1234u + 64u);
}

}  // namespace
