#include "program/player/player_fixture.h"

#include <cstring>

namespace player_test {

FakeDriver::FakeDriver(platform::Machine& machine, uint16_t segment, uint8_t vector, const char* signature,
                       uint16_t signatureOffset)
    : machine_(machine) {
  machine.memory().writeBlock(segment, signatureOffset, signature, static_cast<uint32_t>(std::strlen(signature)));
  const platform::FarPtr entry{segment, 0x0010};
  machine.attachService(entry, [this](platform::Regs& r) {
    requests.push_back(r);
    // The request is recorded before this runs, so onRequest finds it as the last of requests,
    // with AX still as the caller set it.
    if (onRequest) onRequest();
    if (r.ah() == 0x01) {
      std::string data(160, '\0');
      machine_.memory().readBlock(r.cx, 0, data.data(), static_cast<uint32_t>(data.size()));
      playedData.push_back(data);
    }
    r.ax = r.ax == player::kDriverVersion ? versionReply : reply;
  });
  machine.setVector(vector, entry);
}

std::vector<uint16_t> FakeDriver::axValues() const {
  std::vector<uint16_t> v;
  for (const auto& r : requests) v.push_back(r.ax);
  return v;
}

void TempFolder::makeReadOnly(const std::string& name) const {
  std::filesystem::permissions(
      path_ / name,
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
      std::filesystem::perm_options::remove);
}

std::string SongFile(const std::string& title, const std::string& composer, const std::string& remarks,
                     size_t totalSize) {
  std::string song(128, '\0');
  song[0] = 'C';
  song[1] = 'M';
  song[2] = 1;    // format version
  song[4] = 100;  // ticks per second
  // Pads first and cuts afterwards, so a text of any length fills its field of 32 bytes exactly
  // and the header keeps its 128 bytes.
  const auto text = [&](size_t at, const std::string& s) {
    std::string padded = s + std::string(32, ' ');
    song.replace(at, 32, padded.substr(0, 32));
  };
  text(32, title);
  text(64, composer);
  text(96, remarks);
  song += std::string("\x00\x10\x41\x00\x00", 5);  // chip 0 register 0, wait 2 ticks, register 0 again
  // One byte is kept back for the end mark. From the 133 bytes so far, a totalSize of 140 takes
  // two waits of three bytes to reach 139, and the mark makes 140; a rest of one or two bytes is
  // filled with 40h. With totalSize 0 the loop does not run and the song has 134 bytes.
  while (song.size() + 1 < totalSize) {
    if (totalSize - song.size() - 1 >= 3)
      song += std::string("\x80\x00\x00", 3);
    else
      song += '\x40';  // one tick
  }
  song += '\xFF';
  return song;
}

platform::MachineConfig ConfigFor(const TempFolder& folder) {
  platform::MachineConfig config;
  platform::DriveMount drive;
  drive.letter = 'C';
  drive.hostPath = folder.str();
  config.dos.drives = {drive};
  config.dos.currentDrive = 'C';
  return config;
}

void PlayerTest::Build(bool fake) {
  objects.reset();  // the program's objects and the driver go before their machine
  driver.reset();
  if (fake) config.cms.vector = std::nullopt;
  h = std::make_unique<harness::Harness>(config);
  if (fake) driver = std::make_unique<FakeDriver>(h->machine(), 0x0200, 0x80);
  objects = std::make_unique<ProgramObjects>(h->machine());
}

}  // namespace player_test
