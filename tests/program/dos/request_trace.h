#pragma once
// Records every INT 21h request on its way to whatever DOS is installed.
#include <vector>

#include "platform/machine.h"

namespace dostest {

class RequestTrace {
 public:
  explicit RequestTrace(platform::Machine& machine) : machine_(machine), dos_(machine.vector(0x21)) {
    self_ = machine_.addService([this](platform::Regs& r) {
      requests.push_back(r);
      machine_.setVector(0x21, dos_);  // DOS as itself, for the length of the request
      machine_.interrupt(0x21, r);
      machine_.setVector(0x21, self_);
    });
    machine_.setVector(0x21, self_);
  }
  ~RequestTrace() {
    machine_.setVector(0x21, dos_);
    machine_.detachService(self_);
  }
  RequestTrace(const RequestTrace&) = delete;
  RequestTrace& operator=(const RequestTrace&) = delete;

  std::vector<platform::Regs> of(uint8_t function) const {
    std::vector<platform::Regs> out;
    for (const platform::Regs& r : requests)
      if (r.ah() == function) out.push_back(r);
    return out;
  }

  std::vector<platform::Regs> requests;

 private:
  platform::Machine& machine_;
  platform::FarPtr dos_;
  platform::FarPtr self_;
};

}  // namespace dostest
