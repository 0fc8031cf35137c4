#pragma once
// The cell primitives: every touch of video memory by the picker and the
// field editor goes through these. With a non-zero snow port each single
// access (one byte or one 16-bit cell) waits for a retrace first, with
// interrupts off from the wait until the access is done; with port 0 the
// access is a plain one.
#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "program/screen/video_page.h"

namespace screen {

enum class CopyDirection { Ascending, Descending };

uint8_t VideoReadByte(platform::Machine& machine, VideoPlace place, uint16_t snowPort);
uint16_t VideoReadCell(platform::Machine& machine, VideoPlace place, uint16_t snowPort);
void VideoWriteByte(platform::Machine& machine, VideoPlace place, uint8_t value, uint16_t snowPort);
void VideoWriteCell(platform::Machine& machine, VideoPlace place, uint8_t character, uint8_t attribute,
                    uint16_t snowPort);
// count cells from place, each a character of text with the attribute;
// cells past the end of text get blanks.
void VideoWriteText(platform::Machine& machine, VideoPlace place, std::string_view text, int count, uint8_t attribute,
                    uint16_t snowPort);
// count cells from source to destination (each place names the first cell
// of its run). Descending copies the last cell first, so a run can be
// shifted right over itself. One wait covers the read and the write of a cell.
void VideoCopyCells(platform::Machine& machine, VideoPlace source, VideoPlace destination, int count,
                    CopyDirection direction, uint16_t snowPort);
void VideoFillCells(platform::Machine& machine, VideoPlace place, uint16_t cell, int count, uint16_t snowPort);

inline uint16_t makeCell(uint8_t character, uint8_t attribute) {
  return static_cast<uint16_t>(character | (attribute << 8));
}

}  // namespace screen
