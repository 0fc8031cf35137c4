#pragma once
// Text from outside (a MIDI file's meta events, a VGM log's tags, the
// command line) as code page 437 bytes for a song's header: what the code
// page holds stays as it is, anything else is transliterated as
// base/transliteration.h says (a letter it lacks becomes its base letter,
// a sign its usual spelling), and what has no spelling becomes '?'.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace song {

using base::decodeUtf8;

// Code page 437 bytes for `text`: letters with marks the code page lacks
// lose them (ł l, ő o, έ ε, Œ OE), letters it has under another code point
// are found (μ as µ), signs take their spelling (© (C), ™ TM), typographic
// quotes, dashes and full-width forms become their ASCII kin, controls
// become blanks, and the rest '?'.
// No byte below 20h comes out, so the text never holds a control byte.
std::string cp437Transliterated(std::u32string_view text);

// UTF-8 in, code page 437 out, as above.
std::string cp437FromUtf8(std::string_view utf8);

// Bytes of unknown encoding (a MIDI file's texts): UTF-8 when they are
// that, else Windows-1252 (Latin-1 with the typographic marks of 80h-9Fh),
// as above; blanks at either end go, and at most `limit` bytes stay.
std::string cp437Text(std::string_view raw, size_t limit);

}  // namespace song
