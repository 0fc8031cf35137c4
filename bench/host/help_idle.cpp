// Idle cost of the help screen: the real binary on a pseudo-terminal with
// the help text up, its CPU time over 5 seconds with no input. The
// browser's key loop polls the keyboard without waiting; each poll that
// finds nothing is where the host waits for input.
//   bench_host_help_idle [path of marrowtune [seconds]]
#include <iomanip>
#include <iostream>

#include "host/pty.h"

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 5.0;
  hostbench::PtyProgram program(binary, {hostbench::demoFolder(binary)});
  if (!hostbench::waitForList(program, 500)) return 1;
  program.send("h");
  if (!program.waitFor("Help File Viewer", 5)) {
    std::cerr << "the help screen did not appear\n";
    return 1;
  }
  program.drain(300);
  const hostbench::Load load = hostbench::measureLoad(program, seconds);
  std::cout << std::fixed << std::setprecision(3) << "help text on screen, no input, over " << load.wall << " s:\n"
            << "  CPU time        " << load.cpu * 1000 << " ms\n"
            << "  CPU load        " << 100.0 * load.cpu / load.wall << " % of one core (target < 1 %)\n"
            << "  wake-ups        " << static_cast<double>(load.switches) / load.wall << " a second\n"
            << "  terminal output " << load.bytes << " bytes\n";
  return 0;
}
