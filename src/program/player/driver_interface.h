#pragma once
// The sound driver interface: one software interrupt with a block of ten
// registers in and out.
#include <cstdint>

#include "platform/machine.h"

namespace player {

// Requests of the driver (AX in).
inline constexpr uint16_t kDriverVersion = 0x00FF;
inline constexpr uint16_t kDriverPause = 0x0200;
inline constexpr uint16_t kDriverResume = 0x0300;
inline constexpr uint16_t kDriverStop = 0x0400;
// A DS or ES field holding this keeps the segment register's current value.
inline constexpr uint16_t kKeepSegment = 0xFFFF;
inline constexpr uint16_t kDriverFlagsMask = 0x0FD5;

// Both blocks start at zero and are never reset: a caller sets only the
// in-fields it needs, the rest go in as the last call left them.
struct DriverRegs {
  platform::Regs in;
  platform::Regs out;
};

// Loads the registers from the in-block, issues INT vector, stores every
// register into the out-block and returns the AX that came back. DS and ES
// are currentDs and currentEs where their fields hold FFFFh.
uint16_t CallDriver(platform::Machine& machine, uint8_t vector, DriverRegs& regs, uint16_t currentDs,
                    uint16_t currentEs);

}  // namespace player
