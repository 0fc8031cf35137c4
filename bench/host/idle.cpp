// Idle cost of the player with the list on screen: the real binary on a
// pseudo-terminal, its CPU time and wake-ups over 10 seconds with no input
// (target: under 0.01 % of a core, at most one wake-up a second); then the
// same while the first demo song plays (it wakes at every timer tick, 18.2
// a second, so that its end is seen within a tick).
//   bench_host_idle [path of marrowtune [seconds]]
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "host/pty.h"

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
  hostbench::PtyProgram program(binary, {hostbench::demoFolder(binary)});
  if (!hostbench::waitForList(program, 500)) return 1;

  auto measure = [&](const char* what) {
    const hostbench::Load load = hostbench::measureLoad(program, seconds);
    const double wall = load.wall, cpu = load.cpu;
    const long switches = load.switches;
    const size_t bytes = load.bytes;
    std::cout << std::fixed << std::setprecision(3);
    std::cout << what << ", over " << wall << " s:\n"
              << "  CPU time        " << cpu * 1000 << " ms\n"
              << "  CPU load        " << std::setprecision(4) << 100.0 * cpu / wall << std::setprecision(3)
              << " % of one core\n"
              << "  wake-ups        " << static_cast<double>(switches) / wall << " a second\n"
              << "  terminal output " << bytes << " bytes\n";
  };
  measure("idle with the list on screen");
  // Home, then Enter: the first demo song (about a minute long) plays.
  program.send("\x1b[H");
  program.drain(300);
  program.send("\r");
  program.drain(1000);
  measure("a song playing, silently (the machine's pump renders the chips)");
  return 0;
}
