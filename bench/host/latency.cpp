// Time from a key to the terminal's updated screen: the real binary on a
// pseudo-terminal, Down and Up in turn (each moves the list's highlight),
// from the key's write to the first and the last byte of the frame.
//   bench_host_latency [path of marrowtune [presses]]
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <thread>
#include <vector>

#include "host/pty.h"

namespace {

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
  std::cout << "  " << what << ": median " << at(0.5) << " ms, 90% " << at(0.9) << " ms, max " << ms.back() << " ms\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const int presses = argc > 2 ? std::stoi(argv[2]) : 200;
  hostbench::PtyProgram program(binary, {hostbench::demoFolder(binary)});
  if (!hostbench::waitForList(program, 300)) return 1;

  std::vector<double> first, last;
  int missed = 0;
  for (int i = 0; i < presses; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    program.send(i % 2 == 0 ? "\x1b[B" : "\x1b[A");
    std::string frame = program.readSome(1000);
    if (frame.empty()) {
      ++missed;
      continue;
    }
    first.push_back(hostbench::secondsSince(sent) * 1000);
    double end = first.back();
    // The rest of the frame, if the terminal got it in pieces.
    for (;;) {
      const std::string more = program.readSome(3);
      if (more.empty()) break;
      end = hostbench::secondsSince(sent) * 1000;
    }
    last.push_back(end);
    // Past the frame cap before the next key.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    program.drain(5);
  }
  std::cout << std::fixed << std::setprecision(3);
  std::cout << "key to screen over " << first.size() << " presses (" << missed << " without a frame):\n";
  if (first.empty()) return 1;
  report("first byte of the frame", first);
  report("whole frame            ", last);
  std::cout << "  (target: median under 5 ms)\n";
  return 0;
}
