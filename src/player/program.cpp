/*
 * Ends the program at once, handing exit code 0 to machine.terminate.
 */
#include "player/program.h"

namespace player {

void ProgramMain(platform::Machine& machine) { machine.terminate(0); }

}  // namespace player
