#pragma once
// The GD3 tag of a VGM log: "Gd3 ", version 1.00, the byte length, then
// eleven strings in UTF-16LE, each ended by 0000h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace song {

enum Gd3Field : size_t {
  kGd3Track,
  kGd3TrackOriginal,
  kGd3Game,
  kGd3GameOriginal,
  kGd3System,
  kGd3SystemOriginal,
  kGd3Author,
  kGd3AuthorOriginal,
  kGd3Date,
  kGd3LoggedBy,
  kGd3Notes,
  kGd3Fields
};

using Gd3Texts = std::array<std::u32string, kGd3Fields>;

struct Gd3Error {
  size_t offset;  // in the file
  std::string message;
};

// The tag at `at` of `file`, which must hold all of it.
std::variant<Gd3Texts, Gd3Error> readGd3(std::span<const uint8_t> file, size_t at);

std::vector<uint8_t> gd3Bytes(const Gd3Texts& texts);

// The English string of a pair, or the original-script one when that is empty.
const std::u32string& gd3Preferred(const Gd3Texts& texts, Gd3Field english);

// UTF-8 of the code points, for messages.
std::string utf8Of(std::u32string_view text);

}  // namespace song
