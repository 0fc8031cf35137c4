#pragma once
// The sound device: SDL2's audio subsystem only. The callback renders the
// driver's sequencer through the card into the device's buffer (and into a
// recorder, when one listens). Once the output has died away, a paused
// song pauses the device, and with nothing to play at all the device is
// closed (a paused SDL device still wakes up for every buffer); a play or
// resume starts it again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/sound/chip_state.h"
#include "platform/cms/card.h"
#include "platform/cms/sequencer.h"

namespace host {

class AudioDevice {
 public:
  // Finds the default output device and its preferred rate (stereo, a
  // buffer of at most about 20 ms). Null, with `why` set, when none can be
  // opened.
  static std::unique_ptr<AudioDevice> open(std::string& why);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  uint32_t sampleRate() const { return rate_; }
  uint32_t bufferFrames() const { return frames_; }

  // Renders `sequencer` from now on (the driver set up for external
  // rendering at sampleRate()). `tap`, if given, gets every sample played.
  void attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap);
  // Where the chips' state goes after every buffer (before attach; it
  // outlives the device).
  void publishTo(ChipStatePublisher* chipState) { chipState_ = chipState; }
  // Stops rendering for good (before the sequencer goes away).
  void detach();
  // After each driver request: opens the device when a song is to be heard.
  void wake();
  // Job control: silent and still while suspended, as if paused.
  void suspend();
  void resume();

  // The device is open and not paused.
  bool running() const;
  // Why the device could not be opened again when a song started, if it
  // could not: the songs have gone on silently since, in time.
  std::string lost() const;
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // "pulseaudio, 48000 Hz, 512-frame buffer"
  std::string describe() const;

 private:
  AudioDevice() = default;
  static void callback(void* self, uint8_t* stream, int bytes);
  void fill(int16_t* out, uint32_t frames);
  bool openDevice(std::string& why);  // with mutex_ held
  void closeDevice();                 // with mutex_ held
  void closerLoop();
  bool keepsTime() const;  // lost: the closer thread plays the song on, silently
  void renderSilently();

  struct DeviceSink final : platform::StereoSink {
    void take(const float* interleaved, uint32_t frames) override;
    int16_t* out = nullptr;
    uint32_t room = 0;  // frames left in the device's buffer
    platform::StereoSink* tap = nullptr;
  };

  uint32_t device_ = 0;  // 0: closed
  uint32_t rate_ = 0;
  uint32_t frames_ = 0;
  std::string driver_;
  platform::CmsSequencer* sequencer_ = nullptr;
  std::unique_ptr<platform::CmsCard> card_;
  DeviceSink sink_;
  ChipStatePublisher* chipState_ = nullptr;

  mutable std::mutex mutex_;  // device_ and the flags below; never taken by the callback
  std::condition_variable idleSignal_;
  bool suspended_ = false;
  bool stopping_ = false;
  std::string lost_;
  std::chrono::steady_clock::time_point silentFrom_{};
  uint64_t silentFrames_ = 0;
  bool silentRunning_ = false;
  std::thread closer_;

  std::atomic<bool> idle_{false};      // the callback found nothing to play and the output at rest
  std::atomic<bool> restarted_{true};  // the next callback starts a new run of callbacks
  std::atomic<uint64_t> underruns_{0};
  uint64_t lastCallback_ = 0;  // performance counter, audio thread only
};

}  // namespace host
