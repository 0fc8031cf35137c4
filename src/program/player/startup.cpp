/*
 * Takes the player from program start to its command loop and ends it again. StartUp gets the
 * memory, notes the colours on the screen and searches the interrupt vectors for the driver;
 * without one it prints a message and ends the program. Otherwise it builds the help path, draws
 * the screen, scans the catalogue and enters CommandLoop. DriverVector, set by the search, is what
 * later driver requests go through, and ExitProgram clears the screen in the colours noted at the
 * start.
 */
#include "program/player/player.h"

#include "platform/memory_map.h"

namespace player {

using platform::Regs;

namespace {
constexpr uint8_t kFirstDriverVector = 0x80;
constexpr uint8_t kLastDriverVector = 0xBF;
constexpr uint16_t kSignatureOffset = 0x0104;
constexpr char kSignature[] = "CMSDRV";
constexpr uint16_t kEnvironmentField = 0x2C;
constexpr size_t kMaxProgramPath = 255;
constexpr uint8_t kOutOfMemory = 8;  // DOS's code for insufficient memory

// Rounds up so that a partly filled last paragraph is still allocated: 33 bytes give (33 + 15) /
// 16 = 3.
uint16_t Paragraphs(uint32_t bytes) { return static_cast<uint16_t>((bytes + 15) / 16); }
}  // namespace

// High byte before the point, low byte after it, both decimal and unpadded: 0x0105 gives "CMS Ver
// 1.5".
std::string VersionText(uint16_t reply) {
  return "CMS Ver " + std::to_string(reply >> 8) + "." + std::to_string(reply & 0xFF);
}

Player::Player(platform::Machine& machine, screen::Screen& screen, dos::DosToolkit& dos, uint16_t dataSegment)
    : machine_(machine),
      screen_(screen),
      dos_(dos),
      dataSegment_(dataSegment),
      console_(machine, dataSegment),
      browser_(dos, screen) {}

uint16_t Player::PlayStatus() const { return machine_.memory().read16(dataSegment_, kPlayStatusOffset); }
void Player::SetPlayStatus(uint16_t value) { machine_.memory().write16(dataSegment_, kPlayStatusOffset, value); }

std::optional<uint16_t> Player::AllocateFar(uint16_t paragraphs) {
  Regs r{.ax = 0x4800, .bx = paragraphs};
  machine_.interrupt(0x21, r);
  // With carry set AX holds an error code, which must not pass for a segment.
  if (r.carry()) return std::nullopt;
  return r.ax;
}

void Player::ReleaseFar(uint16_t segment) {
  Regs r{.ax = 0x4900, .es = segment};
  machine_.interrupt(0x21, r);
}

[[noreturn]] void Player::EndProgram(uint8_t code) {
  Regs r{.ax = static_cast<uint16_t>(0x4C00 | code)};
  machine_.interrupt(0x21, r);
  machine_.terminate(code);  // DOS does not come back from 4Ch
}

void Player::CreateArrays() {
  SongList.assign(kLastSongIndex + 1, "");
  AlbumList.assign(kLastAlbumIndex + 1, "");
  const auto save = AllocateFar(Paragraphs(2u * kScreenSaveWords));
  const auto song = AllocateFar(Paragraphs(kSongBufferBytes));
  const auto spare = AllocateFar(Paragraphs(kSongBufferBytes));
  // Without room for the far buffers the program cannot run at all.
  if (!save || !song || !spare) EndProgram(kOutOfMemory);
  ScreenSaveBuffer = *save;
  SongBuffer = *song;
  SpareSongBuffer = *spare;
  RepeatCode = 257;
}

// Looks only at the segment word of each vector, for vector 0x80 the word at 0000:0202, and
// compares six bytes at a fixed offset in that segment. DriverVector starts one below the range
// because it is raised before each test; on success it names the match, on failure it is left at
// 0xBF.
bool Player::FindDriver() {
  DriverVector = 0x7F;
  for (unsigned n = kFirstDriverVector; n <= kLastDriverVector; ++n) {
    ++DriverVector;
    const uint16_t segment = machine_.memory().read16(0, static_cast<uint16_t>(4 * n + 2));
    bool match = true;
    for (uint16_t i = 0; i < 6 && match; ++i)
      match = machine_.memory().read8(segment, static_cast<uint16_t>(kSignatureOffset + i)) ==
              static_cast<uint8_t>(kSignature[i]);
    if (match) return true;
  }
  return false;
}

uint16_t Player::CallDriver() { return player::CallDriver(machine_, DriverVector, Driver, dataSegment_, dataSegment_); }

uint16_t Player::DriverRequest(uint16_t ax) {
  Driver.in.ax = ax;
  return CallDriver();
}

// The blink bit becomes 16 on top of the colour, so attribute 0x9E gives 14 + 16 = 30.
int16_t Player::ForegroundAt(int16_t row, int16_t column) {
  const uint8_t a = console_.ReadAttribute(row, column);
  return static_cast<int16_t>((a & 0x0F) + (a & 0x80) / 8);
}

// Masks blink out, since ForegroundAt reports it: 0x9E gives 9 & 7 = 1.
int16_t Player::BackgroundAt(int16_t row, int16_t column) {
  const uint8_t a = console_.ReadAttribute(row, column);
  return static_cast<int16_t>((a / 16) & 7);
}

std::string Player::ProgramDirectory() {
  // DOS before 3.0 keeps no program path after the environment.
  Regs version{.ax = 0x3000};
  machine_.interrupt(0x21, version);
  if (version.al() < 3) return "";
  Regs psp{.ax = 0x6200};
  machine_.interrupt(0x21, psp);
  const platform::Memory& m = machine_.memory();
  const uint16_t environment = m.read16(psp.bx, kEnvironmentField);
  // Step over the NAME=value strings to the double zero. An environment
  // without strings may also begin with a single zero, the count after it.
  uint32_t at = 0;
  if (m.read8(environment, 0) != 0 || m.read8(environment, 1) == 0) {
    for (;; ++at) {
      if (at >= 0xFFFF) return "";
      if (m.read8(environment, static_cast<uint16_t>(at)) == 0 &&
          m.read8(environment, static_cast<uint16_t>(at + 1)) == 0) {
        // Moves to the second zero, so that adding 3 below lands on the path: for "A=B" the zeros
        // are at 3 and 4, the count at 5 and 6, the path at 7.
        ++at;
        break;
      }
    }
  }
  at += 3;  // the zero and the string count
  std::string path;
  for (; path.size() < kMaxProgramPath && at <= 0xFFFF; ++at) {
    const uint8_t b = m.read8(environment, static_cast<uint16_t>(at));
    if (b == 0) break;
    path += static_cast<char>(b);
  }
  // The backslash is kept so that a file name can be appended directly; an empty result leaves the
  // bare name.
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void Player::SetNormalColours() { console_.SetColours(NormalForeground, NormalBackground); }
void Player::SetBarColours() { console_.SetColours(NormalBackground, NormalForeground); }
void Player::SetBrightColours() { console_.SetColours(BrightForeground, NormalBackground); }

void Player::DrawStartScreen() {
  SetNormalColours();
  console_.Clear();
  SetBarColours();
  console_.MoveCursor(1, 1);
  // Fills the whole row first, as the title alone would not colour all 80 columns.
  console_.Print(std::string(80, ' '));
  console_.MoveCursor(1, 1);
  console_.Print(kTitleText, true);
  console_.MoveCursor(24, 65);
  console_.Print(DriverVersionText);
  console_.MoveCursor(25, 1);
  console_.Print(std::string(80, ' '));
  console_.MoveCursor(25, 1);
  console_.Print(kCommandBarText);
  SetNormalColours();
}

void Player::StartUp() {
  CreateArrays();
  NormalForeground = 7;
  NormalBackground = 1;
  BrightForeground = 15;
  // Must come before anything is drawn, because the colours are read from the screen itself.
  SavedForeground = ForegroundAt(1, 1);
  SavedBackground = BackgroundAt(1, 1);
  QuitRequested = 0;
  if (!FindDriver()) {
    console_.SetColours(7, 0);
    console_.Clear();
    console_.MoveCursor(1, 1);
    console_.Print(kDriverMissingText, true);
    EndProgram(0);
  }
  DriverVersionText = VersionText(DriverRequest(kDriverVersion));
  HelpPath = ProgramDirectory() + kHelpFileName;
  DrawStartScreen();
  int16_t mouse = 0;
  // Needed even though the result is not used: until a reset is answered, the other mouse services
  // do nothing.
  screen_.MouseReset(mouse);
  ScanCatalogue();
  TopIndex = 1;
  SelectedIndex = 1;
  ExitCode = 0;
  CommandLoop();
}

void Player::ExitProgram() {
  // The driver must not go on playing from memory that DOS takes back.
  DriverRequest(kDriverStop);
  console_.SetColours(SavedForeground, SavedBackground);
  console_.Clear();
  EndProgram(0);
}

}  // namespace player
