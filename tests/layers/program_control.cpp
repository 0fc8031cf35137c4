// The program sees itself and the machine it talks through.
#include "platform/bios/data_area.h"
#include "platform/machine.h"
#include "program/player/program.h"
#include "program/screen/screen.h"
