// Planted: the emulated PC reaching up into the host.
#include "platform/machine.h"
#include "host/sound/audio_device.h"
