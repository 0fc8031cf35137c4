#pragma once
// The real marrowtune binary on a pseudo-terminal, for the host benchmarks:
// the benchmark is the terminal emulator on the master side.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostbench {

// argv[1], or the binary at the top of the build folder (bench programs
// live in build/bench).
inline std::string marrowtunePath(int argc, char** argv) {
  if (argc > 1) return argv[1];
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
  self = self.substr(0, self.rfind('/'));
  return self + "/../marrowtune";
}

// The demo folder that the build makes beside the binary.
inline std::string demoFolder(const std::string& binary) { return binary.substr(0, binary.rfind('/')) + "/demo"; }

inline double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class PtyProgram {
 public:
  PtyProgram(const std::string& binary, const std::vector<std::string>& args, int columns = 80, int rows = 25) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (!exited_) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }

  void send(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write to the terminal failed");
  }

  // Output that arrives within timeoutMs (at most one read's worth).
  std::string readSome(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  // Reads until the text has been seen (true) or the time is up.
  bool waitFor(std::string_view text, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    std::string seen;
    while (secondsSince(start) < seconds) {
      seen += readSome(50);
      if (seen.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Reads (and drops) output until the program has ended; false when it
  // is still running after `seconds`.
  bool waitExit(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < seconds) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return exited_ = true;
      readSome(1);
    }
    return false;
  }

  // Reads and drops output until the terminal has been quiet for quietMs.
  void drain(int quietMs) {
    while (!readSome(quietMs).empty()) {
    }
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
};

// CPU time of a process in nanoseconds (scheduler statistics).
inline double cpuNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns;
}

// CPU time of a process, all its threads (the audio thread too), from the
// scheduler's statistics.
inline double allThreadsCpuSeconds(pid_t pid) {
  double ns = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "schedstat");
    double t = 0;
    in >> t;
    ns += t;
  }
  return ns / 1e9;
}

// Voluntary and involuntary context switches of a process so far.
inline long contextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

// What the program costs over `seconds` while the benchmark only reads
// its output: CPU time, context switches, terminal bytes.
struct Load {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds
  long switches = 0;
  size_t bytes = 0;
};

inline Load measureLoad(PtyProgram& program, double seconds) {
  const double cpu0 = cpuNanos(program.pid());
  const long switches0 = contextSwitches(program.pid());
  const auto start = std::chrono::steady_clock::now();
  Load load;
  while (secondsSince(start) < seconds) load.bytes += program.readSome(100).size();
  load.wall = secondsSince(start);
  load.cpu = (cpuNanos(program.pid()) - cpu0) / 1e9;
  load.switches = contextSwitches(program.pid()) - switches0;
  return load;
}

// Waits for the player's list, then lets the start-up frames pass.
inline bool waitForList(PtyProgram& program, int settleMs) {
  if (!program.waitFor("songs found", 10)) {
    std::cerr << "the player's list did not appear\n";
    return false;
  }
  program.drain(settleMs);
  return true;
}

}  // namespace hostbench
