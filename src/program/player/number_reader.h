#pragma once
// The number a typed text spells, read the way the repeat-count field
// reads it.
#include <string_view>

namespace player {

// Blanks, tabs and line breaks are skipped wherever they stand. A decimal:
// an optional sign, digits, a point, an exponent after E or D; reading
// stops at the first other character. After an ampersand an integer in
// hexadecimal (&H) or octal (&O, or the ampersand alone). A text that
// spells no number gives 0; one too large for a double gives infinity.
double ReadNumber(std::string_view text);

}  // namespace player
