#include "host/sound/audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "host/sound/worker_signals.h"

#if defined(__SANITIZE_ADDRESS__)
// The sound libraries under SDL lose a little memory on each failed try
// for a device (ALSA's error output, PulseAudio's dead connections), and
// the device is tried again and again while it is missing: theirs to
// mend, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libasound.so\nleak:libpulse.so\n"; }
#endif

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSilentStep{50};  // how often a silent song is moved on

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

// The drivers SDL_AUDIODRIVER names (a comma list), else all that SDL has
// but its file and null ones, in SDL's order, and but its PipeWire one,
// which never brings the sound back once the server has gone away.
std::vector<std::string> driversToTry(bool& named) {
  std::vector<std::string> out;
  if (const char* env = std::getenv("SDL_AUDIODRIVER"); env && *env) {
    named = true;
    std::string_view list(env);
    while (!list.empty()) {
      const size_t comma = std::min(list.find(','), list.size());
      if (comma > 0) out.emplace_back(list.substr(0, comma));
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return out;
  }
  named = false;
  for (int i = 0, n = SDL_GetNumAudioDrivers(); i < n; ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    if (name != "disk" && name != "dummy" && name != "pipewire") out.push_back(name);
  }
  return out;
}

// A driver whose library is not even installed was never going to work;
// any other failure is worth reporting.
bool expected(const std::string& error) { return error.rfind("Failed loading", 0) != 0; }

std::string reasonOf(const std::string& driver, std::string error) {
  if (error.empty()) error = "unknown error";
  std::string lower = error;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.rfind(driver, 0) == 0 ? error : driver + ": " + error;
}

int64_t nanosOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

AudioDevice::AudioDevice() {
  // Signals belong to the terminal, not to SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  drivers_ = driversToTry(namedDrivers_);
  // Threads that SDL's drivers start inherit this thread's mask.
  const WorkerSignalMask mask;
  thread_ = std::thread([this] { keep(); });
}

AudioDevice::~AudioDevice() {
  // SDL's audio is left to the process's end: closing an open device waits
  // for its buffers to play out, and quitting a driver for its threads.
  // A device still open is stopped (no callback runs past detach), and a
  // later AudioDevice's first SDL_AudioInit closes it.
  detach();
}

void AudioDevice::attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) {
  // Nothing renders yet: a device opens only once a song is to be heard,
  // and the thread looks at the sequencer only after a request.
  card_ = std::make_unique<platform::CmsCard>(kRate);
  card_->setVolume(volume);
  limiter_ = std::make_unique<platform::PeakLimiter>(kRate);
  card_->setSink(limiter_.get());
  limiter_->setSink(&sink_);
  sink_.tap = tap;
  sequencer_ = &sequencer;
}

void AudioDevice::detach() {
  if (thread_.joinable()) {
    requests_.stop();
    thread_.join();
  }
  // No callback runs once this returns, and none will.
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
  running_.store(false, std::memory_order_release);
  sequencer_ = nullptr;
}

std::string AudioDevice::describe() const {
  return (driver_.empty() ? std::string("no device") : driver_) + ", " + std::to_string(kRate) + " Hz, " +
         std::to_string(frames_) + "-frame buffer";
}

// The device's thread.

void AudioDevice::keep() {
  {
    // SDL's audio made ready for the first song, with the first driver that
    // starts (which opens nothing yet).
    const QuietStderr quiet;
    for (const std::string& name : drivers_) {
      if (SDL_AudioInit(name.c_str()) == 0) {
        driver_ = name;
        break;
      }
    }
  }
  while (!requests_.stopping()) {
    requests_.wait(nextTimeout());
    if (requests_.stopping()) break;
    step();
  }
  SDL_TLSCleanup();  // SDL's error text for this thread, which SDL did not start
}

std::chrono::milliseconds AudioDevice::nextTimeout() const {
  using std::chrono::milliseconds;
  const auto until = [](Clock::time_point t) {
    return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(t - Clock::now()));
  };
  if (phase_ == Phase::Silent) return std::min(kSilentStep, until(retryAt_));
  if (phase_ == Phase::Open && idleNoted_) return until(idleSeen_ + kLinger);
  return milliseconds(-1);  // until a request, or the callback says it is idle or lost
}

void AudioDevice::step() {
  const bool requested = requests_.takeRequested();
  const bool suspended = requests_.suspended();
  const bool wanted = sequencer_ && !suspended && sequencer_->audible();
  const auto now = Clock::now();
  switch (phase_) {
    case Phase::Closed:
      if (wanted) {
        if (openDevice())
          startDevice();
        else
          goSilent(now);
      }
      break;
    case Phase::Open:
      if (lost_.load(std::memory_order_acquire)) {
        const Clock::time_point at{std::chrono::nanoseconds(lostAt_.load(std::memory_order_acquire))};
        closeDevice();
        requests_.noteLost("the device went away while a song played");  // a failed try to open it again will say why
        goSilent(at);
      } else if (idle_.load(std::memory_order_acquire) && !wanted) {
        if (!idleNoted_) {
          idleNoted_ = true;
          idleSeen_ = now;
        }
        if (suspended || now >= idleSeen_ + kLinger) closeDevice();
      } else {
        idleNoted_ = false;
      }
      break;
    case Phase::Silent:
      renderSilently();
      if (!wanted) {
        phase_ = Phase::Closed;  // paused, stopped or ended: nothing to keep in time
      } else if (requested || now >= retryAt_) {
        if (openDevice()) {
          renderSilently();  // up to the moment the device starts
          startDevice();
        } else {
          retryAt_ = now + kRetry;
        }
      }
      break;
  }
}

