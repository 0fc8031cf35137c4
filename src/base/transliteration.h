#pragma once
// Text spelled with a smaller character set (code page 437 for a song's
// header, ASCII for messages outside a UTF-8 locale): what the set holds
// stays; a letter it lacks is decomposed and loses its marks (έ ε, ő o);
// a letter the set holds under another code point is found through its
// compatibility form (μ as the micro sign µ); a sign takes its usual
// spelling (© "(C)", ™ "TM", … "...", full-width forms their ASCII kin);
// the few Latin letters Unicode does not decompose take their base letter
// or letters (ł l, Œ OE). Decomposition and the compatibility forms are
// utf8proc's.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// Printable ASCII (20h to 7Eh) and the code points listed.
class CharacterSet {
 public:
  explicit CharacterSet(std::u32string_view beyondAscii = {});
  bool has(char32_t cp) const;
  // The member whose compatibility form is `cp` (µ for μ), if any.
  std::optional<char32_t> kinOf(char32_t cp) const;

 private:
  std::vector<char32_t> members_;                   // sorted
  std::vector<std::pair<char32_t, char32_t>> kin_;  // (form, member), sorted
};

// `text` with each letter and the combining marks after it made one code
// point where Unicode has one (NFC).
std::u32string composed(std::u32string_view text);

// `cp` spelled in `set`: one or more of its code points, none (a combining
// mark whose letter is gone), or nullopt when the set cannot spell it.
std::optional<std::u32string> transliterated(char32_t cp, const CharacterSet& set);

}  // namespace base
