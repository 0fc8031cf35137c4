#pragma once
// The one reading of UTF-8 that every part of both programs shares (the
// messages, the keys typed, the texts of a song's files). A character is
// the shortest form of a code point up to U+10FFFF that is no surrogate;
// anything else is malformed, and each malformed stretch is the longest
// start of a sequence that could have gone on to be a character (at least
// one byte), as Unicode recommends: "\xE2\x82(" is one malformed stretch
// and a '(', "\xC0\xAF" two stretches of one byte (C0 starts nothing).
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

struct Utf8Step {
  enum Kind {
    Character,  // `codePoint`, in `length` bytes
    Malformed,  // `length` bytes that are no character
    Truncated,  // all of the bytes (`length`) start a character that needs more
  } kind;
  char32_t codePoint = 0;
  size_t length = 0;
};

// What starts `bytes` (at least one byte).
Utf8Step utf8Step(std::string_view bytes);

// The code points of `utf8`; each malformed or truncated stretch gives one
// U+FFFD (and clears *wellFormed when given).
std::u32string decodeUtf8(std::string_view utf8, bool* wellFormed = nullptr);

}  // namespace base
