/*
 * Ties the screen toolkit to its machine without touching the hardware.
 */
#include "program/screen/screen.h"

namespace screen {

Screen::Screen(platform::Machine& machine) : machine_(machine) {}

}  // namespace screen
