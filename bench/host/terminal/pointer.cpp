// Cost of a moving mouse: the real binary on a pseudo-terminal gets plain
// motion reports (as a terminal sends them with any-motion reporting on),
// 60 a second across the list, and the pointer block follows. Prints the
// time from a report to the pointer's frame, and the CPU, wake-ups and
// terminal bytes while the mouse moves and while it rests.
//   bench_host_pointer [path of marrowtune [seconds]]
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "host/pty.h"

namespace {

std::string motionTo(int column, int row) {
  return "\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 5.0;
  hostbench::PtyProgram program(binary, {hostbench::demoFolder(binary)});
  if (!hostbench::waitForList(program, 500)) return 1;

  // Report to frame, one step at a time.
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    program.send(motionTo(20 + i % 40, 10 + i % 8));
    if (program.readSome(1000).empty()) continue;
    ms.push_back(hostbench::secondsSince(sent) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    program.drain(3);
  }
  std::sort(ms.begin(), ms.end());
  std::cout << std::fixed << std::setprecision(3);
  if (ms.empty()) return 1;
  std::cout << "motion report to the pointer's frame over " << ms.size() << " reports: median " << ms[ms.size() / 2]
            << " ms, max " << ms.back() << " ms\n";

  // A mouse moving for the given time, 60 reports a second, the program's
  // output read meanwhile.
  const double cpu0 = hostbench::cpuNanos(program.pid());
  const long switches0 = hostbench::contextSwitches(program.pid());
  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  int reports = 0;
  while (hostbench::secondsSince(start) < seconds) {
    program.send(motionTo(10 + reports % 60, 8 + (reports / 60) % 12));
    ++reports;
    const auto due = start + std::chrono::microseconds(16'667LL * reports);
    while (std::chrono::steady_clock::now() < due) bytes += program.readSome(2).size();
  }
  const double wall = hostbench::secondsSince(start);
  const double cpu = (hostbench::cpuNanos(program.pid()) - cpu0) / 1e9;
  const long switches = hostbench::contextSwitches(program.pid()) - switches0;
  std::cout << "a moving mouse, " << reports << " reports over " << wall << " s:\n"
            << "  CPU load        " << 100.0 * cpu / wall << " % of one core\n"
            << "  wake-ups        " << static_cast<double>(switches) / wall << " a second\n"
            << "  terminal output " << static_cast<double>(bytes) / wall << " bytes a second\n";
  program.drain(100);
  const hostbench::Load rest = hostbench::measureLoad(program, seconds);
  std::cout << "the mouse at rest, over " << rest.wall << " s:\n"
            << "  CPU load        " << 100.0 * rest.cpu / rest.wall << " % of one core\n"
            << "  wake-ups        " << static_cast<double>(rest.switches) / rest.wall << " a second\n";
  return 0;
}
