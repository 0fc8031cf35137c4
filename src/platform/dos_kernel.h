#pragma once
// The emulated DOS: INT 21h over host folders mounted as drives, the
// critical-error interrupt, the program's PSP and environment.
#include <cstdint>

#include "platform/dos_config.h"
#include "platform/regs.h"

namespace platform {

class Machine;

class DosKernel {
 public:
  DosKernel(Machine& machine, const DosConfig& config);
  ~DosKernel();

  uint16_t pspSegment() const;

 private:
  void service(Regs& r);
  void loadProgram();

  Machine& machine_;
  DosConfig config_;
};

}  // namespace platform