bool AudioDevice::openDevice() {
  const QuietStderr quiet;  // the screen is up
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(kBufferFrames);
  want.callback = &AudioDevice::callback;
  want.userdata = this;
  std::string why;
  // From the first driver each time: the one that failed may be back.
  for (const std::string& name : drivers_) {
    if (driver_ != name) {
      if (!driver_.empty()) SDL_AudioQuit();
      driver_.clear();
      if (SDL_AudioInit(name.c_str()) != 0) {
        const std::string error = SDL_GetError();
        if (why.empty() && (namedDrivers_ || expected(error))) why = reasonOf(name, error);
        continue;
      }
      driver_ = name;
    }
    SDL_AudioSpec got{};
    // SDL converts to and from the device's own format and rate.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (id != 0) {
      device_ = id;
      frames_ = got.samples;
      return true;
    }
    if (why.empty()) why = reasonOf(name, SDL_GetError());
  }
  if (why.empty()) why = drivers_.empty() ? "SDL has no audio driver" : "no audio driver could be started";
  requests_.noteMissing(why);
  return false;
}

void AudioDevice::startDevice() {
  lost_.store(false, std::memory_order_release);
  idle_.store(false, std::memory_order_release);
  idleNoted_ = false;
  restarted_.store(true, std::memory_order_release);
  live_.store(device_, std::memory_order_release);
  phase_ = Phase::Open;
  opened_.store(true, std::memory_order_release);
  running_.store(true, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::closeDevice() {
  running_.store(false, std::memory_order_release);
  SDL_CloseAudioDevice(device_);  // lets its buffers play out, and waits for a running callback
  device_ = 0;
  live_.store(0, std::memory_order_release);
  phase_ = Phase::Closed;
}

void AudioDevice::goSilent(Clock::time_point from) {
  phase_ = Phase::Silent;
  silent_.start(from);
  retryAt_ = Clock::now() + kRetry;
  renderSilently();
}

void AudioDevice::renderSilently() {
  // The song moves on as the clock does, heard by nobody (a recorder still
  // gets every sample).
  sink_.out = nullptr;
  sink_.room = 0;
  card_->setSilencedVoices(silenced_.load(std::memory_order_acquire));
  silent_.catchUp(kRate, [this](uint32_t n) { sequencer_->render(n, *card_); });
  if (chipState_) chipState_->publish(*card_, *sequencer_, 0);
}

// The audio callback.

void AudioDevice::callback(void* self, uint8_t* stream, int bytes) {
  static_cast<AudioDevice*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

void AudioDevice::fill(int16_t* out, uint32_t frames) {
  std::fill(out, out + 2 * frames, int16_t{0});
  countUnderruns(frames);
  if (lost_.load(std::memory_order_acquire)) return;  // the song is kept in time elsewhere now
  if (SDL_GetAudioDeviceStatus(live_.load(std::memory_order_acquire)) != SDL_AUDIO_PLAYING) {
    // Gone (the server died, the card was unplugged): SDL goes on calling
    // at the device's pace, but the song is better kept by the clock.
    lostAt_.store(nanosOf(Clock::now()), std::memory_order_release);
    lost_.store(true, std::memory_order_release);
    requests_.signal();
    return;
  }
  sink_.out = out;
  sink_.room = frames;
  card_->setSilencedVoices(silenced_.load(std::memory_order_acquire));
  bool rest;
  if (requests_.suspended()) {
    card_->setMuted(true);
    rest = card_->settled() && limiter_->settled();
    if (!rest) card_->advance(frames);  // the fade, and the song holds still
  } else {
    card_->setMuted(false);
    sequencer_->render(0, *card_);  // takes up the requests
    rest = sequencer_->still() && card_->settled() && limiter_->settled();
    if (!rest) sequencer_->render(frames, *card_);
  }
  // The chips now hold what the end of this buffer will sound: heard once
  // the buffer queued before this one and this one have played.
  if (chipState_) chipState_->publish(*card_, *sequencer_, 2'000'000ull * frames / kRate);
  if (rest && !idle_.exchange(true, std::memory_order_acq_rel)) requests_.signal();
  if (!rest) idle_.store(false, std::memory_order_release);
}

void AudioDevice::countUnderruns(uint32_t frames) {
  // The device cannot play a frame before it has been given it: frame
  // supplied_ plays at the start of play plus supplied_ / rate at the
  // earliest, so play cannot have started before now minus that. When
  // that bound moves more than half a buffer past the run's first
  // callback, the device must have waited for data: it ran dry.
  const double now =
      static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
  const double span = frames / static_cast<double>(kRate);
  if (restarted_.exchange(false, std::memory_order_acq_rel)) {
    runStart_ = now;
    latest_ = now;
    supplied_ = 0;
  }
  latest_ = std::max(latest_, now - supplied_ / kRate);
  runStart_ += std::min(latest_ - runStart_, span * 0.002);  // the device's clock may be a little slow
  if (latest_ - runStart_ > span / 2) {
    underruns_.fetch_add(1, std::memory_order_relaxed);
    runStart_ = latest_;
  }
  supplied_ += frames;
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
