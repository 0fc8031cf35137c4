#include "host/sound/audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "host/sound/worker_signals.h"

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
  const WorkerSignalMask mask;  // for whatever threads SDL's drivers start
  // Signals belong to the terminal, not to SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<AudioDevice> d(new AudioDevice());
  SDL_AudioSpec preferred{};
  d->rate_ = kFallbackRate;
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq >= 8000 && preferred.freq <= 192000)
    d->rate_ = static_cast<uint32_t>(preferred.freq);
  d->frames_ = bufferFor(d->rate_);
  // Opened once to be sure there is a device and to learn its rate; it
  // stays closed until a song plays.
  const std::lock_guard<std::mutex> lock(d->mutex_);
  if (!d->openDevice(why)) return nullptr;
  d->closeDevice();
  return d;
}

bool AudioDevice::openDevice(std::string& why) {
  const QuietStderr quiet;  // the screen may be up
  const WorkerSignalMask mask;  // the audio thread starts here
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate_);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(frames_);
  want.callback = &AudioDevice::callback;
  want.userdata = this;
  SDL_AudioSpec got{};
  // The first open may move to the device's own rate; later ones keep it
  // (the sequencer runs at it).
  const int changes = driver_.empty() ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &got, changes);
  if (id == 0) {
    why = SDL_GetError();
    return false;
  }
  device_ = id;
  rate_ = static_cast<uint32_t>(got.freq);
  frames_ = got.samples;
  if (driver_.empty()) {
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "?";
  }
  return true;
}

void AudioDevice::closeDevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
}

AudioDevice::~AudioDevice() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  idleSignal_.notify_all();
  if (closer_.joinable()) closer_.join();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closeDevice();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) {
  const std::lock_guard<std::mutex> lock(mutex_);
  sequencer_ = &sequencer;
  card_ = std::make_unique<platform::CmsCard>(rate_);
  card_->setVolume(volume);
  card_->setSink(&sink_);
  sink_.tap = tap;
  if (!closer_.joinable()) {
    const WorkerSignalMask mask;
    closer_ = std::thread([this] { closerLoop(); });
  }
}

void AudioDevice::detach() {
  const std::lock_guard<std::mutex> lock(mutex_);
  closeDevice();
  sequencer_ = nullptr;
}

void AudioDevice::wake() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!sequencer_ || suspended_ || !sequencer_->audible()) return;
  idle_.store(false, std::memory_order_release);
  if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING) return;
  if (!lost_.empty()) {
    idleSignal_.notify_all();
    return;
  }
  std::string why;
  if (device_ == 0 && !openDevice(why)) {
    // Gone since the start: the songs go on in time all the same, unheard.
    lost_ = why.empty() ? "unknown error" : why;
    idleSignal_.notify_all();
    return;
  }
  restarted_.store(true, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
}

bool AudioDevice::keepsTime() const {
  return !lost_.empty() && !suspended_ && sequencer_ && sequencer_->audible();
}

void AudioDevice::renderSilently() {
  const auto now = std::chrono::steady_clock::now();
  if (!silentRunning_) {
    silentRunning_ = true;
    silentFrom_ = now;
    silentFrames_ = 0;
  }
  const double seconds = std::chrono::duration<double>(now - silentFrom_).count();
  const auto due = static_cast<uint64_t>(seconds * rate_);
  sink_.out = nullptr;
  sink_.room = 0;
  while (silentFrames_ < due) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(due - silentFrames_, frames_));
    sequencer_->render(n, *card_);
    silentFrames_ += n;
  }
  if (chipState_) chipState_->publish(*card_, *sequencer_, 0);
}

std::string AudioDevice::lost() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

void AudioDevice::closerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (keepsTime()) {
      idleSignal_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping_; });
      if (stopping_) return;
      if (keepsTime()) renderSilently();
      continue;
    }
    silentRunning_ = false;
    idleSignal_.wait(lock, [this] { return stopping_ || idle_.load(std::memory_order_acquire) || keepsTime(); });
    if (stopping_) return;
    if (keepsTime()) continue;
    idle_.store(false, std::memory_order_release);
    // A play may have come since the callback looked. A paused song keeps
    // the device, paused, so that resuming is heard at once.
    if (device_ == 0 || !sequencer_ || sequencer_->audible()) continue;
    if (sequencer_->playing()) SDL_PauseAudioDevice(device_, 1);
    else closeDevice();
  }
}

void AudioDevice::suspend() {
  const std::lock_guard<std::mutex> lock(mutex_);
  suspended_ = true;
  closeDevice();
}

void AudioDevice::resume() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = false;
  }
  wake();
}

bool AudioDevice::running() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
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

  sink_.out = out;
  sink_.room = frames;
  sequencer_->render(frames, *card_);
  // Heard once the buffer queued before this one and this one have played.
  if (chipState_) chipState_->publish(*card_, *sequencer_, 2'000'000ull * frames / rate_);
  if (sink_.room > 0) std::fill(sink_.out, sink_.out + 2 * sink_.room, int16_t{0});
  // Nothing to hear and the output at rest: the device may close. The
  // closer thread does that; the callback only says so.
  // (Said again at every callback until it is done: no wake-up is lost.)
  if (!sequencer_->audible() && card_->settled()) {
    idle_.store(true, std::memory_order_release);
    idleSignal_.notify_one();
  }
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
