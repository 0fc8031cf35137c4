/*
 * Issues one driver request from a copy of the in-block, so the segment substitution and the flag
 * mask never change what the caller stored there.
 */
#include "program/player/driver_interface.h"

namespace player {

uint16_t CallDriver(platform::Machine& machine, uint8_t vector, DriverRegs& regs, uint16_t currentDs,
                    uint16_t currentEs) {
  platform::Regs r = regs.in;
  r.ds = regs.in.ds == kKeepSegment ? currentDs : regs.in.ds;
  r.es = regs.in.es == kKeepSegment ? currentEs : regs.in.es;
  r.flags = static_cast<uint16_t>(regs.in.flags & kDriverFlagsMask);
  machine.interrupt(vector, r);
  regs.out = r;
  return r.ax;
}

}  // namespace player
