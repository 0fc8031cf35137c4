// Planted: the program reaching up into the host.
#include "platform/machine.h"
#include "host/terminal/terminal.h"
