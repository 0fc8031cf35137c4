/*
 * Copies text.size() bytes, with no terminator, before pointing the vector at offset 0 of the same
 * segment.
 */
#include "platform/cms/signature.h"

#include "platform/machine.h"

namespace platform {

void plantCmsSignature(Machine& machine, uint8_t vector, uint16_t segment, std::string_view text, uint16_t offset) {
  machine.memory().writeBlock(segment, offset, text.data(), static_cast<uint32_t>(text.size()));
  machine.setVector(vector, {segment, 0x0000});
}

}  // namespace platform
