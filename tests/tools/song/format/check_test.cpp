#include "song/format/check.h"

#include <gtest/gtest.h>

#include <string>

#include "program/player/player_fixture.h"

namespace {

std::string Header(uint8_t version = 1, uint16_t rate = 100) {
  std::string h(128, ' ');
  h.replace(0, 6,
            std::string{'C', 'M', static_cast<char>(version), 0, static_cast<char>(rate & 0xFF),
                        static_cast<char>(rate >> 8)});
  h.replace(6, 26, std::string(26, '\0'));
  h.replace(32, 5, "Title");
  return h;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

struct Case {
  const char* file;
  std::string bytes;
  bool valid;
  size_t offset;  // of the fault
};

// Waits of 0 ticks (80h 00 00) to reach a size.
std::string Filler(size_t bytes) {
  std::string s;
  while (s.size() + 3 <= bytes) s += std::string("\x80\x00\x00", 3);
  return s;
}

const std::string kPlays = std::string("\x1C\x01\x40", 3);  // sound on, wait a tick

std::vector<Case> Cases() {
  const std::string good = Header() + kPlays + "\xFF";  // 132 bytes
  std::string big = Header() + Filler(66000 - 128);
  return {
      {"GOOD.CMS", good, true, 0},
      {"EMPTY.CMS", "", false, 0},
      {"ONE.CMS", "C", false, 0},
      {"LOWER.CMS", "cm" + good.substr(2), false, 0},
      {"CM.CMS", "CM", false, 2},
      {"VERSION.CMS", Header(2) + kPlays + "\xFF", false, 2},
      {"RATE0.CMS", Header(1, 0) + kPlays + "\xFF", false, 4},
      {"RATE1001.CMS", Header(1, 1001) + kPlays + "\xFF", false, 4},
      {"OPCODE.CMS", Header() + kPlays + "\x81\xFF", false, 131},
      {"NOEND.CMS", Header() + kPlays + kPlays, false, 134},
      {"CUT.CMS", Header() + kPlays + "\x80\x05", false, 131},
      {"SHORT.CMS", Header().substr(0, 100), false, 100},
      // The player drops an odd last byte: the end mark with it, or a byte
      // after it that does not matter.
      {"ODDEND.CMS", Header() + kPlays + "\x40\xFF", false, 132},
      {"ODDPAD.CMS", good + std::string(1, '\0'), true, 0},
      // Past the 65,534 bytes the player loads.
      {"FAREND.CMS", big + "\xFF", false, big.size()},
      {"LONGTAIL.CMS", good + std::string(70000, 'x'), true, 0},
  };
}

TEST(SongCheck, FaultsAreFoundAtTheirOffsets) {
  for (const Case& c : Cases()) {
    const song::SongVerdict v = song::judgeSong(Bytes(c.bytes), c.bytes.size());
    EXPECT_EQ(v.valid, c.valid) << c.file << ": " << v.problem;
    if (!c.valid) {
      EXPECT_EQ(v.offset, c.offset) << c.file << ": " << v.problem;
    }
    EXPECT_EQ(v.problem.empty(), c.valid) << c.file;
  }
  const std::string odd = Header() + kPlays + "\xFF" + std::string(1, '\0');
  EXPECT_EQ(song::judgeSong(Bytes(odd), odd.size()).warnings.size(), 1u);
}

TEST(SongCheck, OnlyTheFileHeadIsNeededForAHugeFile) {
  // A file of a gigabyte: only the bytes the player can load are looked at.
  const std::string head = Header() + kPlays + "\xFF" + std::string(song::kCheckReadBytes - 132, 'x');
  const auto v = song::judgeSong(Bytes(head), 1ull << 30);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.warnings.size(), 1u);
  // DOS does not open a file of 4 GiB or more.
  EXPECT_EQ(song::judgeSong(Bytes(head), 1ull << 32).shown, ": Invalid Song File.");
}

// The verdict is what the real player shows with the real driver.
class SongCheckAgainstPlayer : public player_test::PlayerTest {};

TEST_F(SongCheckAgainstPlayer, TheVerdictIsWhatThePlayerShows) {
  const auto cases = Cases();
  for (const Case& c : cases) folder.write(c.file, c.bytes);
  Build(false);
  player().CreateArrays();
  ASSERT_TRUE(player().FindDriver());
  player().SetNormalColours();
  for (const Case& c : cases) {
    const std::string name = std::string(c.file) + std::string(13 - std::string(c.file).size(), ' ');
    const song::SongVerdict v = song::judgeSong(Bytes(c.bytes), c.bytes.size());
    const std::string shown = v.shown == ": Invalid Song File." ? name + v.shown : v.shown;
    player().PlaySongFile(name);
    EXPECT_EQ(h->rowText(2).substr(0, shown.size()), shown) << c.file;
    EXPECT_EQ(player().PlayStatus() != 0, v.valid) << c.file;
  }
}

}  // namespace
