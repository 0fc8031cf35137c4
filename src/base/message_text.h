#pragma once
// Text from outside (file names, options, bytes of a file) as it may go into
// a message on a terminal: control bytes and whatever is not to be shown
// raw become \xNN escapes (a character as \uXXXX), and a long text is cut
// with "...". What a message quotes can then never move the cursor,
// retitle the window, turn the line's direction or fill the screen.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

enum class NonAscii {
  KeepUtf8,  // well-formed UTF-8 stays as it is (names in the user's language)
  Escape,    // every byte from 80h up is escaped (bytes of a song or note list)
};

// At most `limit` characters of `raw` (an escape counts as one), then "..."
// when some were left out.
std::string printable(std::string_view raw, size_t limit = 80, NonAscii nonAscii = NonAscii::KeepUtf8);

// The characters a terminal shows: UTF-8, or (outside a UTF-8 locale)
// 7-bit ASCII.
enum class Charset { Utf8, Ascii };

// That of the user's locale (LC_ALL, LC_CTYPE, LANG), as the screen takes it.
Charset localeCharset();

// Whatever goes on standard error, as a terminal in `charset` may show it:
// tabs, line ends and printable ASCII stay; other controls, C1 controls
// and the controls that turn the direction of a line (U+202A..U+202E,
// U+2066..U+2069, U+200E, U+200F, U+061C) are escaped; other characters
// stay in UTF-8 or, in ASCII, are transliterated as a song's texts are
// (é e, © "(C)") or else escaped; malformed bytes are escaped.
std::string terminalText(std::string_view text, Charset charset);

}  // namespace base
