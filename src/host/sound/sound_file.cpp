#include "host/sound/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace host {

namespace {

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

bool isSoundFileName(const std::string& path) {
  const std::string ext = lowerExtension(path);
  return ext == "wav" || ext == "flac";
}

std::unique_ptr<SoundFile> SoundFile::create(const std::string& path, uint32_t sampleRate, std::string& error) {
  const std::string ext = lowerExtension(path);
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 2;
  if (ext == "wav") info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  else if (ext == "flac") info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  else {
    error = path + ": give a file name ending in .wav or .flac";
    return nullptr;
  }
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    error = path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  // Samples beyond full scale (there should be none) clip instead of wrapping.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::unique_ptr<SoundFile>(new SoundFile(f));
}

SoundFile::~SoundFile() { close(); }

void SoundFile::take(const float* interleaved, uint32_t frames) {
  if (!handle_ || !ok()) return;
  auto* f = static_cast<SNDFILE*>(handle_);
  if (sf_writef_float(f, interleaved, frames) != static_cast<sf_count_t>(frames)) error_ = sf_strerror(f);
}

bool SoundFile::close() {
  if (handle_) {
    if (sf_close(static_cast<SNDFILE*>(handle_)) != 0 && ok()) error_ = "the file could not be closed";
    handle_ = nullptr;
  }
  return ok();
}

}  // namespace host
