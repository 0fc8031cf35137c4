#pragma once
// How the resident CMS driver is installed.
#include <cstdint>
#include <optional>

namespace platform {

struct CmsConfig {
  std::optional<uint8_t> vector = 0x80;  // 80h..BFh; empty: no driver
  uint32_t sampleRate = 44100;           // output rate the sequencer renders at
};

}  // namespace platform
