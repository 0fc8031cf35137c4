#pragma once
// What a file given to import is, told by its content (never its name):
// a Standard MIDI File starts "MThd", a VGM log "Vgm " or is gzip data.
// For a file of neither kind, why, in the words of the kind its name says
// it should be.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace song {

// Whether `bytes` start as a Standard MIDI File does (a file cut short
// inside the signature counts: the MIDI reader says where it ends).
bool startsAsMidi(std::span<const uint8_t> bytes);

// "not a VGM log: the file is empty" for x.vgm, "not a Standard MIDI
// File: its 512 bytes are all zero" for x.mid, "neither a Standard MIDI
// File nor a VGM log: ..." for a name that says neither.
std::string neitherKindProblem(std::span<const uint8_t> bytes, std::string_view name);

}  // namespace song
