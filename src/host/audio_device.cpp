#include "host/audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr uint32_t kFallbackRate = 48000;
constexpr double kMaxBufferSeconds = 0.020;

// The largest power of two that fits in 20 ms at `rate`.
uint32_t bufferFor(uint32_t rate) {
  uint32_t frames = 64;
  while (frames * 2 <= rate * kMaxBufferSeconds) frames *= 2;
  return frames;
}

// Sound libraries under SDL (ALSA's, say) write their complaints straight
// to stderr while SDL looks for a device; the one line that matters comes
// from SDL_GetError. Their noise goes nowhere while this lives.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(std::string& why) {
  const QuietStderr quiet;
  // Signals belong to the terminal, not to SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<AudioDevice> d(new AudioDevice());
  SDL_AudioSpec preferred{};
  uint32_t rate = kFallbackRate;
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq >= 8000 && preferred.freq <= 192000)
    rate = static_cast<uint32_t>(preferred.freq);
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(bufferFor(rate));
  want.callback = &AudioDevice::callback;
  want.userdata = d.get();
  SDL_AudioSpec got{};
  d->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (d->device_ == 0) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  d->rate_ = static_cast<uint32_t>(got.freq);
  d->frames_ = got.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  d->driver_ = driver ? driver : "?";
  return d;
}

AudioDevice::~AudioDevice() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void AudioDevice::attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) {
  SDL_LockAudioDevice(device_);
  sequencer_ = &sequencer;
  card_ = std::make_unique<platform::CmsCard>(rate_);
  card_->setVolume(volume);
  card_->setSink(&sink_);
  sink_.tap = tap;
  SDL_UnlockAudioDevice(device_);
}

void AudioDevice::pauseDevice(bool pause) {
  if (!pause && paused_.load(std::memory_order_relaxed)) restarted_.store(true, std::memory_order_release);
  paused_.store(pause, std::memory_order_release);
  SDL_PauseAudioDevice(device_, pause ? 1 : 0);
}

void AudioDevice::wake() {
  if (!sequencer_) return;
  // Under the device's lock: the callback cannot decide to pause in between.
  SDL_LockAudioDevice(device_);
  if (!suspended_.load(std::memory_order_relaxed) && sequencer_->audible()) pauseDevice(false);
  SDL_UnlockAudioDevice(device_);
}

void AudioDevice::suspend() {
  SDL_LockAudioDevice(device_);
  suspended_.store(true, std::memory_order_relaxed);
  pauseDevice(true);
  SDL_UnlockAudioDevice(device_);
}

void AudioDevice::resume() {
  suspended_.store(false, std::memory_order_relaxed);
  wake();
}

std::string AudioDevice::describe() const {
  return driver_ + ", " + std::to_string(rate_) + " Hz, " + std::to_string(frames_) + "-frame buffer";
}

void AudioDevice::callback(void* self, uint8_t* stream, int bytes) {
  static_cast<AudioDevice*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

void AudioDevice::fill(int16_t* out, uint32_t frames) {
  // A callback that comes more than a buffer late means the device ran dry.
  const uint64_t now = SDL_GetPerformanceCounter();
  const double since = static_cast<double>(now - lastCallback_) / static_cast<double>(SDL_GetPerformanceFrequency());
  if (!restarted_.exchange(false, std::memory_order_acq_rel) && since > 2.0 * frames / rate_)
    underruns_.fetch_add(1, std::memory_order_relaxed);
  lastCallback_ = now;

  if (!sequencer_ || !card_) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  sink_.out = out;
  sink_.room = frames;
  sequencer_->render(frames, *card_);
  if (sink_.room > 0) std::fill(sink_.out, sink_.out + 2 * sink_.room, int16_t{0});
  // Nothing to hear and the output at rest: the device may sleep. (SDL's
  // device lock is held here and is recursive.)
  if (!sequencer_->audible() && card_->settled()) pauseDevice(true);
}

void AudioDevice::DeviceSink::take(const float* interleaved, uint32_t frames) {
  const uint32_t n = std::min(frames, room);
  for (uint32_t i = 0; i < 2 * n; ++i) {
    const float v = std::clamp(interleaved[i], -1.0f, 1.0f) * 32767.0f;
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
  out += 2 * n;
  room -= n;
  if (tap) tap->take(interleaved, frames);
}

}  // namespace host
