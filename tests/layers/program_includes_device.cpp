// Planted: the program reaching past the machine interface into a device.
#include "platform/machine.h"
#include "platform/cms/driver.h"
