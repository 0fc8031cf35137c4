/*
 * Sets up a toolkit with its machine and data segment.
 */
#include "dos/dos_toolkit.h"

namespace dos {

DosToolkit::DosToolkit(platform::Machine& machine, uint16_t dataSegment)
    : machine_(machine), dataSegment_(dataSegment) {}

}  // namespace dos
