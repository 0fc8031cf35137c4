#pragma once
// How the resident CMS driver is installed.
#include <cstdint>
#include <optional>

namespace platform {

// Who moves the driver's song forward in time.
enum class CmsRendering {
  MachinePump,  // the machine's pump renders up to the machine clock's time (headless, --audio none)
  External,     // an audio thread calls CmsSequencer::render; the pump only reports PlayStatus
};

struct CmsConfig {
  std::optional<uint8_t> vector = 0x80;  // 80h..BFh; empty: no driver
  uint32_t sampleRate = 44100;           // output rate the sequencer renders at
  CmsRendering rendering = CmsRendering::MachinePump;
};

}  // namespace platform
