#pragma once
// A machine without the sound driver, drive C: over a temporary folder, and
// the DOS toolkit on it: what the targets of the program's file routines
// share. Made once per fuzzing run; the file under test is rewritten for
// each input that changes it.
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/memory_map.h"
#include "program/dos/toolkit.h"
#include "support/temp_tree.h"

namespace fuzz {

struct ToolkitRig {
  harness::TempTree tree;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<dos::DosToolkit> toolkit;
  std::map<std::string, std::string> written;  // what each file was last written with

  ToolkitRig() {
    platform::MachineConfig config;
    config.dos.drives.push_back({'C', tree.root(), false, ""});
    config.cms.vector = std::nullopt;
    machine = std::make_unique<platform::Machine>(config);
    toolkit = std::make_unique<dos::DosToolkit>(*machine, platform::kProgramSegment);
  }
  // The file under test, written only when its content changes (nothing
  // the targets run writes to it).
  void write(const std::string& name, const std::string& content) {
    std::string& before = written[name];
    if (before == content) return;
    std::ofstream(tree.path(name), std::ios::binary | std::ios::trunc) << content;
    before = content;
  }
  // True when no DOS handle from 5 up is open.
  bool noHandleOpen() {
    for (uint16_t handle = 5; handle < 20; ++handle) {
      platform::Regs r{.ax = 0x4201, .bx = handle};
      machine->interrupt(0x21, r);
      if (!r.carry()) return false;
    }
    return true;
  }
};

}  // namespace fuzz
