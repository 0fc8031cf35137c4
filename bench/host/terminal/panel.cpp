// What the voice panel costs: the real binary on a pseudo-terminal of 120 x
// 30 (the panel alone) and of 200 x 60 (with the keyboard and the note
// history) while a busy song plays (all twelve voices on a new note at
// every one of 50 ticks a second, new amplitudes at every fourth, both
// envelopes of both chips running, noise on four voices), its CPU time
// (all threads) and the bytes it writes to the terminal each second, with
// the panel and with --no-panel; silently from the machine's pump (--audio
// none) and through SDL's disk driver as the sound device. Budget for the
// panel: under 0.3 % of a core more than without it, and 20 kB/s at 120 x
// 30 (at 200 x 60 the note history scrolls ten rows a second, every one of
// its cells sent again each time). Then the
// wake-ups at 200 x 60 with nothing playing, before a song and after one
// was stopped: none is the panel's.
//   bench_host_terminal_panel [path of marrowtune [seconds]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "host/pty.h"

namespace {

// A song of `seconds` at 50 ticks a second that keeps every voice busy.
std::vector<uint8_t> busySong(int seconds) {
  std::vector<uint8_t> song(128, 0);
  song[0] = 'C', song[1] = 'M', song[2] = 1, song[4] = 50;
  const std::string title = "Busy";
  for (int text = 32; text < 128; text += 32)
    for (int i = 0; i < 32; ++i) song[text + i] = i < static_cast<int>(title.size()) ? title[i] : ' ';
  auto write = [&song](int chip, int reg, int value) {
    song.push_back(static_cast<uint8_t>(chip * 0x20 + reg));
    song.push_back(static_cast<uint8_t>(value));
  };
  for (int chip = 0; chip < 2; ++chip) {
    write(chip, 0x1C, 0x01);
    write(chip, 0x14, 0x3F);  // every tone
    write(chip, 0x15, 0x09);  // noise on channels 0 and 3 too
    write(chip, 0x16, 0x21);
    write(chip, 0x18, 0x8A);  // repeating triangle
    write(chip, 0x19, 0x86);  // repeating decay
    for (int pair = 0; pair < 3; ++pair) write(chip, 0x10 + pair, 0x32 + pair * 0x11);
  }
  for (int tick = 0; tick < 50 * seconds; ++tick) {
    for (int chip = 0; chip < 2; ++chip) {
      for (int c = 0; c < 6; ++c) {
        write(chip, 0x08 + c, (tick * 7 + c * 31 + chip * 13) & 0xFF);
        if (tick % 4 == 0) write(chip, c, ((tick + c) & 0x0F) | (((tick * 3 + c) & 0x0F) << 4));
      }
    }
    song.push_back(0x40);  // a tick
  }
  song.push_back(0xFF);
  if (song.size() % 2) song.push_back(0);
  return song;
}

struct Cost {
  double cpuPercent = 0;
  double bytesPerSecond = 0;
  double wakeUps = 0;
};

void readFor(hostbench::PtyProgram& program, double seconds) {
  for (const auto started = std::chrono::steady_clock::now(); hostbench::secondsSince(started) < seconds;)
    program.readSome(50);
}

struct Size {
  int columns, rows;
};

Cost load(hostbench::PtyProgram& program, double seconds) {
  const double cpu0 = hostbench::allThreadsCpuSeconds(program.pid());
  const long switches0 = hostbench::contextSwitches(program.pid());
  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  while (hostbench::secondsSince(start) < seconds) bytes += program.readSome(100).size();
  const double wall = hostbench::secondsSince(start);
  Cost c;
  c.cpuPercent = 100.0 * (hostbench::allThreadsCpuSeconds(program.pid()) - cpu0) / wall;
  c.bytesPerSecond = static_cast<double>(bytes) / wall;
  c.wakeUps = static_cast<double>(hostbench::contextSwitches(program.pid()) - switches0) / wall;
  return c;
}

Cost measure(const std::string& binary, std::vector<std::string> args, const std::string& folder, double seconds,
             Size size) {
  args.push_back(folder);
  hostbench::PtyProgram program(binary, args, size.columns, size.rows);
  if (!hostbench::waitForList(program, 500)) std::exit(1);
  program.send("\r");     // the only song, selected
  readFor(program, 0.5);  // to start (the panel never lets the terminal fall quiet)
  return load(program, seconds);
}

// Nothing playing: before the song, and after it was played a while and stopped.
std::pair<Cost, Cost> measureResting(const std::string& binary, const std::string& folder, double seconds, Size size) {
  hostbench::PtyProgram program(binary, {"--audio", "none", folder}, size.columns, size.rows);
  if (!hostbench::waitForList(program, 500)) std::exit(1);
  const Cost before = load(program, seconds);
  program.send("\r");
  readFor(program, 1.0);
  program.send("s");
  program.drain(500);
  return {before, load(program, seconds)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
  char folder[] = "/tmp/mt_panel_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  {
    const std::vector<uint8_t> song = busySong(static_cast<int>(seconds) + 5);
    std::ofstream out(std::string(folder) + "/BUSY.CMS", std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  }
  const std::string capture = std::string(folder) + "/device.raw";

  auto line = [](const std::string& label, const Cost& c) {
    std::cout << "  " << std::left << std::setw(40) << label << std::right << std::setprecision(3) << std::setw(7)
              << c.cpuPercent << std::setprecision(0) << std::setw(16) << c.bytesPerSecond << std::setprecision(1)
              << std::setw(13) << c.wakeUps << "\n";
  };
  std::cout << std::fixed << "A busy song, over " << seconds << " s each\n"
            << "(budget for the panel: under 0.3 % of a core, and 20 kB/s at 120 x 30):\n"
            << "                                            CPU %    terminal B/s   wake-ups/s\n";
  for (const Size size : {Size{120, 30}, Size{200, 60}}) {
    const std::string at = std::to_string(size.columns) + " x " + std::to_string(size.rows) + ", ";
    for (const bool device : {false, true}) {
      if (device) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
      } else {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
      }
      const std::vector<std::string> audio =
          device ? std::vector<std::string>{} : std::vector<std::string>{"--audio", "none"};
      std::vector<std::string> without = audio;
      without.push_back("--no-panel");
      const Cost panel = measure(binary, audio, folder, seconds, size);
      const Cost plain = measure(binary, without, folder, seconds, size);
      const std::string what = at + (device ? "SDL disk device" : "--audio none");
      line(what + ", panel", panel);
      line(what + ", --no-panel", plain);
      line("  the panel's part", {panel.cpuPercent - plain.cpuPercent, panel.bytesPerSecond - plain.bytesPerSecond,
                                  panel.wakeUps - plain.wakeUps});
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  const auto [before, after] = measureResting(binary, folder, seconds, Size{200, 60});
  std::cout << "Nothing playing, 200 x 60 with the panel:\n";
  line("before a song", before);
  line("after a song was stopped", after);
  std::filesystem::remove_all(folder);
  return 0;
}
