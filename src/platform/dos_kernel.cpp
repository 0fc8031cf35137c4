/*
 * Serves a small set of INT 21h functions for an emulated machine. The constructor hooks the
 * interrupt and writes the program's PSP fields and environment into emulated memory; after that,
 * control comes in through service, which picks the function by AH and answers in the registers.
 */
#include "platform/dos_kernel.h"

#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

// A first DOS: version, vectors, PSP and environment, exit and the bell.
// TODO(dos): everything else of INT 21h.

DosKernel::DosKernel(Machine& machine, const DosConfig& config) : machine_(machine), config_(config) {
  machine_.setVector(0x21, machine_.addService([this](Regs& r) { service(r); }));
  loadProgram();
}

DosKernel::~DosKernel() = default;

uint16_t DosKernel::pspSegment() const { return kProgramSegment; }

void DosKernel::loadProgram() {
  Memory& m = machine_.memory();
  m.write16(kProgramSegment, 0x00, 0x20CD);
  m.write16(kProgramSegment, 0x2C, kEnvironmentSegment);
  // o is the next free byte. With "A=1" alone, the text takes 0 to 2, its 0 is at 3, the closing 0
  // at 4, the count word at 5 and the path starts at 7.
  uint16_t o = 0;
  for (const std::string& s : config_.environment) {
    m.writeBlock(kEnvironmentSegment, o, s.data(), static_cast<uint32_t>(s.size()));
    o = static_cast<uint16_t>(o + s.size());
    m.write8(kEnvironmentSegment, o++, 0);
  }
  m.write8(kEnvironmentSegment, o++, 0);
  if (config_.versionMajor >= 3) {
    m.write16(kEnvironmentSegment, o, 1);
    o = static_cast<uint16_t>(o + 2);
    m.writeBlock(kEnvironmentSegment, o, config_.programPath.data(), static_cast<uint32_t>(config_.programPath.size()));
    o = static_cast<uint16_t>(o + config_.programPath.size());
    m.write8(kEnvironmentSegment, o, 0);
  }
}

void DosKernel::service(Regs& r) {
  switch (r.ah()) {
    case 0x06:
      // Only the bell character has an effect; other characters are just returned in AL.
      if (r.dl() == 0x07) machine_.bell();
      r.setAl(r.dl());
      break;
    case 0x25:
      machine_.setVector(r.al(), {r.ds, r.dx});
      break;
    case 0x30:
      r.setAl(config_.versionMajor);
      r.setAh(config_.versionMinor);
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35: {
      const FarPtr v = machine_.vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x4C:
      machine_.terminate(r.al());
    case 0x62:
      r.bx = kProgramSegment;
      break;
    default:
      // Unknown functions report failure by the carry flag, with code 1 in AX.
      r.ax = 1;
      r.setCarry(true);
      break;
  }
}

}  // namespace platform
