#include "program/player/program.h"

#include "program/dos/toolkit.h"
#include "program/player/player.h"
#include "program/screen/screen.h"

namespace player {

void ProgramMain(platform::Machine& machine) {
  // The program's data segment is its PSP segment.
  platform::Regs psp{.ax = 0x6200};
  machine.interrupt(0x21, psp);
  screen::Screen screen(machine);
  dos::DosToolkit dos(machine, psp.bx);
  dos.IgnoreCtrlBreak(0);
  Player player(machine, screen, dos, psp.bx);
  player.StartUp();
}

}  // namespace player
