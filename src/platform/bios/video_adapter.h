#pragma once
// The display adapters the emulated PC can be built with, and what each one
// answers: its BIOS's display-combination and EGA-information calls, its CRT
// controller and the status port the adapter drives.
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
  EgaColourSwitches,  // EGA colour with switch bits 1 and 2 set
  VgaColour,
  VgaMono,
  VgaAnalogMonoOnColour,  // analog mono display on the colour controller
  McgaAnalogMono,         // active display code 0Bh
  McgaColour,
};

// The launcher's names for the models ("vga", "cga", ...).
std::optional<Adapter> adapterFromName(std::string_view name);
std::string_view adapterName(Adapter adapter);

// Answers of INT 10h 12h with BL = 10h on an EGA or VGA BIOS.
struct EgaInformation {
  uint8_t mono;      // BH: 0 colour mode, 1 mono mode
  uint8_t memory;    // BL: 0 64K .. 3 256K
  uint8_t features;  // CH: feature connector bits
  uint8_t switches;  // CL: switch settings
};

// Answers of INT 10h 1A00h on a VGA or MCGA BIOS (display codes).
struct DisplayCombination {
  uint8_t active;     // BL
  uint8_t alternate;  // BH
};

struct AdapterTraits {
  bool monoController;                                   // CRT controller at 3B4h (video at B000h), else 3D4h (B800h)
  bool herculesSync;                                     // 3BAh bit 7 follows the vertical sync
  std::optional<DisplayCombination> displayCombination;  // empty: 1A00h unsupported
  std::optional<EgaInformation> egaInformation;          // empty: 12h unsupported
  uint8_t charHeight;                                    // scan lines of a character in 25-row text
  uint16_t textMemory;                                   // bytes of text video memory the BIOS pages through
  bool fortyColumns;                                     // 40x25 text
  bool rows43, rows50;                                   // 80x43 (8x8 font in 350 lines), 80x50 (400 lines)
};

const AdapterTraits& traitsOf(Adapter adapter);

// The status port (CRT controller + 6: 3BAh or 3DAh).
inline uint16_t statusPortOf(Adapter adapter) { return traitsOf(adapter).monoController ? 0x3BA : 0x3DA; }

// What the status port reads for the n-th read since the machine started.
// The display runs through a frame of 16 reads: bit 0 (retrace, or the
// horizontal drive on an MDA) changes on every read, so a wait for either
// state ends at the next read; bit 3 is the vertical retrace on the colour
// port and the EGA/VGA mono port (the last read of each frame), the video
// signal on an MDA or Hercules card; bit 7 of a Hercules card is its
// vertical sync and changes within the frame; it stays 0 everywhere else.
uint8_t statusPortValue(Adapter adapter, uint32_t readIndex);

}  // namespace platform
