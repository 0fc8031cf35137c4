#pragma once
// The sound device: SDL2's audio subsystem only. A thread of its own opens
// the device when a song is to be heard and closes it a little after the
// last sound has died away (a paused song included: a paused SDL device
// still wakes for every buffer), so that nothing runs while nothing plays.
// The audio callback renders the driver's sequencer through the card and
// the limiter into the device's buffer (and into a recorder, when one
// listens); it takes no lock and never waits. When no device can be had,
// or one goes away, the songs go on silently in time and the device is
// tried again at every request and every two seconds while a song plays.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/chip_state.h"
#include "host/sound/device_requests.h"
#include "host/sound/silent_time.h"
#include "host/sound/sound_output.h"
#include "platform/cms/card.h"
#include "platform/cms/limiter.h"
#include "platform/cms/sequencer.h"

namespace host {

class AudioDevice final : public SoundOutput {
 public:
  static constexpr uint32_t kBufferFrames = 1024;  // about 21 ms
  static constexpr std::chrono::milliseconds kRetry{2000};
  static constexpr std::chrono::milliseconds kLinger{250};  // from the last sound to the close

  // Starts the device's thread, which gets SDL's audio ready; no device
  // opens yet.
  AudioDevice();
  // Quick: an open device is only stopped (closing one waits for its
  // buffers to play out), and the process's end lets SDL go.
  ~AudioDevice() override;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Renders `sequencer` (set up for external rendering at sampleRate())
  // whenever it is to be heard. `tap`, if given, gets every sample played.
  void attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) override;
  // Where the chips' state goes after every buffer (before attach; it
  // outlives the device).
  void publishTo(ChipStatePublisher* chipState) override { chipState_ = chipState; }
  // Stops rendering for good (before the sequencer goes).
  void detach() override;
  // After each driver request, from any thread; never waits.
  void wake() override { requests_.wake(); }
  // The voices left out of what is heard and recorded (bit v for voice
  // v + 1), from any thread; never waits. The callback takes it up at its
  // next buffer (with SDL's two buffers it is heard within about 43 ms).
  void setSilencedVoices(uint16_t voices) override { silenced_.store(voices, std::memory_order_release); }
  // Job control: silent and still while suspended, as if paused.
  void suspend() override { requests_.suspend(); }
  void resume() override { requests_.resume(); }

  // A device is open and the callback renders into it.
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Whether a device ever opened, and why it could not be had when a song
  // was to be heard (empty when it always could).
  bool opened() const override { return opened_.load(std::memory_order_acquire); }
  std::string missing() const override { return requests_.missing(); }
  uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
  // "pulseaudio, 48000 Hz, 1024-frame buffer"
  std::string describe() const override;

 private:
  enum class Phase { Closed, Open, Silent };

  static void callback(void* self, uint8_t* stream, int bytes);
  void fill(int16_t* out, uint32_t frames);
  void countUnderruns(uint32_t frames);

  // The device's thread and what it does.
  void keep();
  void step();
  std::chrono::milliseconds nextTimeout() const;
  bool openDevice();
  void startDevice();
  void closeDevice();
  void goSilent(std::chrono::steady_clock::time_point from);
  void renderSilently();

  struct DeviceSink final : platform::StereoSink {
    void take(const float* interleaved, uint32_t frames) override;
    int16_t* out = nullptr;
    uint32_t room = 0;  // frames left in the device's buffer
    platform::StereoSink* tap = nullptr;
  };

  // Set before the thread starts or while no callback can run.
  platform::CmsSequencer* sequencer_ = nullptr;
  std::unique_ptr<platform::CmsCard> card_;
  std::unique_ptr<platform::PeakLimiter> limiter_;
  DeviceSink sink_;
  ChipStatePublisher* chipState_ = nullptr;
  std::vector<std::string> drivers_;  // SDL's audio drivers to try, in order
  bool namedDrivers_ = false;         // named by SDL_AUDIODRIVER

  // The device's thread's own.
  Phase phase_ = Phase::Closed;
  std::string driver_;  // the SDL driver initialised
  uint32_t device_ = 0;
  uint32_t frames_ = kBufferFrames;
  std::chrono::steady_clock::time_point idleSeen_{};  // when the callback was first seen idle
  bool idleNoted_ = false;
  SilentTime silent_;
  std::chrono::steady_clock::time_point retryAt_{};

  // Between the threads.
  DeviceRequests requests_;
  std::atomic<bool> running_{false};
  std::atomic<bool> opened_{false};
  std::atomic<uint32_t> live_{0};      // the device the callback renders into
  std::atomic<bool> idle_{false};      // the callback has nothing to play and the output is at rest
  std::atomic<bool> lost_{false};      // the callback saw the device go
  std::atomic<int64_t> lostAt_{0};     // steady clock, nanoseconds
  std::atomic<bool> restarted_{true};  // the next callback starts a new run of callbacks
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint16_t> silenced_{0};

  // The callback's own.
  double runStart_ = 0;  // seconds: when the run's first callback came (moved on for drift)
  double latest_ = 0;    // the latest start of play that the callbacks so far allow
  double supplied_ = 0;  // frames given in this run

  std::thread thread_;
};

}  // namespace host
