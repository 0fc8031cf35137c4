#pragma once
// Stereo sound files through libsndfile: WAV or FLAC (16-bit) chosen by
// the name's extension.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cms/card.h"

namespace host {

class SoundFile final : public platform::StereoSink {
 public:
  // Creates (or replaces) `path`; null with `error` set when the name has
  // neither extension or the file cannot be made.
  static std::unique_ptr<SoundFile> create(const std::string& path, uint32_t sampleRate, std::string& error);
  ~SoundFile() override;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  void take(const float* interleaved, uint32_t frames) override;
  // False once a write has failed (disk full, say); the text says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Flushes and closes; false (with error()) when that failed.
  bool close();

 private:
  explicit SoundFile(void* handle) : handle_(handle) {}
  void* handle_;
  std::string error_;
};

// True for names the files can be written under (.wav, .flac, any case).
bool isSoundFileName(const std::string& path);

}  // namespace host
