#pragma once
// The display adapters the emulated PC can be built with.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class Adapter {
  Mda,
  Hercules,
  Cga,
  EgaColour,
  EgaMono,
  EgaColourSwitches,      // EGA colour with switch bits 1 and 2 set
  VgaColour,
  VgaMono,
  VgaAnalogMonoOnColour,  // analog mono display on the colour controller
  McgaAnalogMono,         // active display code 0Bh
  McgaColour,
};

// The launcher's names for the models ("vga", "cga", ...).
std::optional<Adapter> adapterFromName(std::string_view name);
std::string_view adapterName(Adapter adapter);

}  // namespace platform
