// The platform sees all of itself.
#include "platform/cms/driver.h"
#include "platform/dos/kernel.h"
#include "platform/machine.h"
