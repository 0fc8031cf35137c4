#include "host/sound/sound_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/message_text.h"
#include "base/output_file.h"

namespace host {

namespace {

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// What a stream holds back before its first bytes go out: the header and
// then some, so that a short file leaves finished, whole.
constexpr size_t kHeldBytes = 64 * 1024;

void put32(std::string& bytes, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// A streamed WAV cannot have its lengths written at the end: they say
// "unknown" (all ones), as readers of a stream expect.
void markLengthUnknown(std::string& wav) {
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return;
  put32(wav, 4, 0xFFFFFFFF);
  for (size_t at = 12; at + 8 <= wav.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 4 + i])); };
    if (wav.compare(at, 4, "data") == 0) {
      put32(wav, at + 4, 0xFFFFFFFF);
      return;
    }
    const uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    at += 8 + size + (size & 1);
  }
}

// Silence that a file gains at its end becomes a hole where the file
// system has them (the file's length grows, its blocks do not): a long
// render of rests takes little room, and reads back as the zeros it is.
bool appendHole(int fd, const char* bytes, sf_count_t count) {
  constexpr sf_count_t kLeastHole = 4096;
  if (count < kLeastHole || std::any_of(bytes, bytes + count, [](char b) { return b != 0; })) return false;
  struct stat st {};
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || fstat(fd, &st) != 0 || at != st.st_size) return false;
  return ftruncate(fd, at + count) == 0 && lseek(fd, at + count, SEEK_SET) == at + count;
}

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A WAV file that stayed under 4 GiB is RIFF again at the end, but keeps
// RF64's extensible format chunk, which older readers refuse. For 16-bit
// PCM that chunk becomes the plain one in the same bytes: the format's 16
// bytes, then the rest as a JUNK chunk that readers skip.
void plainFormatChunk(int fd) {
  uint8_t head[256];
  const ssize_t n = pread(fd, head, sizeof head, 0);
  if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return;
  for (size_t at = 12; at + 8 + 40 <= static_cast<size_t>(n);) {
    const uint32_t size = get32(head + at + 4);
    if (std::memcmp(head + at, "fmt ", 4) == 0) {
      uint8_t* body = head + at + 8;
      const bool extensiblePcm = size == 40 && body[0] == 0xFE && body[1] == 0xFF && body[24] == 1 && body[25] == 0;
      if (!extensiblePcm) return;
      body[0] = 1;
      body[1] = 0;
      head[at + 4] = 16;  // the chunk's size, whose other bytes are 0 already
      std::memcpy(body + 16, "JUNK\x10\0\0\0", 8);
      std::memset(body + 24, 0, 16);
      [[maybe_unused]] const ssize_t w = pwrite(fd, head + at, 8 + 40, static_cast<off_t>(at));
      return;
    }
    at += 8 + size + (size & 1);
  }
}

// libsndfile's own words for what went wrong, without its "Error : ".
std::string libraryReason(SNDFILE* f) {
  std::string text = sf_strerror(f);
  for (const char* prefix : {"Error : ", "System error : "})
    if (text.rfind(prefix, 0) == 0) text.erase(0, std::strlen(prefix));
  if (!text.empty() && text.back() == '.') text.pop_back();
  return "the sound file could not be written (" + text + ")";
}

}  // namespace

// libsndfile writes through this: to the temporary file, where it may seek
// as it likes, or to a stream, where what went out stays out.
struct SoundFile::Stream {
  base::OutputFile* out = nullptr;
  base::StopSignals* stop = nullptr;
  bool streamed = false;
  bool wav = false;
  std::string held;      // a stream's first bytes, not yet sent
  bool flowing = false;  // the held bytes have gone
  sf_count_t position = 0;
  sf_count_t sent = 0;  // bytes gone out
  sf_count_t length = 0;

  bool flushHeld() {
    if (wav) markLengthUnknown(held);
    return release();
  }
  bool release() {
    flowing = true;
    sent = static_cast<sf_count_t>(held.size());
    const bool written = out->write(held, stop);
    held.clear();
    held.shrink_to_fit();
    return written;
  }

  sf_count_t write(const char* bytes, sf_count_t count) {
    if (!flowing) {
      const auto end = static_cast<size_t>(position + count);
      if (end > held.size()) held.resize(end);
      std::memcpy(held.data() + position, bytes, static_cast<size_t>(count));
      position += count;
      length = std::max(length, position);
      if (held.size() >= kHeldBytes && !flushHeld()) return 0;
      return count;
    }
    const sf_count_t end = position + count;
    // A header rewritten at the end: it went out long ago.
    if (end <= sent) {
      position = end;
      return count;
    }
    if (position > sent && !out->write(std::string(static_cast<size_t>(position - sent), '\0'), stop)) return 0;
    const sf_count_t skip = std::max<sf_count_t>(sent - position, 0);
    if (!out->write(std::string_view(bytes + skip, static_cast<size_t>(count - skip)), stop)) return 0;
    sent = position = end;
    length = std::max(length, end);
    return count;
  }

