#pragma once
// The program's entry: what DOS starts. Never returns normally: it ends
// through Machine::terminate (ProgramExit) with the DOS exit code.
#include "platform/machine.h"

namespace player {

[[noreturn]] void ProgramMain(platform::Machine& machine);

// The program's data segment: offsets 8800h..FFFFh belong to the player
// module (PlayStatus among them); below that to the toolkits.
inline constexpr uint16_t kPlayerDataStart = 0x8800;

}  // namespace player
