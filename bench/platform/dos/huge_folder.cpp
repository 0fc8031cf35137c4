// What one open costs in a folder of 60,000 files with long host names
// (every one gets an alias): the first open, which lists the folder; the
// opens that follow once the folder has settled (a folder changed within
// the last two seconds is listed again at every request); and the first
// open after a file was added; and, for comparison, a catalogue scan of
// the first 500 names (find first, then find next). Prints milliseconds.
//   bench_platform_dos_huge_folder [files]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 60000;
  harness::TempTree tree;
  const auto made = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) tree.file("Song number " + std::to_string(i) + ".cms", "CM");
  std::printf("made %d files in %.0f ms\n", files, millisSince(made));

  platform::MachineConfig config;
  config.dos.drives.push_back({'C', tree.root(), false, ""});
  platform::Machine m(config);

  std::printf("first open (lists the folder)                   %9.3f ms\n", openOnce(m, "SONGNU~1.CMS"));
  std::this_thread::sleep_for(std::chrono::seconds(platform::FolderStore::kUnsettledSeconds + 1));
  std::printf("next open (lists it again: it had just changed) %9.3f ms\n", openOnce(m, "SONGNU~1.CMS"));
  std::vector<double> warm;
  for (int i = 0; i < 200; ++i) warm.push_back(openOnce(m, i % 2 ? "SONGNU~1.CMS" : "SONGNU~2.CMS"));
  std::sort(warm.begin(), warm.end());
  std::printf("open, folder unchanged (median)                 %9.3f ms   (max %.3f ms over %zu opens)\n", warm[warm.size() / 2],
              warm.back(), warm.size());
  std::printf("catalogue scan of 500 names                      %9.3f ms\n", scanOnce(m, 500));
  tree.file("Song number added.cms", "CM");
  std::printf("first open after a file was added               %9.3f ms\n", openOnce(m, "SONGNU~1.CMS"));
  return 0;
}