  static Stream& of(void* user) { return *static_cast<Stream*>(user); }
  static SF_VIRTUAL_IO io() {
    SF_VIRTUAL_IO v{};
    v.get_filelen = [](void* user) -> sf_count_t {
      Stream& s = of(user);
      if (s.streamed) return s.length;
      struct stat st {};
      return fstat(s.out->descriptor(), &st) == 0 ? st.st_size : -1;
    };
    v.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      Stream& s = of(user);
      if (!s.streamed) return lseek(s.out->descriptor(), offset, whence);
      const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : s.length;
      if (base + offset < 0) return -1;
      return s.position = base + offset;
    };
    v.read = [](void* to, sf_count_t count, void* user) -> sf_count_t {
      Stream& s = of(user);
      if (s.streamed) return 0;
      const ssize_t n = ::read(s.out->descriptor(), to, static_cast<size_t>(count));
      return n < 0 ? 0 : n;
    };
    v.write = [](const void* from, sf_count_t count, void* user) -> sf_count_t {
      Stream& s = of(user);
      const auto* bytes = static_cast<const char*>(from);
      if (s.streamed) return s.write(bytes, count);
      if (appendHole(s.out->descriptor(), bytes, count)) return count;
      return s.out->write(std::string_view(bytes, static_cast<size_t>(count)), s.stop) ? count : 0;
    };
    v.tell = [](void* user) -> sf_count_t {
      Stream& s = of(user);
      return s.streamed ? s.position : lseek(s.out->descriptor(), 0, SEEK_CUR);
    };
    return v;
  }
};

bool isSoundFileName(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "wav" || ext == "flac";
}

std::unique_ptr<SoundFile> SoundFile::create(const std::string& path, uint32_t sampleRate, std::string& error,
                                             base::StopSignals* stop) {
  const std::string ext = lowerExtension(path);
  const std::string name = base::printable(path);
  if (ext != "wav" && ext != "flac") {
    error = name + ": give a file name ending in .wav or .flac";
    return nullptr;
  }
  std::unique_ptr<SoundFile> file(new SoundFile);
  std::string why;
  file->out_ = base::OutputFile::open(path, why);
  if (!file->out_) {
    error = name + ": " + why;
    return nullptr;
  }
  file->io_ = std::make_unique<Stream>();
  Stream& io = *file->io_;
  io.out = file->out_.get();
  io.stop = stop;
  io.streamed = file->out_->streamed();
  io.wav = ext == "wav";
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 2;
  // RF64 until the file turns out shorter than 4 GiB, then plain WAV; a
  // stream has no end to decide that at.
  if (io.wav)
    info.format = (io.streamed ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
  else
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SF_VIRTUAL_IO v = Stream::io();
  SNDFILE* f = sf_open_virtual(&v, SFM_WRITE, &info, &io);
  if (!f) {
    error = name + ": " + (!file->out_->error().empty() ? file->out_->error() : libraryReason(nullptr));
    return nullptr;
  }
  file->handle_ = f;
  if (io.wav && !io.streamed) sf_command(f, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // Samples beyond full scale (there should be none) clip instead of wrapping.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return file;
}

SoundFile::~SoundFile() {
  if (handle_ || (out_ && io_)) abandon();
}

void SoundFile::take(const float* interleaved, uint32_t frames) {
  if (!handle_ || !ok()) return;
  auto* f = static_cast<SNDFILE*>(handle_);
  if (sf_writef_float(f, interleaved, frames) != static_cast<sf_count_t>(frames))
    error_ = !out_->error().empty() ? out_->error() : libraryReason(f);
}

void SoundFile::closeHandle() {
  if (!handle_) return;
  auto* f = static_cast<SNDFILE*>(handle_);
  handle_ = nullptr;
  if (sf_close(f) != 0 && ok())
    error_ = !out_->error().empty() ? out_->error() : "the sound file could not be finished";
}

bool SoundFile::close() {
  if (!io_) return ok();
  closeHandle();
  if (ok() && !out_->error().empty()) error_ = out_->error();  // a header that did not go out
  if (ok() && io_->wav && !io_->streamed) plainFormatChunk(out_->descriptor());
  if (ok() && io_->streamed && !io_->flowing && !io_->release()) error_ = out_->error();
  if (ok() && !out_->commit()) error_ = out_->error();
  if (!ok()) out_->abandon();
  io_.reset();
  return ok();
}

void SoundFile::stopWaiting() {
  if (out_) out_->stopWaiting();
}

void SoundFile::abandon() {
  closeHandle();
  if (out_) out_->abandon();
  io_.reset();
}

}  // namespace host
