// A folder of 60,000 files with long host names (every one gets an alias).
// The emulated DOS alone: the first listing, the opens that follow (the
// folder just made is listed again until it has settled), a catalogue
// scan of 500 names, the first open after a file was added. Then the
// player's start-up there, as a user sees it: the real binary on a
// pseudo-terminal, the time until its list is on the screen, its peak
// memory, the time it takes to end, and (under strace, when it is there)
// its system calls, all beside the same for a folder of 6 files. (The
// target: within 100 ms and 16 MB, about one system call an entry.)
//   bench_platform_dos_huge_folder [files [path of marrowtune]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/pty.h"
#include "platform/dos/folder.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "support/temp_tree.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Open, read 128 bytes, close, as the player does with a song's header.
double openOnce(platform::Machine& m, const char* name) {
  const auto start = std::chrono::steady_clock::now();
  platform::Regs r;
  r.ax = 0x3D00;
  r.ds = platform::kProgramSegment;
  r.dx = 0x0200;
  m.memory().writeBlock(r.ds, r.dx, name, static_cast<uint32_t>(std::char_traits<char>::length(name) + 1));
  m.interrupt(0x21, r);
  if (r.carry()) {
    std::fprintf(stderr, "open of %s failed: %u\n", name, r.ax);
    std::exit(1);
  }
  const uint16_t handle = r.ax;
  platform::Regs read;
  read.ax = 0x3F00;
  read.bx = handle;
  read.cx = 128;
  read.ds = platform::kProgramSegment;
  read.dx = 0x1000;
  m.interrupt(0x21, read);
  platform::Regs close;
  close.ax = 0x3E00;
  close.bx = handle;
  m.interrupt(0x21, close);
  return millisSince(start);
}

// Find first on *.CMS and find next until `names` have been given.
double scanOnce(platform::Machine& m, int names) {
  const auto start = std::chrono::steady_clock::now();
  platform::Regs r;
  r.ax = 0x4E00;
  r.ds = platform::kProgramSegment;
  r.dx = 0x0200;
  m.memory().writeBlock(r.ds, r.dx, "*.CMS", 6);
  m.interrupt(0x21, r);
  for (int found = 1; !r.carry() && found < names; ++found) {
    r = {};
    r.ax = 0x4F00;
    m.interrupt(0x21, r);
  }
  return millisSince(start);
}

// The peak resident memory of a process, in kB (VmHWM).
long peakKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Whether a child has ended (a zombie, left for PtyProgram to reap).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
}

struct StartUp {
  double listMillis = -1, exitMillis = -1;
  long peakKb = -1;
};

// The player started on `folder` until its list shows, then ended with X.
StartUp startPlayer(const std::string& binary, const std::string& folder) {
  StartUp s;
  const auto start = std::chrono::steady_clock::now();
  hostbench::PtyProgram program(binary, {"--audio", "none", folder});
  if (!program.waitFor("songs found", 20)) return s;
  s.listMillis = millisSince(start);
  s.peakKb = peakKilobytes(program.pid());
  program.drain(200);
  const auto leave = std::chrono::steady_clock::now();
  program.send("x");
  while (!ended(program.pid())) program.readSome(1);
  s.exitMillis = millisSince(leave);
  return s;
}

// The system calls of a start-up and end under strace -f -c; -1 without
// strace.
long systemCalls(const std::string& binary, const std::string& folder, const std::string& report) {
  if (access("/usr/bin/strace", X_OK) != 0) return -1;
  {
    hostbench::PtyProgram program("/usr/bin/strace", {"-f", "-c", "-o", report, binary, "--audio", "none", folder});
    if (!program.waitFor("songs found", 60)) return -1;
    program.drain(300);
    program.send("x");
    while (!ended(program.pid())) program.readSome(5);
  }
  std::ifstream in(report);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find(" total") != std::string::npos) last = line;
  std::istringstream fields(last);
  double percent = 0, seconds = 0;
  long usecs = 0, calls = -1;
  fields >> percent >> seconds >> usecs >> calls;
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 60000;
  const std::string binary = hostbench::marrowtunePath(argc > 2 ? 2 : 1, argc > 2 ? argv + 1 : argv);
  harness::TempTree tree, small, reports;
  const auto made = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) tree.file("Song number " + std::to_string(i) + ".cms", "CM");
  for (int i = 0; i < 6; ++i) small.file("Song number " + std::to_string(i) + ".cms", "CM");
  std::printf("made %d files in %.0f ms\n", files, millisSince(made));

  std::printf("\nthe emulated DOS alone:\n");
  platform::MachineConfig config;
  config.dos.drives.push_back({'C', tree.root(), false, ""});
  platform::Machine m(config);
  std::printf("  first open (lists the folder)                   %9.3f ms\n", openOnce(m, "SONGNU~1.CMS"));
  std::this_thread::sleep_for(std::chrono::seconds(platform::FolderStore::kUnsettledSeconds + 1));
  std::printf("  next open (lists it again: it had just changed) %9.3f ms\n", openOnce(m, "SONGNU~1.CMS"));
  std::vector<double> warm;
  for (int i = 0; i < 200; ++i) warm.push_back(openOnce(m, i % 2 ? "SONGNU~1.CMS" : "SONGNU~2.CMS"));
  std::sort(warm.begin(), warm.end());
  std::printf("  open, folder unchanged (median)                 %9.3f ms   (max %.3f ms over %zu opens)\n",
              warm[warm.size() / 2], warm.back(), warm.size());
  std::printf("  catalogue scan of 500 names                     %9.3f ms\n", scanOnce(m, 500));
  tree.file("Song number added.cms", "CM");
  std::printf("  first open after a file was added               %9.3f ms\n", openOnce(m, "SONGNU~1.CMS"));
  // A folder that changed within the last seconds is listed again at every
  // request; a user's folder has long settled.
  std::this_thread::sleep_for(std::chrono::seconds(platform::FolderStore::kUnsettledSeconds + 1));
  std::printf("\nthe player, from its start to its list on the screen (best of 5), and its end:\n");
  for (const auto& [what, folder] : {std::pair{"6 files", small.root()}, std::pair{"huge folder", tree.root()}}) {
    StartUp best;
    for (int run = 0; run < 5; ++run) {
      const StartUp s = startPlayer(binary, folder);
      if (best.listMillis < 0 || (s.listMillis >= 0 && s.listMillis < best.listMillis)) best = s;
    }
    std::printf("  %-12s start-up %7.1f ms   peak memory %6.1f MB   end %6.1f ms\n", what, best.listMillis,
                static_cast<double>(best.peakKb) / 1024, best.exitMillis);
  }
  const long few = systemCalls(binary, small.root(), reports.path("small"));
  const long many = systemCalls(binary, tree.root(), reports.path("huge"));
  if (few < 0 || many < 0) {
    std::printf("  system calls: no strace here\n");
  } else {
    std::printf("  system calls: %ld with 6 files, %ld with %d: %.3f an entry\n", few, many, files,
                static_cast<double>(many - few) / files);
  }

  return 0;
}
