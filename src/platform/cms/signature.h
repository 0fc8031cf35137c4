#pragma once
// The resident driver's mark: the program finds the driver by these bytes
// at offsets 0104h..0109h of the segment of a vector in 80h..BFh.
#include <cstdint>
#include <string_view>

namespace platform {

class Machine;

inline constexpr std::string_view kCmsSignature = "CMSDRV";
inline constexpr uint16_t kCmsSignatureOffset = 0x0104;
inline constexpr uint8_t kCmsFirstVector = 0x80;
inline constexpr uint8_t kCmsLastVector = 0xBF;

// Writes `text` at `offset` of `segment` and points vector n at segment:0000
// (no service there: an INT to it does nothing). Tests use it to plant extra
// or misspelt copies of the mark.
void plantCmsSignature(Machine& machine, uint8_t vector, uint16_t segment, std::string_view text = kCmsSignature,
                       uint16_t offset = kCmsSignatureOffset);

}  // namespace platform
