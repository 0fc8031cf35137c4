#pragma once
// Host folder trees made by a test, and a machine whose DOS mounts them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/kernel.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "support/temp_tree.h"

namespace dostest {

namespace fs = std::filesystem;

// Host folder trees; mode() as an assertion.
class TempTree : public harness::TempTree {
 public:
  void mode(const std::string& rel, mode_t m) const { ASSERT_TRUE(harness::TempTree::mode(rel, m)) << rel; }
};

// A machine with drive C: over a temporary tree (and more drives on demand).
class DosRig {
 public:
  static constexpr uint16_t kSeg = platform::kProgramSegment;
  static constexpr uint16_t kName = 0x0200;  // where requests' names go in the PSP segment
  static constexpr uint16_t kBuffer = 0x1000;

  TempTree tree;
  platform::MachineConfig config;

  DosRig() {
    config.dos.drives.push_back({'C', tree.root(), false, ""});
    config.dos.currentDrive = 'C';
  }
  platform::Machine& start() {
    machine_ = std::make_unique<platform::Machine>(config);
    return *machine_;
  }
  platform::Machine& m() {
    if (!machine_) start();
    return *machine_;
  }
  platform::DosKernel& dos() { return m().dos(); }

  platform::Regs call(platform::Regs r) {
    m().interrupt(0x21, r);
    return r;
  }
  platform::Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    platform::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = kSeg;
    r.es = kSeg;
    return call(r);
  }
  // A request that takes DS:DX = a name (written with its 0 byte).
  platform::Regs named(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    putName(name);
    return call(ax, 0, cx, kName);
  }
  void putName(const std::string& name) {
    m().memory().writeBlock(kSeg, kName, name.c_str(), static_cast<uint32_t>(name.size() + 1));
  }
  std::string asciiz(uint16_t segment, uint16_t offset) {
    std::string s;
    for (uint16_t i = 0; i < 256; ++i) {
      const uint8_t c = m().memory().read8(segment, static_cast<uint16_t>(offset + i));
      if (c == 0) break;
      s += static_cast<char>(c);
    }
    return s;
  }

  // Opens for reading: the handle, or -(error) when DOS refused.
  int open(const std::string& name, uint8_t mode = 0) {
    const platform::Regs r = named(static_cast<uint16_t>(0x3D00 | mode), name);
    return r.carry() ? -static_cast<int>(r.ax) : r.ax;
  }
  std::string read(uint16_t handle, uint16_t count) {
    const platform::Regs r = call(0x3F00, handle, count, kBuffer);
    if (r.carry()) return "<error " + std::to_string(r.ax) + ">";
    std::string s(r.ax, '\0');
    m().memory().readBlock(kSeg, kBuffer, s.data(), r.ax);
    return s;
  }
  std::string cwd(uint8_t drive = 0) {
    platform::Regs r;
    r.ax = 0x4700;
    r.dx = drive;
    r.ds = kSeg;
    r.si = kBuffer;
    r = call(r);
    return r.carry() ? "<error>" : asciiz(kSeg, kBuffer);
  }
  uint16_t chdir(const std::string& path) {
    const platform::Regs r = named(0x3B00, path);
    return r.carry() ? r.ax : 0;
  }
  // Every name a search gives (the default DTA), or "<error n>" as the
  // only element when find first fails.
  std::vector<std::string> find(const std::string& spec, uint8_t mask = 0) {
    platform::Regs r = named(0x4E00, spec, mask);
    if (r.carry()) return {"<error " + std::to_string(r.ax) + ">"};
    std::vector<std::string> names;
    do {
      names.push_back(asciiz(kSeg, 0x80 + 0x1E));
      r = call(0x4F00);
    } while (!r.carry());
    EXPECT_EQ(r.ax, 0x12);
    return names;
  }
  uint16_t extended() { return call(0x5900).ax; }

 private:
  std::unique_ptr<platform::Machine> machine_;
};

}  // namespace dostest
