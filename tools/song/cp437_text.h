#pragma once
// Text from outside (tags of other formats, the command line) as code page
// 437 bytes for a song's header: what the code page holds stays as it is,
// a letter it lacks becomes its base letter, anything else a '?'.
#include <string>
#include <string_view>

namespace song {

// The code points of UTF-8 text; a malformed sequence gives U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

// Code page 437 bytes for `text`: letters with marks the code page lacks
// lose them (ł l, ő o, Œ OE), typographic quotes, dashes and full-width
// forms become their ASCII kin, controls become blanks, and the rest '?'.
// No byte below 20h comes out, so the text never holds a control byte.
std::string cp437Transliterated(std::u32string_view text);

// UTF-8 in, code page 437 out, as above.
std::string cp437FromUtf8(std::string_view utf8);

}  // namespace song
