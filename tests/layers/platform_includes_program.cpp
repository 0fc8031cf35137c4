// Planted: the emulated PC reaching up into the program.
#include "platform/machine.h"
#include "program/player/program.h"
