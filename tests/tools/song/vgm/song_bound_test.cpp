// The bound on the song a log makes, told from its header: never below
// what the import makes of it as one song, a fit only when the import
// makes one song, and no bound where the header cannot give one.
#include "song/vgm/song_bound.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "song/format/song_file.h"
#include "song/vgm/file.h"
#include "song/vgm/import.h"
#include "tools/song/vgm/vgm_log.h"

namespace {

using vgm_test::Log;

// A tune of `notes` notes: tone, octave and amplitude of one channel,
// then a wait.
Log tune(int notes, uint32_t wait = 4410) {
  Log log;
  log.write(0x1C, 0x01).write(0x14, 0x01);
  for (int n = 0; n < notes; ++n)
    log.write(0x08, static_cast<uint8_t>(n * 7))
        .write(0x10, static_cast<uint8_t>(n % 8))
        .write(0x00, 0x80 | (n & 0x0F))
        .wait(wait);
  return log;
}

// The log's bytes with the header's end field cleared.
std::vector<uint8_t> withoutEnd(std::vector<uint8_t> plain) {
  std::fill(plain.begin() + 4, plain.begin() + 8, 0);
  return plain;
}

TEST(VgmSongBound, BoundsTheSongOfEveryLogThatDoesNotLoop) {
  enum Told { Fits, TooLarge, Nothing };
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> file;
    Told told;
    size_t head = song::kVgmHeadReadBytes;
  };
  const Case cases[] = {
      {"a short log", [] { return tune(50).bytes(); }, Fits},
      {"packed", [] { return tune(50).packed().bytes(); }, Fits},
      {"packed, the header giving no end", [] { return Log::Gzip(withoutEnd(tune(50).bytes())); }, Nothing},
      {"plain, the header giving no end", [] { return withoutEnd(tune(50).bytes()); }, Fits},
      {"at another clock (every write retuned)", [] { return tune(50).clock(3'579'545).bytes(); }, Fits},
      {"a version 1.00 header", [] { return tune(50).version(0x100, 0x40).bytes(); }, Fits},
      {"three writes and a sample's wait at each note", [] { return tune(4000, 1).bytes(); }, Fits},
      {"a write on every tick", [] { return tune(4000, 45).bytes(); }, Fits},
      {"too long for one song", [] { return tune(20000).bytes(); }, TooLarge},
      {"a loop", [] { return tune(20).loopHere(44100).write(0x00, 0x11).wait(44100).bytes(); }, Nothing},
      {"a loop point the header gives no length",
       [] { return tune(20).loopHere(0).write(0x00, 0x11).wait(44100).bytes(); }, Fits},
      {"the header cut before the clock", [] { return tune(50).bytes(); }, Nothing, 0x80},
      {"not a log", [] { return std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6}; }, Fits},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = c.file();
    const auto head = std::span<const uint8_t>(file).first(std::min(file.size(), c.head));
    const auto bound = song::vgmSongBound(head, file.size());
    EXPECT_EQ(!bound ? Nothing : *bound <= song::kMaxSongBytes ? Fits : TooLarge, c.told) << c.what;
    EXPECT_EQ(song::vgmMakesOneSong(head, file.size()), c.told == Fits) << c.what;
    const auto log = song::readVgm(file);
    if (!std::holds_alternative<song::VgmLog>(log)) continue;
    song::VgmImportOptions options;
    options.split = true;
    const auto imported = song::importVgm(std::get<song::VgmLog>(log), options);
    ASSERT_TRUE(std::holds_alternative<song::VgmImported>(imported)) << c.what;
    const auto& songs = std::get<song::VgmImported>(imported).songs;
    if (c.told == Fits) {
      EXPECT_EQ(songs.size(), 1u) << c.what;
    }
    if (bound && songs.size() == 1) {
      EXPECT_GE(*bound, songs.front().size()) << c.what;
    }
    if (c.told == TooLarge) {
      EXPECT_GT(songs.size(), 1u) << c.what;
    }
  }
}

}  // namespace
