// What sound costs the whole player: the real binary on a pseudo-terminal
// with SDL's disk audio driver as its sound device (it plays in real time
// into a file), its CPU time over 10 seconds idle with the list on screen
// and then while the first demo song plays, beside the same with
// --audio none.
//   bench_host_sound_cpu [path of marrowtune [seconds]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

#include "host/pty.h"

namespace {

struct Load {
  double idle;
  double playing;
};

Load measure(const std::string& binary, const std::vector<std::string>& args, double seconds) {
  hostbench::PtyProgram program(binary, args);
  if (!hostbench::waitForList(program, 500)) std::exit(1);
  auto load = [&] {
    const double cpu0 = hostbench::allThreadsCpuSeconds(program.pid());
    const auto start = std::chrono::steady_clock::now();
    while (hostbench::secondsSince(start) < seconds) program.readSome(100);
    return 100.0 * (hostbench::allThreadsCpuSeconds(program.pid()) - cpu0) / hostbench::secondsSince(start);
  };
  Load l{};
  l.idle = load();
  program.send("\x1b[H");  // Home, then Enter: the first demo song (about a minute long)
  program.drain(300);
  program.send("\r");
  program.drain(500);
  l.playing = load();
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
  const std::string demo = hostbench::demoFolder(binary);
  char capture[] = "/tmp/mt_sound_cpu.XXXXXX";
  const int fd = mkstemp(capture);
  if (fd >= 0) close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture, 1);
  const Load sound = measure(binary, {demo}, seconds);
  const Load none = measure(binary, {"--audio", "none", demo}, seconds);
  std::ifstream written(capture, std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<double>(written.tellg());
  std::remove(capture);
  std::cout << std::fixed << std::setprecision(3) << "CPU of the whole player, % of one core, over " << seconds
            << " s each (target while playing: under 1 %):\n"
            << "                       idle list   song playing\n"
            << "  SDL disk device      " << std::setw(9) << sound.idle << "   " << std::setw(12) << sound.playing
            << "\n"
            << "  --audio none         " << std::setw(9) << none.idle << "   " << std::setw(12) << none.playing << "\n"
            << "  the disk device took " << bytes / 4 / 1000 << " thousand stereo frames\n";
  return 0;
}
