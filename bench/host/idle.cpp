// Idle cost of the player with the list on screen: the real binary on a
// pseudo-terminal, its CPU time and wake-ups over 10 seconds with no input
// (target: under 0.01 % of a core, at most one wake-up a second); then the
// same while the first demo song plays (it wakes at every timer tick, 18.2
// a second, so that its end is seen within a tick).
//   bench_host_idle [path of marrowtune [seconds]]
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "host/pty.h"

namespace {

// CPU time of a process in nanoseconds (scheduler statistics).
double cpuNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns;
}

long contextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
  hostbench::PtyProgram program(binary, {hostbench::demoFolder(binary)});
  if (!hostbench::waitForList(program, 500)) return 1;

  auto measure = [&](const char* what) {
    const double cpu0 = cpuNanos(program.pid());
    const long switches0 = contextSwitches(program.pid());
    const auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    while (hostbench::secondsSince(start) < seconds) bytes += program.readSome(100).size();
    const double wall = hostbench::secondsSince(start);
    const double cpu = (cpuNanos(program.pid()) - cpu0) / 1e9;
    const long switches = contextSwitches(program.pid()) - switches0;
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
