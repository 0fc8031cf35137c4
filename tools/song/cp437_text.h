#pragma once
// Text from outside (a MIDI file's meta events, a --title) as code page 437
// for a song's header: UTF-8 when the bytes are that, else Windows-1252
// (Latin-1 with the typographic marks of 80h-9Fh). Characters the code page
// lacks are transliterated: the copyright sign as "(C)", accented letters to
// their code page 437 forms where it has them, else to the base letter,
// typographic quotes and dashes to ASCII; whatever else is left becomes '?'.
// Control characters become blanks; blanks at either end go.
#include <cstddef>
#include <string>
#include <string_view>

namespace song {

// At most `limit` bytes.
std::string cp437Text(std::string_view raw, size_t limit);

}  // namespace song
