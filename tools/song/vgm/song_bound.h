#pragma once
// How large the song can be that importVgm makes of a log with the
// default options, told from the first bytes of the log's file alone: a
// folder shows a log as a song or as an album of parts without importing
// it when this says it fits one song.
//
// A log that does not loop plays each of its writes once and does not
// fade. Each write of its stream (3 bytes) makes at most one register
// write of the song (2 bytes), or three at another clock, where a write
// of a tone or an octave is retuned into both tones and their octave;
// each tick that holds writes costs at most one wait of the song (3
// bytes), and a wait of the log (at least a byte) must come before it.
// The log's waits (at most 65,535 samples in 3 bytes) bound how long the
// song lasts, and so its long waits. A log that loops is played again and
// fades out over 5 seconds at up to every tick: its header bounds nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace song {

// What the bound reads of a file: the header, whole, of any log, packed
// (gzip) or plain.
inline constexpr size_t kVgmHeadReadBytes = 4096;

// The most bytes of the song that the import with its default options
// makes of the log whose file begins with `head` (its first
// kVgmHeadReadBytes, or all of it when shorter) and is `fileBytes` long,
// when it makes one song. nullopt when the header does not bound it (a
// log that loops; a packed one whose header gives no end).
std::optional<uint64_t> vgmSongBound(std::span<const uint8_t> head, uint64_t fileBytes);

// Whether that import surely makes no more than one song (a log the
// import refuses makes none) of that file.
bool vgmMakesOneSong(std::span<const uint8_t> head, uint64_t fileBytes);

}  // namespace song
