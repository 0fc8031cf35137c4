/*
 * Spells one code point with the members of a limited character set, from the closest match to the
 * loosest: the code point itself, a table of signs, a member with that compatibility form, a table
 * of letters, the composed form, and last a decomposition whose parts are looked up one by one.
 * The set sorts its members and their forms once, on construction, and its binary searches rely on
 * that order. Whole texts can be composed too, by way of UTF-8 and utf8proc.
 */
#include "base/transliteration.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace base {

namespace {

struct Spelling {
  char32_t cp;
  std::u32string_view text;
};

// Signs with a usual spelling that is no Unicode decomposition; a sign
// with two spellings lists the better first (the bullet as the code page's
// bullet operator, else an asterisk).
constexpr std::array<Spelling, 22> kSigns = {{
    {0x00A9, U"(C)"},    {0x00AE, U"(R)"}, {0x20AC, U"EUR"},    {0x201A, U"'"},  {0x201B, U"'"},  {0x2032, U"'"},
    {0x201C, U"\""},     {0x201D, U"\""},  {0x201E, U"\""},     {0x201F, U"\""}, {0x2033, U"\""}, {0x300C, U"\""},
    {0x300D, U"\""},     {0x300E, U"\""},  {0x300F, U"\""},     {0x3001, U","},  {0x3002, U"."},  {0x30FC, U"-"},
    {0x2022, U"\u2219"}, {0x2022, U"*"},   {0x30FB, U"\u2219"}, {0x30FB, U"*"},
}};

// Latin letters that Unicode gives no decomposition.
constexpr std::array<Spelling, 25> kUndecomposed = {{
    {0x00C6, U"AE"}, {0x00E6, U"ae"}, {0x00D0, U"D"}, {0x00F0, U"d"},  {0x00D8, U"O"}, {0x00F8, U"o"},  {0x00DE, U"Th"},
    {0x00FE, U"th"}, {0x00DF, U"ss"}, {0x0110, U"D"}, {0x0111, U"d"},  {0x0126, U"H"}, {0x0127, U"h"},  {0x0131, U"i"},
    {0x0138, U"k"},  {0x0141, U"L"},  {0x0142, U"l"}, {0x014A, U"N"},  {0x014B, U"n"}, {0x0152, U"OE"}, {0x0153, U"oe"},
    {0x0166, U"T"},  {0x0167, U"t"},  {0x0192, U"f"}, {0x1E9E, U"SS"},
}};

bool spelledIn(std::u32string_view text, const CharacterSet& set) {
  return std::all_of(text.begin(), text.end(), [&](char32_t c) { return set.has(c); });
}

// The first spelling of `cp` in `table` that `set` can write.
template <size_t N>
std::optional<std::u32string> spellingOf(char32_t cp, const std::array<Spelling, N>& table, const CharacterSet& set) {
  // Row order decides between two spellings of one sign, and a row counts only if its whole text
  // can be written: without U+2219 in the set, U+2022 skips its first row and takes the asterisk.
  for (const Spelling& s : table)
    if (s.cp == cp && spelledIn(s.text, set)) return std::u32string(s.text);
  return std::nullopt;
}

// The compatibility decomposition of `cp`, marks stripped and look-alike
// punctuation lumped together (dashes as '-', quotes as '\'').
std::u32string decomposed(char32_t cp, utf8proc_option_t options) {
  std::array<utf8proc_int32_t, 32> buffer{};
  int boundClass = 0;
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buffer.data(), buffer.size(), options, &boundClass);
  // utf8proc returns the length it needs even when the buffer is too small, and a negative number
  // on an error; the code point then comes back as it was, not cut short.
  if (n < 0 || static_cast<size_t>(n) > buffer.size()) return std::u32string(1, cp);
  std::u32string out;
  for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buffer[i]);
  return out;
}

// Marks stay in this form, so é gives two code points and is not taken for the kin of a bare e.
constexpr auto kCompatibility = static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT);
constexpr auto kToBase =
    static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_STRIPMARK | UTF8PROC_LUMP);

// One code point of a decomposition in `set`.
std::optional<std::u32string> partIn(char32_t cp, const CharacterSet& set) {
  if (set.has(cp)) return std::u32string(1, cp);
  if (const auto kin = set.kinOf(cp)) return std::u32string(1, *kin);
  return spellingOf(cp, kUndecomposed, set);
}

bool isScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

CharacterSet::CharacterSet(std::u32string_view beyondAscii) : members_(beyondAscii.begin(), beyondAscii.end()) {
  std::sort(members_.begin(), members_.end());
  // Only a form of one code point that differs from its member is filed: the micro sign U+00B5
  // goes under U+03BC, while ½, whose form has three, is left out.
  for (char32_t m : members_)
    if (const std::u32string form = decomposed(m, kCompatibility); form.size() == 1 && form[0] != m)
      kin_.emplace_back(form[0], m);
  std::sort(kin_.begin(), kin_.end());
}

bool CharacterSet::has(char32_t cp) const {
  return (cp >= 0x20 && cp < 0x7F) || std::binary_search(members_.begin(), members_.end(), cp);
}

std::optional<char32_t> CharacterSet::kinOf(char32_t cp) const {
  // Zero sorts before any member, so the search lands on the first pair with this form; of several
  // members sharing it, the lowest code point wins.
  const auto it = std::lower_bound(kin_.begin(), kin_.end(), std::pair<char32_t, char32_t>{cp, 0});
  if (it == kin_.end() || it->first != cp) return std::nullopt;
  return it->second;
}

std::u32string composed(std::u32string_view text) {
  // Below the combining marks (U+0300) every text is composed already.
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x300; })) return std::u32string(text);
  std::string utf8;
  for (char32_t c : text) {
    // UTF-8 has no form for a surrogate or a value past U+10FFFF; with U+FFFD in its place the
    // rest can still be composed.
    const char32_t cp = isScalar(c) ? c : U'\uFFFD';
    std::array<utf8proc_uint8_t, 4> bytes{};
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), bytes.data());
    utf8.append(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n));
  }
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
                   &result, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  // utf8proc_map allocates its result with malloc, so free releases it on every way out.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
  if (n < 0) return std::u32string(text);
  std::u32string out;
  utf8proc_int32_t cp = 0;
  for (utf8proc_ssize_t i = 0; i < n;) {
    const utf8proc_ssize_t used = utf8proc_iterate(result + i, n - i, &cp);
    if (used <= 0) break;
    out += static_cast<char32_t>(cp);
    i += used;
  }
  return out;
}

std::optional<std::u32string> transliterated(char32_t cp, const CharacterSet& set) {
  if (set.has(cp)) return std::u32string(1, cp);
  if (!isScalar(cp)) return std::nullopt;
  // Signs come before decomposition, which would make two primes of the double prime U+2033
  // instead of one quotation mark.
  if (auto sign = spellingOf(cp, kSigns, set)) return sign;
  if (const auto whole = partIn(cp, set)) return whole;
  // A sign that is a letter the set holds (the angstrom sign as Å).
  if (const std::u32string same = composed(std::u32string(1, cp)); same.size() == 1 && set.has(same[0])) return same;
  std::u32string out;
  // One part that cannot be spelled refuses the whole. In plain ASCII, Ǿ (U+01FE) loses its accent
  // and leaves Ø, which the letter table turns into O.
  for (char32_t part : decomposed(cp, kToBase)) {
    const auto spelled = partIn(part, set);
    if (!spelled) return std::nullopt;
    out += *spelled;
  }
  return out;
}

}  // namespace base
