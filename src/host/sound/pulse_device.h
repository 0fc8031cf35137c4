#pragma once
// The player's own stream to the desktop's sound server through libpulse:
// PulseAudio, or PipeWire through its PulseAudio service (the server's
// name tells them apart). The server holds a deep buffer and asks for more
// rarely (on PulseAudio about 1.5 s, asked for a third at a time; PipeWire
// cycles at most 2,048 frames and a cork acts only at the next cycle, so
// there the buffer less twice the request, which PipeWire takes for the
// stream's latency, is 1,024 frames: a pause within its 21 ms cycle, and
// a request every third cycle), and the render runs
// ahead by that much. What is heard is the truth: every change (a pause,
// a stop, a play, anything else that changes what the render would make)
// corks the stream, flushes what it holds unheard, and puts the song's
// state back to the moment heard (kept at block boundaries, the chips',
// the limiter's and the sequencer's), from where the render goes on. So a
// pause and a resume lose and repeat nothing, the song's end counts for
// the program when it is heard, the voice panel shows what is heard now,
// and a recording holds what was heard and never a block thrown away.
//
// Threads: libpulse's threaded main loop runs the stream's callbacks and
// renders into the server's buffer when it asks (without taking a lock of
// ours or allocating); a thread of our own takes the requests, opens the
// stream when a song is to be heard, closes it 250 ms after the last
// sound, and keeps the songs in time silently while the server is away
// (tried again every 2 s). The render's state is touched only under the
// main loop's lock, which libpulse holds around its callbacks.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace host {

class PulseDevice final : public SoundOutput, private platform::CmsHeardEnds {
 public:
  static constexpr uint32_t kBlock = 1024;         // frames rendered, published and kept at a time
  static constexpr uint32_t kKeepEvery = 16;       // blocks between two states kept
  static constexpr uint32_t kKept = 16;            // states kept: more than the deepest buffer
  static constexpr uint32_t kPulseTarget = 72000;  // frames in the server's buffer (1.5 s)
  static constexpr uint32_t kPulseRequest = 24000;
  static constexpr uint32_t kPipeWireTarget = 7168;
  static constexpr uint32_t kPipeWireRequest = 3072;
  static constexpr std::chrono::milliseconds kRetry{2000};
  static constexpr std::chrono::milliseconds kLinger{250};
  static constexpr std::chrono::milliseconds kSuspendWait{500};  // for the stream to close

  // Connects to the server at once (a few ms when one answers).
  PulseDevice();
  ~PulseDevice() override;
  PulseDevice(const PulseDevice&) = delete;
  PulseDevice& operator=(const PulseDevice&) = delete;

  // libpulse's main loop runs (else nothing can be played through it),
  // and a server answered the first connection.
  bool usable() const { return loop_ != nullptr; }
  bool answered() const { return answered_; }

