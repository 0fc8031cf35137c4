#pragma once
// What the player's tests share: the program's objects around a harness
// machine, a recording stand-in for the sound driver, song files.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/dos/toolkit.h"
#include "platform/machine.h"
#include "platform/bios/keyboard.h"
#include "platform/memory_map.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"
#include "program/player/player.h"
#include "program/screen/screen.h"
#include "support/harness.h"
#include "support/temp_tree.h"

namespace player_test {

// The player with its toolkits, built around a harness's machine outside
// the program's run, so a test can look at its state afterwards.
struct ProgramObjects {
  explicit ProgramObjects(platform::Machine& machine)
      : screen(machine),
        dos(machine, platform::kProgramSegment),
        player(machine, screen, dos, platform::kProgramSegment) {}
  screen::Screen screen;
  dos::DosToolkit dos;
  player::Player player;
};

// A driver in memory: the signature in its segment, a vector to it, and a
// record of every request it gets.
class FakeDriver {
 public:
  FakeDriver(platform::Machine& machine, uint16_t segment, uint8_t vector, const char* signature = "CMSDRV",
             uint16_t signatureOffset = 0x0104);
  // The AX it answers with: for the version request, and for the others.
  uint16_t versionReply = 0x0100;
  uint16_t reply = 0;
  std::vector<platform::Regs> requests;
  // The first bytes of the song data at CX:0 at each play request.
  std::vector<std::string> playedData;
  std::function<void()> onRequest;  // runs as each request comes in
  std::vector<uint16_t> axValues() const;

 private:
  platform::Machine& machine_;
};

// A temporary host folder, removed with the object.
class TempFolder {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return tree_.root(); }
  void write(const std::string& name, const std::string& bytes) const { tree_.file(name, bytes); }
  void makeReadOnly(const std::string& name) const;

 private:
  harness::TempTree tree_;
  std::filesystem::path path_{tree_.root()};
};

// `piece` written `times` times over.
inline std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A song the driver accepts: header texts (padded to 32 bytes), a few
// register writes and waits, the end mark; padded with waits of 0 ticks
// (80h 00 00) to at least totalSize bytes when given.
std::string SongFile(const std::string& title, const std::string& composer, const std::string& remarks,
                     size_t totalSize = 0);

// A machine with drive C: over folder and the driver where given.
platform::MachineConfig ConfigFor(const TempFolder& folder);

// A test over a song folder: the machine and the program's objects, built
// when the test has set up the folder and the configuration.
class PlayerTest : public ::testing::Test {
 protected:
  // fake: a recording stand-in at vector 80h instead of the real driver.
  // Builds afresh when called again.
  void Build(bool fake = false);
  player::Player& player() { return objects->player; }

  TempFolder folder;
  platform::MachineConfig config = ConfigFor(folder);
  std::unique_ptr<harness::Harness> h;
  std::unique_ptr<FakeDriver> driver;
  std::unique_ptr<ProgramObjects> objects;
};

}  // namespace player_test
