/*
 * Unpacks and packs gzip data held in memory by driving zlib's stream interface. Full unpacking
 * feeds the input in pieces zlib can count, grows the output chunk by chunk and reports where it
 * failed; the head variant fills one fixed buffer and simply keeps what it got. Both carry on into
 * a further stream when its two opening bytes follow the end of one. Packing is a single call into
 * a buffer sized beforehand.
 */
#include "song/vgm/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "song/format/song_file.h"

namespace song {

namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, gzip framing
constexpr size_t kChunk = 1 << 16;

// zlib counts in 32-bit lengths: hand it at most this much at once.
constexpr size_t kMostAtOnce = std::numeric_limits<uInt>::max();

// Owns zlib's unpacking state, so that each early return frees it. Copying is barred because two
// copies would both end the same state.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, kGzipWindow) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

bool isGzip(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

std::variant<std::vector<uint8_t>, GunzipError> gunzip(std::span<const uint8_t> packed, size_t limit) {
  Inflater inflater;
  if (!inflater.ok()) return GunzipError{0, false, "zlib cannot start unpacking"};
  z_stream& z = inflater.z();
  std::vector<uint8_t> out;
  size_t in = 0;  // bytes of `packed` handed to zlib so far
  z.next_in = const_cast<Bytef*>(packed.data());
  for (;;) {
    if (z.avail_in == 0 && in < packed.size()) {
      const size_t n = std::min(packed.size() - in, kMostAtOnce);
      z.next_in = const_cast<Bytef*>(packed.data() + in);
      z.avail_in = static_cast<uInt>(n);
      in += n;
    }
    const size_t before = out.size();
    const uInt inBefore = z.avail_in;
    // Growing may move the buffer, so the output pointer is set anew on each pass. The second
    // resize then cuts off what zlib left unfilled.
    out.resize(before + kChunk);
    z.next_out = out.data() + before;
    z.avail_out = static_cast<uInt>(kChunk);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.resize(before + kChunk - z.avail_out);
    // With 100 bytes handed over and 8 unread, this is 92.
    const size_t at = in - z.avail_in;  // the next packed byte zlib would read
    // Checked after each chunk, so `out` overshoots the limit by at most 64 KiB before the
    // refusal. Exactly `limit` bytes pass.
    if (out.size() > limit)
      return GunzipError{limit, true,
                         "the gzip stream unpacks to more than the " + grouped(limit) + " bytes read of a log"};
    switch (status) {
      case Z_STREAM_END:
        // Another gzip stream may follow this one.
        if (!isGzip(packed.subspan(at))) return out;
        // The reset leaves the input position alone, so the next stream is read from where this
        // one ended and its bytes are appended to `out`.
        inflateReset(&z);
        break;
      case Z_OK: break;
      case Z_BUF_ERROR:
        // zlib could make no progress although a fresh chunk of output was free: with all input
        // used up, the stream was cut short.
        if (z.avail_in == 0 && in >= packed.size())
          return GunzipError{packed.size(), false, "the gzip stream ends early"};
        if (out.size() == before && z.avail_in == inBefore)
          return GunzipError{at, false, "the gzip stream cannot be unpacked"};
        break;
      case Z_DATA_ERROR:
        return GunzipError{at, false,
                           std::string("the gzip stream is damaged") + (z.msg ? std::string(" (") + z.msg + ")" : "")};
      case Z_MEM_ERROR: return GunzipError{at, false, "not enough memory to unpack the gzip stream"};
      default: return GunzipError{at, false, "the gzip stream cannot be unpacked"};
    }
  }
}

std::vector<uint8_t> gunzipHead(std::span<const uint8_t> packed, size_t wanted) {
  std::vector<uint8_t> out(wanted);
  Inflater inflater;
  // Input and output are each handed over in one go, so sizes beyond zlib's 32-bit counts give an
  // empty result.
  if (!inflater.ok() || packed.size() > kMostAtOnce || wanted > kMostAtOnce) return {};
  z_stream& z = inflater.z();
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(wanted);
  while (z.avail_out > 0) {
    const int status = inflate(&z, Z_NO_FLUSH);
    // Another gzip stream may follow one that ends.
    if (status == Z_STREAM_END && isGzip(packed.subspan(packed.size() - z.avail_in))) {
      inflateReset(&z);
      continue;
    }
    // A final end, a cut-off input and damage all stop here alike; the bytes unpacked until then
    // are kept.
    if (status != Z_OK) break;
  }
  out.resize(wanted - z.avail_out);
  return out;
}

std::optional<std::vector<uint8_t>> gzip(std::span<const uint8_t> bytes) {
  z_stream z{};
  if (bytes.size() > kMostAtOnce ||
      deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // The bound leaves room for the worst case, so one deflate call can finish; any status but
  // Z_STREAM_END counts as failure.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  // The size is taken before deflateEnd, which runs before the status is tested so that failure
  // frees the state too.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace song
