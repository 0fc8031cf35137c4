/*
 * Builds log bytes for tests in two stages. The chained calls just record header fields, command
 * bytes, a loop position and a tag; bytes() then lays them out and computes the offsets that
 * depend on the final layout. Calls that append commands, and loopHere(), take effect in call
 * order, while version, tag and packing may be set at any point. Since bytes() is const, one log
 * can be rendered repeatedly.
 */
#pragma once
// VGM logs made by the tests, byte by byte: a header of any version, the
// commands, a loop point, a GD3 tag, and gzip around it all when asked.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vgm_test {

class Log {
 public:
  Log& version(uint32_t bcd, size_t dataStart) {
    version_ = bcd;
    dataStart_ = dataStart;
    return *this;
  }
  Log& clock(uint32_t hz) { return field(0xC8, hz); }
  // Fields are written in call order, so a later value at the same offset wins; that is how
  // clock() replaces the default at 0xC8.
  Log& field(size_t at, uint32_t value) {
    fields_.emplace_back(at, value);
    return *this;
  }
  // A nonzero chip sets bit 7 of the register byte: register 0x08 is sent as 0x88.
  Log& write(uint8_t reg, uint8_t value, int chip = 0) {
    return raw({0xBD, static_cast<uint8_t>(reg | (chip ? 0x80 : 0)), value});
  }
  // One wait command holds 16 bits, so longer waits are split: 100000 becomes 65535 plus 34465
  // (bytes A1 86). Zero adds no command.
  Log& wait(uint32_t samples) {
    for (; samples > 0xFFFF; samples -= 0xFFFF) raw({0x61, 0xFF, 0xFF});
    return samples ? raw({0x61, static_cast<uint8_t>(samples), static_cast<uint8_t>(samples >> 8)}) : *this;
  }
  Log& raw(std::initializer_list<uint8_t> bytes) {
    commands_.insert(commands_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The loop point here, `samples` long as the header says (0: no loop).
  Log& loopHere(uint32_t samples) {
    loopAt_ = commands_.size();
    return field(0x20, samples);
  }
  Log& tag(std::array<std::u16string, 11> texts) {
    tag_ = std::move(texts);
    return *this;
  }
  Log& noEnd() {
    end_ = false;
    return *this;
  }
  Log& packed() {
    gzip_ = true;
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(dataStart_, 0);
    out[0] = 'V', out[1] = 'g', out[2] = 'm', out[3] = ' ';
    put(out, 0x08, version_);
    // Offsets in the header count from their own field, so data at 0x100 is stored here as 0xCC.
    if (version_ >= 0x150) put(out, 0x34, static_cast<uint32_t>(dataStart_ - 0x34));
    // A field at or past the data start is not in the header.
    for (const auto& [at, value] : fields_)
      if (at + 4 <= dataStart_) put(out, at, value);
    out.insert(out.end(), commands_.begin(), commands_.end());
    if (end_) out.push_back(0x66);
    if (loopAt_) put(out, 0x1C, static_cast<uint32_t>(dataStart_ + *loopAt_ - 0x1C));
    if (tag_) {
      put(out, 0x14, static_cast<uint32_t>(out.size() - 0x14));
      std::vector<uint8_t> strings;
      for (const std::u16string& s : *tag_) {
        for (char16_t unit : s)
          strings.insert(strings.end(), {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
        strings.insert(strings.end(), {0, 0});
      }
      out.insert(out.end(), {'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0});
      put(out, out.size() - 4, static_cast<uint32_t>(strings.size()));
      out.insert(out.end(), strings.begin(), strings.end());
    }
    // Comes after the tag is appended, because the end offset covers it.
    put(out, 0x04, static_cast<uint32_t>(out.size() - 4));
    return gzip_ ? Gzip(out) : out;
  }

  static std::vector<uint8_t> Gzip(const std::vector<uint8_t>& plain) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper. The buffer is sized by
    // deflateBound, so a single Z_FINISH call can complete the stream.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(plain.size())));
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

 private:
  static void put(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4, 0);
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  uint32_t version_ = 0x171;
  size_t dataStart_ = 0x100;
  std::vector<std::pair<size_t, uint32_t>> fields_ = {{0xC8, 7159090}};
  std::vector<uint8_t> commands_;
  // Optional, so that a loop at command offset 0 differs from no loop.
  std::optional<size_t> loopAt_;
  std::optional<std::array<std::u16string, 11>> tag_;
  bool end_ = true;
  bool gzip_ = false;
};

}  // namespace vgm_test
