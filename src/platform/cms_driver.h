#pragma once
// The resident CMS sound driver: a block of memory with its signature, one
// vector in 80h..BFh, and the sequencer that plays the song data.
#include <cstdint>

#include "platform/cms_config.h"
#include "platform/regs.h"

namespace platform {

class Machine;

class CmsDriver {
 public:
  CmsDriver(Machine& machine, const CmsConfig& config);
  ~CmsDriver();

  uint8_t vectorNumber() const { return vector_; }

 private:
  void service(Regs& r);

  Machine& machine_;
  CmsConfig config_;
  uint8_t vector_;
};

}  // namespace platform
