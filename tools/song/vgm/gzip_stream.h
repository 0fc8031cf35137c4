#pragma once
// gzip streams in memory, through zlib: unpacked with a limit on what
// comes out (a small file may unpack to gigabytes), packed whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace song {

// The two bytes every gzip stream starts with.
bool isGzip(std::span<const uint8_t> bytes);

struct GunzipError {
  size_t offset;  // in the packed bytes; in the unpacked ones when `unpacked`
  bool unpacked = false;
  std::string message;
};

// The bytes of one gzip stream, or of several laid one after another.
// Anything after the last of them is not looked at.
std::variant<std::vector<uint8_t>, GunzipError> gunzip(std::span<const uint8_t> packed, size_t limit);

// The first `wanted` bytes that gunzip would give of `packed`, or fewer:
// those unpacked before `packed` ends or a fault is met.
std::vector<uint8_t> gunzipHead(std::span<const uint8_t> packed, size_t wanted);

// nullopt when zlib fails (out of memory).
std::optional<std::vector<uint8_t>> gzip(std::span<const uint8_t> bytes);

}  // namespace song
