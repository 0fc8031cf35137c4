#pragma once
// A machine without the sound driver, drive C: over a temporary folder, and
// the DOS toolkit on it: what the targets of the program's file routines
// share. Made once per fuzzing run; the file under test is rewritten for
// each input that changes it.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "fuzz/require.h"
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
  // the targets run writes to it), over the old bytes and then cut to
  // size: emptying it first costs the file system far more.
  void write(const std::string& name, const std::string& content) {
    const auto before = written.find(name);
    if (before != written.end() && before->second == content) return;
    const int fd = ::open(tree.path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    Require(fd >= 0);
    const auto size = static_cast<off_t>(content.size());
    Require(::pwrite(fd, content.data(), content.size(), 0) == size && ::ftruncate(fd, size) == 0);
    ::close(fd);
    written[name] = content;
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
