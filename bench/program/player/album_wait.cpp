// What an album costs while it waits on a song, and how soon the next song
// follows the end of one.
//   1. In this process, over the host's own front-end on a pseudo-terminal
//      and a real clock: an album of short songs, each of which marks its
//      first note on the chips; the gap from each song's end (its first note
//      plus its length) to the next song's first note, and the CPU time of
//      the program's thread while the album plays.
//   2. The real binary on a pseudo-terminal: its CPU load with the list on
//      screen, then while the demo album waits on its first song.
//   bench_program_player_album_wait [path of marrowtune [seconds]]
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <iostream>
#include <thread>
#include <vector>

#include "host/terminal/front_end.h"
#include "host/pty.h"
#include "host/terminal/terminal.h"
#include "platform/clock.h"
#include "platform/cms/chip_bus.h"
#include "platform/cms/driver.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "program/dos/toolkit.h"
#include "program/player/player.h"
#include "program/screen/screen.h"
#include "support/temp_tree.h"

namespace {

constexpr int kSongs = 8;
// Lengths of 210 ms and more in steps of 70 ms (at 100 song ticks a
// second), so that the songs end at different points of a BIOS tick.
constexpr int SongTicks(int number) { return 14 + 7 * number; }
constexpr double SongMillis(int number) { return 10.0 * SongTicks(number); }
constexpr uint32_t kSampleRate = 44100;

// A song whose first command writes its number to chip 0 register 0, then
// waits its length and ends.
std::string MarkedSong(int number) {
  std::string song(128, '\0');
  song[0] = 'C';
  song[1] = 'M';
  song[2] = 1;
  song[4] = 100;
  song.replace(32, 32, std::string("Song ") + std::to_string(number) + std::string(32, ' '), 0, 32);
  song += std::string{
      '\x00', static_cast<char>(number), '\x1C', '\x01', '\x80', static_cast<char>(SongTicks(number)), '\x00', '\xFF'};
  return song;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The terminal emulator's side of the pseudo-terminal: reads and drops
// what the front-end draws, so its writes never block.
class Drain {
 public:
  explicit Drain(int master)
      : thread_([this, master] {
          char buf[8192];
          while (!stop_) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) return;
          }
        }) {}
  ~Drain() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int MeasureGaps() {
  harness::TempTree folder;
  std::string album;
  for (int i = 1; i <= kSongs; ++i) {
    folder.file("S" + std::to_string(i) + ".CMS", MarkedSong(i));
    album += "S" + std::to_string(i) + "\n";
  }
  folder.file("BENCH.ALB", album);

  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::cerr << "openpty failed\n";
    return 1;
  }
  int status = 0;
  {
    Drain drain(master);
    host::Terminal terminal(slave);
    platform::RealClock clock;
    platform::MachineConfig config;
    config.clock = &clock;
    config.cms.sampleRate = kSampleRate;
    platform::DriveMount drive;
    drive.letter = 'C';
    drive.hostPath = folder.root();
    config.dos.drives = {drive};
    config.dos.currentDrive = 'C';
    platform::Machine machine(config);
    host::FrontEnd frontEnd(machine, terminal);
    frontEnd.attach();
    platform::RecordingChipBus bus;
    machine.cms()->setChipBus(&bus);

    screen::Screen screen(machine);
    dos::DosToolkit dos(machine, platform::kProgramSegment);
    player::Player player(machine, screen, dos, platform::kProgramSegment);
    player.CreateArrays();
    if (!player.FindDriver()) {
      std::cerr << "no sound driver\n";
      return 1;
    }
    player.SetNormalColours();
    player.SongList[1] = "BENCH.ALB    ";

    const double cpu0 = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    player.PlayAlbum(1);
    const double wall = hostbench::secondsSince(start);
    const double cpu = threadCpuSeconds() - cpu0;
    machine.cms()->setChipBus(nullptr);

    std::vector<double> firstNote(kSongs + 1, -1);
    for (const platform::ChipWrite& w : bus.writes)
      if (w.chip == 0 && w.reg == 0 && w.value >= 1 && w.value <= kSongs && firstNote[w.value] < 0)
        firstNote[w.value] = static_cast<double>(w.sample) * 1000.0 / kSampleRate;
    std::vector<double> gaps;
    for (int i = 1; i < kSongs; ++i)
      if (firstNote[i] >= 0 && firstNote[i + 1] >= 0) gaps.push_back(firstNote[i + 1] - firstNote[i] - SongMillis(i));
    std::cout << std::fixed << std::setprecision(3);
    std::cout << "album of " << kSongs << " songs of " << SongMillis(1) << " to " << SongMillis(kSongs) << " ms, in "
              << wall << " s:\n";
    if (gaps.size() != kSongs - 1) {
      std::cout << "  only " << gaps.size() << " of " << kSongs - 1 << " gaps seen\n";
      status = 1;
    }
    if (!gaps.empty()) {
      std::sort(gaps.begin(), gaps.end());
      std::cout << "  end of a song to the next one's first note: min " << gaps.front() << " ms, median "
                << gaps[gaps.size() / 2] << " ms, max " << gaps.back() << " ms (one BIOS tick is "
                << 1000.0 / platform::kTicksPerSecond << " ms)\n";
    }
    std::cout << "  program thread CPU " << cpu * 1000 << " ms, " << 100.0 * cpu / wall
              << " % of one core (target < 0.5 %)\n";
  }
  close(master);
  return status;
}

void Report(const char* what, const hostbench::Load& load) {
  std::cout << what << ", over " << load.wall << " s:\n"
            << "  CPU load " << 100.0 * load.cpu / load.wall << " % of one core (target < 0.5 %), wake-ups "
            << static_cast<double>(load.switches) / load.wall << " a second, terminal output " << load.bytes
            << " bytes\n";
}

int MeasureBinary(const std::string& binary, double seconds) {
  hostbench::PtyProgram program(binary, {hostbench::demoFolder(binary)});
  if (!hostbench::waitForList(program, 500)) return 1;
  std::cout << std::fixed << std::setprecision(3);
  Report("the real binary, idle with the list on screen", hostbench::measureLoad(program, seconds));
  // End selects the demo album, the last entry; Enter plays it. Its first
  // song is about a minute long.
  program.send("\x1b[F");
  program.drain(300);
  program.send("\r");
  if (!program.waitFor("<N>ext <P>rior <ESC>", 5)) {
    std::cerr << "the album window did not open\n";
    return 1;
  }
  program.drain(500);
  Report("the real binary, the demo album waiting on its first song", hostbench::measureLoad(program, seconds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
  const int gaps = MeasureGaps();
  return MeasureBinary(binary, seconds) != 0 ? 1 : gaps;
}
