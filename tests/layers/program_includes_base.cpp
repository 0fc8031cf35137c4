// Planted: the program reaching for the host programs' shared pieces.
#include "platform/machine.h"
#include "base/message_text.h"
