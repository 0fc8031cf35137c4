#pragma once
// Stereo sound files through libsndfile: WAV or FLAC (16-bit) chosen by
// the name's extension, written by the output rule of base/output_file.h
// (an unfinished file never replaces the old one). A WAV file that grows
// past 4 GiB is RF64; a shorter one stays plain WAV. To a pipe or device
// the sound streams: a WAV there says its length is unknown.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cms/card.h"

namespace base {
class OutputFile;
class StopSignals;
}  // namespace base

namespace host {

class SoundFile final : public platform::StereoSink {
 public:
  // Opens the way to `path`; null with `error` set (one line, the name
  // first) when the name has neither extension or the file cannot be
  // made. With `stop`, a stop signal ends a write that waits on a stream.
  static std::unique_ptr<SoundFile> create(const std::string& path, uint32_t sampleRate, std::string& error,
                                           base::StopSignals* stop = nullptr);
  // A file that was not closed is abandoned.
  ~SoundFile() override;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  void take(const float* interleaved, uint32_t frames) override;
  // False once a write has failed (disk full, say); the text says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Finishes the file and puts it in place; false (with error()) when
  // that failed, and then the old file stays.
  bool close();
  // Drops what was written; the old file stays as it was.
  void abandon();
  // A stream that waits for its reader gives up (see base::OutputFile);
  // safe from another thread while take() writes.
  void stopWaiting();

  struct Stream;

 private:
  SoundFile() = default;
  void closeHandle();

  std::unique_ptr<base::OutputFile> out_;
  std::unique_ptr<Stream> io_;
  void* handle_ = nullptr;
  std::string error_;
};

// True for names the files can be written under (.wav, .flac, any case).
bool isSoundFileName(const std::string& path);

}  // namespace host
