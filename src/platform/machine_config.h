#pragma once
// What a machine is built with: the launcher and the tests fill this in.
#include <cstdint>
#include <optional>

#include "platform/cms/config.h"
#include "platform/dos/config.h"
#include "platform/bios/video_adapter.h"

namespace platform {

class Clock;

enum class MouseSetup {
  Working,  // a mouse driver that answers
  None,     // no driver: vector 33h has segment 0
  Silent,   // vector 33h points at a handler that does not answer
};

struct MachineConfig {
  Adapter adapter = Adapter::VgaColour;
  MouseSetup mouse = MouseSetup::Working;
  DosConfig dos;
  CmsConfig cms;           // cms.vector empty: built without the sound driver
  Clock* clock = nullptr;  // not owned; null: the machine keeps a virtual clock of its own
};

}  // namespace platform