  void attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) override;
  void publishTo(ChipStatePublisher* chipState) override { chipState_ = chipState; }
  void detach() override;
  // Any change to what the render would make (a driver request; a mute
  // of voices, say) comes here: the stream is flushed and rendered again
  // from what is heard, as for a pause (refresh()). A setting from outside
  // the song is kept in an atomic, read by setUpChips() for every card the
  // render goes on with, then wake() is called.
  void wake() override {
    requests_.wake();
    ask();
  }
  void setSilencedVoices(uint16_t voices) override {
    silenced_.store(voices, std::memory_order_release);
    wake();
  }
  // Job control: the stream is closed before the process stops (waiting a
  // little for our thread), so that a stopped player holds nothing of the
  // server's; it opens again on resume, at the song's place.
  void suspend() override;
  void resume() override {
    requests_.resume();
    ask();
  }
  uint64_t quietMicros() const override;

  bool opened() const override { return opened_.load(std::memory_order_acquire); }
  std::string missing() const override { return requests_.missing(); }
  uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
  std::string describe() const override;

 private:
  enum class Phase { Closed, Open, Silent };

  // A point of the render kept to go back to.
  struct Kept {
    uint64_t frame = UINT64_MAX;  // render frame; UINT64_MAX: none
    platform::CmsSequencer::State sequencer;
    std::optional<platform::CmsCard> card;
    std::optional<platform::PeakLimiter> limiter;
  };

  // Where the limiter's samples go: the stream's buffer, the frames kept
  // for the recording until heard, or (going back) nowhere.
  struct Sink final : platform::StereoSink {
    void take(const float* interleaved, uint32_t frames) override;
    int16_t* out = nullptr;
    uint32_t room = 0;
    PulseDevice* device = nullptr;
    bool record = false;  // into the frames held for the recording
    bool direct = false;  // straight to the recorder (no one hears: silent time)
  };

  uint64_t heardEnded() const override;

  // Our thread.
  void keep();
  void step();
  std::chrono::milliseconds nextTimeout() const;
  bool connect();
  void disconnect();
  bool openStream();
  void closeStream();
  void lose(std::chrono::steady_clock::time_point at);
  void goSilent(std::chrono::steady_clock::time_point from);
  void renderSilently();
  bool await(pa_operation* op);
  // The one way every change takes: cork, flush what is unheard, go back
  // to what is heard, and render on from there (uncorked) if `audible`.
  void refresh(bool audible);
  uint64_t heardNow();  // with the stream corked
  void rewindTo(uint64_t frame);

  // Under the main loop's lock (its callbacks or our thread).
  static void onContextState(pa_context* c, void* self);
  static void onStreamState(pa_stream* s, void* self);
  static void onWritable(pa_stream* s, size_t bytes, void* self);
  static void onUnderflow(pa_stream* s, void* self);
  static void onDone(pa_stream* s, int success, void* self);
  void fill(size_t bytes);
  void keepState();
  void advance(uint32_t frames);  // the song on by `frames`, a new one on fresh chips
  void freshChips();
  void setUpChips();
  int64_t streamFrameNow(uint64_t& steadyMicros) const;
  uint64_t heardAtOf(uint64_t frame, int64_t streamNow, uint64_t steadyNow) const;
  void commitRecording(uint64_t upTo);
  void dropUnheard();  // held frames after those committed are never heard
  void recordHeld(const float* interleaved, uint32_t frames);
  void confirmEnd(uint64_t heard);
  // After the request is made: our thread's next step takes it up. The
  // poke makes sure there is a step that reads this count, even when the
  // one the request woke read the count before it.
  uint32_t ask() {
    const uint32_t n = asked_.fetch_add(1, std::memory_order_acq_rel) + 1;
    requests_.poke();
    return n;
  }
  // When the render stops or goes on from elsewhere: nothing is known.
  void forgetQuiet() { quietUntil_.store(0, std::memory_order_release); }
  void noteQuiet(int64_t streamNow, uint64_t steadyNow);
  // A pause is heard as silence, and so recorded: fed up to now.
  void recordPause(bool paused);

  // Set before the threads run or under the lock.
  platform::CmsSequencer* sequencer_ = nullptr;
  std::optional<platform::CmsCard> card_;
  std::optional<platform::PeakLimiter> limiter_;
  Sink sink_;
  platform::StereoSink* tap_ = nullptr;
  int volume_ = 100;
  ChipStatePublisher* chipState_ = nullptr;
  std::vector<Kept> kept_;
  const std::array<float, 2 * kBlock> zeros_{};
  std::vector<float> held_;  // frames rendered, not yet heard, for the recording (by frame % capacity)
  uint64_t heldFrom_ = 0;    // render frame of the first held frame
  uint64_t heldTo_ = 0;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool answered_ = false;
  bool pipeWire_ = false;
  std::string server_;  // the server's name and version
  uint32_t target_ = kPulseTarget;
  uint32_t request_ = kPulseRequest;

  // The render, under the lock.
  uint64_t frame_ = 0;     // render frames made since attach (set back by a rewind)
  uint64_t runFrame_ = 0;  // render frame written at stream frame runStream_
  int64_t runStream_ = 0;
  int64_t written_ = 0;     // stream frames written
  bool rendering_ = false;  // uncorked, and the render not at rest
  bool corked_ = true;
  uint64_t restHeardAt_ = 0;      // steady micros: when the last sound will have been heard
  uint64_t pendingEndFrame_ = 0;  // render frame at which the end was rendered
  uint64_t renderedEnd_ = 0;      // the sequencer's end as last rendered
  uint64_t blockBase_ = 0;        // blocks count from here (the last rewind)
  uint32_t keptNext_ = 0;
  int64_t anchorStream_ = 0;  // the stream's frame heard at steady micros anchorSteady_
  uint64_t anchorSteady_ = 0;

  // Our thread's own.
  Phase phase_ = Phase::Closed;
  bool lingering_ = false;
  std::chrono::steady_clock::time_point lingerFrom_{};
  SilentTime silent_;
  std::chrono::steady_clock::time_point retryAt_{};
  bool wasSuspended_ = false;
  bool pauseRecorded_ = false;  // a pause's silence goes into the recording
  std::chrono::steady_clock::time_point pauseFrom_{};
  uint64_t pauseFed_ = 0;

  // Between the threads.
  DeviceRequests requests_;
  std::atomic<uint16_t> silenced_{0};  // the voices muted, for setUpChips()
  std::atomic<bool> opened_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> atRest_{false};
  std::atomic<uint64_t> underruns_{0};
  // The song's end as rendered, and when it is heard: a seqlock.
  std::atomic<uint32_t> endVersion_{0};
  std::atomic<uint64_t> endNumber_{0};
  std::atomic<uint64_t> endHeardAt_{0};
  std::atomic<uint64_t> endConfirmed_{0};
  // Until when (steady micros) no end can be heard, 0 unknown; valid once
  // our thread has taken up every change asked (taken_ == asked_).
  std::atomic<uint64_t> quietUntil_{0};
  std::atomic<uint32_t> asked_{0};
  std::atomic<uint32_t> taken_{0};

  std::thread thread_;
};

}  // namespace host
