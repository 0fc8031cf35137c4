#pragma once
// Text from outside (file names, options, bytes of a file) as it may go into
// a message on a terminal: control bytes and whatever is not to be shown
// raw become \xNN escapes, and a long text is cut with "...". What a message
// quotes can then never move the cursor, retitle the window or fill the
// screen.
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

}  // namespace base
