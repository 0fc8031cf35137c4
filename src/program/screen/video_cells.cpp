#include "program/screen/video_cells.h"

#include <type_traits>

namespace screen {

namespace {

// A status port that never changes (no adapter behind it) must not hang
// the program: each stage of the wait gives up after this many reads.
constexpr int kRetraceReadLimit = 0x10000;

// One access under the retrace wait: the display seen drawing, interrupts
// off, the start of the next retrace, the access, interrupts on. Always
// inlined: every cell the program draws comes through here, and the
// access then needs no copy of its captures in memory.
template <class Access>
[[gnu::always_inline]] inline auto snowSafe(platform::Machine& machine, uint16_t snowPort, Access access) {
  if (snowPort == 0) return access();
  for (int i = 0; i < kRetraceReadLimit && (machine.in(snowPort)&1) != 0; ++i) {
  }
  machine.cli();
  for (int i = 0; i < kRetraceReadLimit && (machine.in(snowPort)&1) == 0; ++i) {
  }
  if constexpr (std::is_void_v<decltype(access())>) {
    access();
    machine.sti();
  } else {
    const auto value = access();
    machine.sti();
    return value;
  }
}

}  // namespace

uint8_t VideoReadByte(platform::Machine& machine, VideoPlace place, uint16_t snowPort) {
  return snowSafe(machine, snowPort, [&] { return machine.memory().read8(place.segment, place.offset); });
}

uint16_t VideoReadCell(platform::Machine& machine, VideoPlace place, uint16_t snowPort) {
  return snowSafe(machine, snowPort, [&] { return machine.memory().read16(place.segment, place.offset); });
}

void VideoWriteByte(platform::Machine& machine, VideoPlace place, uint8_t value, uint16_t snowPort) {
  snowSafe(machine, snowPort, [&] { machine.memory().write8(place.segment, place.offset, value); });
}

void VideoWriteCell(platform::Machine& machine, VideoPlace place, uint8_t character, uint8_t attribute,
                    uint16_t snowPort) {
  const uint16_t cell = makeCell(character, attribute);
  snowSafe(machine, snowPort, [&] { machine.memory().write16(place.segment, place.offset, cell); });
}

void VideoWriteText(platform::Machine& machine, VideoPlace place, std::string_view text, int count, uint8_t attribute,
                    uint16_t snowPort) {
  for (int i = 0; i < count; ++i) {
    // "AB" with count 4 gives A, B and two blanks; text longer than count is cut there.
    const auto character = static_cast<size_t>(i) < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
    VideoWriteCell(machine, place.advancedBy(2 * i), character, attribute, snowPort);
  }
}

void VideoCopyCells(platform::Machine& machine, VideoPlace source, VideoPlace destination, int count,
                    CopyDirection direction, uint16_t snowPort) {
  platform::Memory& memory = machine.memory();
  for (int n = 0; n < count; ++n) {
    // With count 3, Descending visits 2, 1, 0: in a shift right by one, cell 2 reaches 3 before
    // cell 1 lands on 2.
    const int i = direction == CopyDirection::Ascending ? n : count - 1 - n;
    const VideoPlace from = source.advancedBy(2 * i), to = destination.advancedBy(2 * i);
    snowSafe(machine, snowPort,
             [&] { memory.write16(to.segment, to.offset, memory.read16(from.segment, from.offset)); });
  }
}

void VideoFillCells(platform::Machine& machine, VideoPlace place, uint16_t cell, int count, uint16_t snowPort) {
  for (int i = 0; i < count; ++i) {
    const VideoPlace to = place.advancedBy(2 * i);
    snowSafe(machine, snowPort, [&] { machine.memory().write16(to.segment, to.offset, cell); });
  }
}

}  // namespace screen
