/*
 * Installs the driver in emulated memory and answers its calls. The constructor writes the mark,
 * attaches service() at offset 0200h and points the vector there; service() reads the request from
 * AX and replies in AX.
 */
#include "platform/cms_driver.h"

#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

// TODO(cms): requests other than the version, the sequencer.

CmsDriver::CmsDriver(Machine& machine, const CmsConfig& config)
    : machine_(machine), config_(config), vector_(config.vector.value_or(0x80)) {
  machine_.memory().writeBlock(kCmsDriverSegment, 0x0104, "CMSDRV", 6);
  const FarPtr entry{kCmsDriverSegment, 0x0200};
  machine_.attachService(entry, [this](Regs& r) { service(r); });
  machine_.setVector(vector_, entry);
}

CmsDriver::~CmsDriver() = default;

void CmsDriver::service(Regs& r) {
  if (r.ax == 0x00FF) {
    r.ax = 0x0100;
    return;
  }
  r.ax = 0xFFFF;
}

}  // namespace platform
