#include "host/sound/pulse_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sound/worker_signals.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSilentStep{50};  // how often a silent song is moved on
constexpr uint32_t kFrameBytes = 4;                   // two 16-bit sides
constexpr uint32_t kHeld = 4 * SoundOutput::kRate;    // frames held for the recording: more than the buffer
constexpr int kConnectPolls = 2000;                   // of 1 ms: how long a server may take to answer

uint64_t microsOf(Clock::time_point t) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

Clock::time_point timeOfMicros(uint64_t micros) { return Clock::time_point(std::chrono::microseconds(micros)); }

std::string errorOf(pa_context* c) {
  return std::string("pulse: ") + pa_strerror(c ? pa_context_errno(c) : PA_ERR_UNKNOWN);
}

}  // namespace

PulseDevice::PulseDevice() {
  kept_.resize(kKept);
  held_.assign(2 * static_cast<size_t>(kHeld), 0.0f);
  sink_.device = this;
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return;
  {
    // libpulse's thread inherits this thread's mask: signals belong to the terminal.
    const WorkerSignalMask mask;
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
      return;
    }
  }
  pa_threaded_mainloop_lock(loop_);
  answered_ = connect();
  pa_threaded_mainloop_unlock(loop_);
  const WorkerSignalMask mask;
  thread_ = std::thread([this] { keep(); });
}

PulseDevice::~PulseDevice() {
  detach();
  if (loop_) {
    pa_threaded_mainloop_lock(loop_);
    closeStream();
    disconnect();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
}

void PulseDevice::attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) {
  // Nothing renders yet: the thread looks at the sequencer only after a
  // request, and the stream's callbacks only once it opens.
  volume_ = volume;
  freshChips();
  tap_ = tap;
  sequencer.deferEnds(this);
  sequencer_ = &sequencer;
}

void PulseDevice::detach() {
  if (thread_.joinable()) {
    requests_.stop();
    thread_.join();
  }
  if (loop_ && sequencer_) {
    pa_threaded_mainloop_lock(loop_);
    // What has been heard so far stays in the recording; the rest never will be.
    if (stream_) {
      uint64_t steady = 0;
      const int64_t heard = streamFrameNow(steady);
      commitRecording(runFrame_ + static_cast<uint64_t>(std::max<int64_t>(heard - runStream_, 0)));
      dropUnheard();
    }
    closeStream();
    if (pauseRecorded_) recordPause(false);
    sequencer_->deferEnds(nullptr);
    sequencer_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
  }
  sequencer_ = nullptr;
}

std::string PulseDevice::describe() const {
  const std::string who = server_.empty() ? std::string("no server") : "\"" + server_ + "\"";
  return "sound server " + who + " (libpulse stream), " + std::to_string(kRate) + " Hz, " + std::to_string(target_) +
         "-frame buffer asked " + std::to_string(request_) + " at a time";
}

uint64_t PulseDevice::heardEnded() const {
  const uint64_t confirmed = endConfirmed_.load(std::memory_order_acquire);
  for (int tries = 0; tries < 4; ++tries) {
    const uint32_t v = endVersion_.load(std::memory_order_acquire);
    if (v & 1) continue;
    const uint64_t number = endNumber_.load(std::memory_order_relaxed);
    const uint64_t at = endHeardAt_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (endVersion_.load(std::memory_order_relaxed) != v) continue;
    return std::max(confirmed, at <= ChipStatePublisher::nowMicros() ? number : 0);
  }
  return confirmed;
}

// The server.

void PulseDevice::onContextState(pa_context* c, void* self) {
  auto* d = static_cast<PulseDevice*>(self);
  const pa_context_state_t state = pa_context_get_state(c);
  if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && c == d->context_) {
    d->lost_.store(true, std::memory_order_release);
    d->requests_.signal();
  }
  pa_threaded_mainloop_signal(d->loop_, 0);
}

void PulseDevice::onStreamState(pa_stream* s, void* self) {
  auto* d = static_cast<PulseDevice*>(self);
  if (pa_stream_get_state(s) == PA_STREAM_FAILED && s == d->stream_) {
    d->lost_.store(true, std::memory_order_release);
    d->requests_.signal();
  }
  pa_threaded_mainloop_signal(d->loop_, 0);
}

void PulseDevice::onDone(pa_stream*, int, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseDevice*>(self)->loop_, 0);
}

bool PulseDevice::await(pa_operation* op) {
  if (!op) return false;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

bool PulseDevice::connect() {
  disconnect();
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Marrowtune");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.marrowtune.Marrowtune");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Marrowtune", props);
  pa_proplist_free(props);
  if (!context_) {
    requests_.noteMissing("pulse: no context");
    return false;
  }
  pa_context_set_state_callback(context_, &PulseDevice::onContextState, this);
  lost_.store(false, std::memory_order_release);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    requests_.noteMissing(errorOf(context_));
    disconnect();
    return false;
  }
  // A server that neither answers nor refuses is given a while, polled
  // (libpulse's wait has no time-out).
  pa_context_state_t state = pa_context_get_state(context_);
  for (int i = 0; i < kConnectPolls && PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY; ++i) {
    pa_threaded_mainloop_unlock(loop_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pa_threaded_mainloop_lock(loop_);
    state = pa_context_get_state(context_);
  }
  if (state != PA_CONTEXT_READY) {
    requests_.noteMissing(PA_CONTEXT_IS_GOOD(state) ? std::string("pulse: the server does not answer")
                                                    : errorOf(context_));
    disconnect();
    return false;
  }
  struct Info {
    PulseDevice* device;
    std::string name;
  } info{this, {}};
  await(pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* i, void* p) {
        auto* in = static_cast<Info*>(p);
        if (i)
          in->name =
              std::string(i->server_name ? i->server_name : "") + " " + (i->server_version ? i->server_version : "");
        pa_threaded_mainloop_signal(in->device->loop_, 0);
      },
      &info));
  server_ = info.name;
  // PipeWire says so in its name ("PulseAudio (on PipeWire 0.3.65)").
  pipeWire_ = server_.find("PipeWire") != std::string::npos;
  target_ = pipeWire_ ? kPipeWireTarget : kPulseTarget;
  request_ = pipeWire_ ? kPipeWireRequest : kPulseRequest;
  return true;
}

void PulseDevice::disconnect() {
  if (!context_) return;
  pa_context* c = context_;
  context_ = nullptr;  // its last state change is no loss
  pa_context_set_state_callback(c, nullptr, nullptr);
  pa_context_disconnect(c);
  pa_context_unref(c);
}

bool PulseDevice::openStream() {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
  stream_ = pa_stream_new_with_proplist(context_, "Marrowtune", &spec, nullptr, props);
  pa_proplist_free(props);
  if (!stream_) {
    requests_.noteMissing(errorOf(context_));
    return false;
  }
  pa_stream_set_state_callback(stream_, &PulseDevice::onStreamState, this);
  pa_stream_set_write_callback(stream_, &PulseDevice::onWritable, this);
  pa_stream_set_underflow_callback(stream_, &PulseDevice::onUnderflow, this);
  // A deep buffer, asked for rarely; no latency adjustment, so the server
  // keeps its own period (a low latency would make it wake every client
  // more often).
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = target_ * kFrameBytes;
  attr.prebuf = kBlock * kFrameBytes;
  attr.minreq = request_ * kFrameBytes;
  attr.fragsize = static_cast<uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
    requests_.noteMissing(errorOf(context_));
    closeStream();
    return false;
  }
  pa_stream_state_t state;
  while ((state = pa_stream_get_state(stream_)) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(loop_);
  if (state != PA_STREAM_READY) {
    requests_.noteMissing(errorOf(context_));
    closeStream();
    return false;
  }
  corked_ = true;
  rendering_ = false;
  runFrame_ = frame_;
  runStream_ = 0;
  written_ = 0;
  anchorStream_ = 0;
  anchorSteady_ = ChipStatePublisher::nowMicros();
  opened_.store(true, std::memory_order_release);
  return true;
}

void PulseDevice::closeStream() {
  if (!stream_) return;
  // All written has been heard by now (the render at rest) or thrown
  // away (corked and flushed): the held frames up to the render go in.
  commitRecording(frame_);
  pa_stream* s = stream_;
  stream_ = nullptr;
  rendering_ = false;
  forgetQuiet();
  pa_stream_set_state_callback(s, nullptr, nullptr);
  pa_stream_set_write_callback(s, nullptr, nullptr);
  pa_stream_set_underflow_callback(s, nullptr, nullptr);
  pa_stream_disconnect(s);
  pa_stream_unref(s);
}

// Our thread.

void PulseDevice::keep() {
  bool again = false;
  while (!requests_.stopping()) {
    if (!again) requests_.wait(nextTimeout());
    if (requests_.stopping()) break;
    pa_threaded_mainloop_lock(loop_);
    // Read before the requests are taken: one that comes during the step
    // is answered by the step after it, at once.
    const uint32_t asked = asked_.load(std::memory_order_acquire);
    if (asked != taken_.load(std::memory_order_relaxed)) forgetQuiet();
    step();
    taken_.store(asked, std::memory_order_release);
    again = asked_.load(std::memory_order_acquire) != asked;
    pa_threaded_mainloop_unlock(loop_);
  }
}

void PulseDevice::suspend() {
  requests_.suspend();
  const uint32_t mine = ask();
  if (!thread_.joinable()) return;
  // The step that takes it up corks, keeps the place heard and closes.
  const auto until = Clock::now() + kSuspendWait;
  while (static_cast<int32_t>(taken_.load(std::memory_order_acquire) - mine) < 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

uint64_t PulseDevice::quietMicros() const {
  if (taken_.load(std::memory_order_acquire) != asked_.load(std::memory_order_acquire)) return 0;
  const uint64_t until = quietUntil_.load(std::memory_order_acquire);
  const uint64_t now = ChipStatePublisher::nowMicros();
  return until > now ? until - now : 0;
}

void PulseDevice::noteQuiet(int64_t streamNow, uint64_t steadyNow) {
  // An end already rendered is heard when its block is; none can be heard
  // before all that is written has been.
  uint64_t until = rendering_ ? heardAtOf(frame_, streamNow, steadyNow) : restHeardAt_;
  if (endNumber_.load(std::memory_order_relaxed) != 0)
    until = std::min(until, endHeardAt_.load(std::memory_order_relaxed));
  quietUntil_.store(until, std::memory_order_release);
}

std::chrono::milliseconds PulseDevice::nextTimeout() const {
  using std::chrono::milliseconds;
  const auto until = [](Clock::time_point t) {
    return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(t - Clock::now()));
  };
  if (phase_ == Phase::Silent) return std::min(kSilentStep, until(retryAt_));
  // A pause's silence is fed to the recording a second at a time.
  const milliseconds most = pauseRecorded_ ? milliseconds(1000) : milliseconds::max();
  if (phase_ == Phase::Open && lingering_) return std::min(most, until(lingerFrom_ + kLinger));
  // At rest: the last sound is heard, then the song's end counts.
  if (phase_ == Phase::Open && atRest_.load(std::memory_order_acquire))
    return until(std::max(timeOfMicros(restHeardAt_), Clock::now()) + milliseconds(5));
  if (pauseRecorded_) return most;
  return milliseconds(-1);  // until a request, or the stream says it is at rest or lost
}

void PulseDevice::step() {
  if (!sequencer_) return;
  const bool requested = requests_.takeRequested();
  // A mute acts on the render from here; the refresh its request makes
  // throws away what was rendered ahead without it. Taken after the
  // request: a mask set later comes with a request of its own.
  card_->setSilencedVoices(silenced_.load(std::memory_order_acquire));
  const bool suspended = requests_.suspended();
  const bool changed = requested || suspended != wasSuspended_;
  wasSuspended_ = suspended;
  const bool wanted = !suspended && sequencer_->audible();
  const auto now = Clock::now();
  // Closed, the requests are taken up here (a stop ends a pause).
  if (changed && phase_ == Phase::Closed) advance(0);
  if (pauseRecorded_) {
    const platform::CmsSequencer::State& state = sequencer_->saveState();
    recordPause(state.playing && state.paused);
  }
  switch (phase_) {
    case Phase::Closed:
      if (wanted) {
        if ((context_ && !lost_.load(std::memory_order_acquire)) || connect()) {
          if (openStream()) {
            phase_ = Phase::Open;
            lingering_ = false;
            refresh(true);
            break;
          }
        }
        goSilent(now);
      }
      break;
    case Phase::Open:
      if (lost_.load(std::memory_order_acquire)) {
        lose(now);
        break;
      }
      if (changed) refresh(wanted);
      if (!rendering_ && !wanted) {
        if (!lingering_) {
          lingering_ = true;
          lingerFrom_ = corked_ ? now : std::max(now, timeOfMicros(restHeardAt_));
        }
        if (suspended || now >= lingerFrom_ + kLinger) {
          closeStream();
          phase_ = Phase::Closed;
          lingering_ = false;
        }
      } else {
        lingering_ = false;
      }
      break;
    case Phase::Silent:
      renderSilently();
      if (!wanted) {
        phase_ = Phase::Closed;  // paused, stopped or ended: nothing to keep in time
      } else if (requested || now >= retryAt_) {
        if (connect() && openStream()) {
          renderSilently();  // up to the moment the stream starts
          phase_ = Phase::Open;
          lingering_ = false;
          sink_.direct = false;
          refresh(true);
        } else {
          retryAt_ = now + kRetry;
        }
      }
      break;
  }
}

void PulseDevice::lose(Clock::time_point at) {
  // What had been heard when the server went: from the stream's clock as
  // last seen, moved on since.
  const uint64_t atMicros = microsOf(at);
  const auto since =
      static_cast<int64_t>((atMicros > anchorSteady_ ? atMicros - anchorSteady_ : 0) * kRate / 1'000'000);
  const int64_t heard = std::clamp<int64_t>(anchorStream_ + since, runStream_, written_);
  rendering_ = false;
  rewindTo(runFrame_ + static_cast<uint64_t>(heard - runStream_));
  closeStream();
  disconnect();
  requests_.noteLost("the sound server went away while a song played");
  goSilent(at);
}

void PulseDevice::goSilent(Clock::time_point from) {
  forgetQuiet();
  phase_ = Phase::Silent;
  lingering_ = false;
  silent_.start(from);
  retryAt_ = Clock::now() + kRetry;
  renderSilently();
}

void PulseDevice::renderSilently() {
  // The song moves on as the clock does, heard by nobody (a recorder still
  // gets every sample), and its end counts at once.
  sink_.out = nullptr;
  sink_.room = 0;
  sink_.direct = true;
  sink_.record = false;
  silent_.catchUp(kRate, [this](uint32_t n) {
    advance(n);
    frame_ += n;
  });
  heldFrom_ = heldTo_ = frame_;
  endConfirmed_.store(std::max(endConfirmed_.load(std::memory_order_relaxed), sequencer_->saveState().ended),
                      std::memory_order_release);
  if (chipState_) chipState_->publish(*card_, *sequencer_, 0);
}

// Every change.

void PulseDevice::refresh(bool audible) {
  if (!stream_) return;
  forgetQuiet();  // the fill says again
  // Silence at once: the cork goes out before anything else.
  if (!corked_) {
    await(pa_stream_cork(stream_, 1, &PulseDevice::onDone, this));
    corked_ = true;
  }
  rendering_ = false;
  atRest_.store(false, std::memory_order_release);
  if (written_ > runStream_) {
    const int64_t heard = std::clamp<int64_t>(static_cast<int64_t>(heardNow()), runStream_, written_);
    await(pa_stream_flush(stream_, &PulseDevice::onDone, this));
    const uint64_t frame = runFrame_ + static_cast<uint64_t>(heard - runStream_);
    // The server writes on from the moment heard.
    runStream_ = heard;
    written_ = heard;
    anchorStream_ = heard;
    anchorSteady_ = ChipStatePublisher::nowMicros();
    rewindTo(frame);
  } else {
    rewindTo(frame_);
  }
  runFrame_ = frame_;
  const platform::CmsSequencer::State& now = sequencer_->saveState();
  recordPause(now.playing && now.paused && !audible);
  if (!audible) return;
  rendering_ = true;
  fill(pa_stream_writable_size(stream_));
  pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
  if (op) pa_operation_unref(op);
  corked_ = false;
}

uint64_t PulseDevice::heardNow() {
  // Corked, the stream's time is its read index: the first frame not yet
  // played (the server takes back what it had mixed ahead).
  await(pa_stream_update_timing_info(stream_, &PulseDevice::onDone, this));
  pa_usec_t usec = 0;
  if (pa_stream_get_time(stream_, &usec) < 0) return static_cast<uint64_t>(anchorStream_);
  return usec * kRate / 1'000'000;
}

void PulseDevice::rewindTo(uint64_t frame) {
  if (frame != frame_) {
    // The latest state kept at or before the frame heard, rendered on to it
    // unheard: the state the song was in when that frame was heard.
    const Kept* from = nullptr;
    for (const Kept& k : kept_)
      if (k.frame != UINT64_MAX && k.frame <= frame && (!from || k.frame > from->frame)) from = &k;
    if (from) {
      sequencer_->restoreState(from->sequencer);
      card_.emplace(*from->card);
      limiter_.emplace(*from->limiter);
      setUpChips();
      sink_.out = nullptr;
      sink_.room = 0;
      sink_.record = false;
      sink_.direct = false;
      for (uint64_t at = from->frame; at < frame;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(frame - at, SilentTime::kBlock));
        sequencer_->replay(n, *card_);
        at += n;
      }
      frame_ = frame;
    }
  }
  for (Kept& k : kept_)
    if (k.frame != UINT64_MAX && k.frame > frame_) k.frame = UINT64_MAX;
  // The recording keeps what was heard, and nothing after.
  commitRecording(frame_);
  dropUnheard();
  heldFrom_ = heldTo_ = frame_;
  confirmEnd(frame_);
  // The requests as they stand now land here, and this is kept.
  advance(0);
  renderedEnd_ = sequencer_->saveState().ended;
  blockBase_ = frame_;
  keepState();
  if (chipState_) {
    const uint64_t now = ChipStatePublisher::nowMicros();
    chipState_->retract(now);
    chipState_->publish(*card_, *sequencer_, 0);
  }
}

void PulseDevice::recordPause(bool paused) {
  if (!tap_) return;
  const auto now = Clock::now();
  if (pauseRecorded_) {
    const double seconds = std::chrono::duration<double>(now - pauseFrom_).count();
    const auto due = static_cast<uint64_t>(std::max(seconds, 0.0) * kRate);
    while (pauseFed_ < due) {
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(due - pauseFed_, kBlock));
      tap_->take(zeros_.data(), n);
      pauseFed_ += n;
    }
  } else if (paused) {
    pauseFrom_ = now;
    pauseFed_ = 0;
  }
  pauseRecorded_ = paused;
}

void PulseDevice::confirmEnd(uint64_t heard) {
  const uint64_t number = endNumber_.load(std::memory_order_relaxed);
  if (number != 0 && pendingEndFrame_ <= heard)
    endConfirmed_.store(std::max(endConfirmed_.load(std::memory_order_relaxed), number), std::memory_order_release);
  const uint32_t v = endVersion_.load(std::memory_order_relaxed);
  endVersion_.store(v + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  endNumber_.store(0, std::memory_order_relaxed);
  endHeardAt_.store(UINT64_MAX, std::memory_order_relaxed);
  endVersion_.store(v + 2, std::memory_order_release);
}

void PulseDevice::advance(uint32_t frames) {
  // Every song starts on chips fresh from the box, as a render of it
  // does: it sounds the same whatever played before.
  if (sequencer_->takeRequests()) freshChips();
  sequencer_->replay(frames, *card_);
}

void PulseDevice::freshChips() {
  limiter_.emplace(kRate);
  card_.emplace(kRate);
  card_->setVolume(volume_);
  setUpChips();
}

void PulseDevice::setUpChips() {
  // Every card the render goes on with passes here (fresh, or put back
  // from a kept state): what is set from outside the song is set again.
  card_->setSink(&*limiter_);
  limiter_->setSink(&sink_);
  card_->setSilencedVoices(silenced_.load(std::memory_order_acquire));
}

void PulseDevice::keepState() {
  Kept& k = kept_[keptNext_++ % kKept];
  k.frame = frame_;
  k.sequencer = sequencer_->saveState();
  k.card.emplace(*card_);
  k.limiter.emplace(*limiter_);
}

// The fill: libpulse's thread, its lock held.

void PulseDevice::onWritable(pa_stream*, size_t bytes, void* self) { static_cast<PulseDevice*>(self)->fill(bytes); }

void PulseDevice::onUnderflow(pa_stream*, void* self) {
  auto* d = static_cast<PulseDevice*>(self);
  if (d->rendering_) d->underruns_.fetch_add(1, std::memory_order_relaxed);
}

int64_t PulseDevice::streamFrameNow(uint64_t& steadyMicros) const {
  steadyMicros = ChipStatePublisher::nowMicros();
  pa_usec_t usec = 0;
  if (!stream_ || pa_stream_get_time(stream_, &usec) < 0) {
    const auto since = static_cast<int64_t>((steadyMicros - std::min(steadyMicros, anchorSteady_)) * kRate / 1'000'000);
    return std::clamp<int64_t>(anchorStream_ + (corked_ ? 0 : since), runStream_, std::max(runStream_, written_));
  }
  return std::clamp<int64_t>(static_cast<int64_t>(usec * kRate / 1'000'000), runStream_,
                             std::max(runStream_, written_));
}

uint64_t PulseDevice::heardAtOf(uint64_t frame, int64_t streamNow, uint64_t steadyNow) const {
  const int64_t at = runStream_ + static_cast<int64_t>(frame - runFrame_);
  return at <= streamNow ? steadyNow : steadyNow + static_cast<uint64_t>(at - streamNow) * 1'000'000 / kRate;
}

void PulseDevice::fill(size_t bytes) {
  if (!rendering_ || !stream_ || !sequencer_) return;
  uint64_t steady = 0;
  const int64_t streamNow = streamFrameNow(steady);
  anchorStream_ = streamNow;
  anchorSteady_ = steady;
  commitRecording(runFrame_ + static_cast<uint64_t>(streamNow - runStream_));
  size_t frames = bytes / kFrameBytes;
  while (frames > 0 && rendering_) {
    void* data = nullptr;
    size_t n = frames * kFrameBytes;
    if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data || n < kFrameBytes) break;
    const auto room = static_cast<uint32_t>(n / kFrameBytes);
    sink_.out = static_cast<int16_t*>(data);
    sink_.room = room;
    sink_.record = tap_ != nullptr;
    sink_.direct = false;
    uint32_t done = 0;
    while (done < room) {
      advance(0);  // takes up the requests
      if (sequencer_->still() && card_->settled() && limiter_->settled()) {
        // At rest: nothing more to write; the stream plays out what it has.
        rendering_ = false;
        restHeardAt_ = heardAtOf(frame_, streamNow, steady);
        atRest_.store(true, std::memory_order_release);
        requests_.signal();
        break;
      }
      const auto inBlock = static_cast<uint32_t>((frame_ - blockBase_) % kBlock);
      const uint32_t m = std::min(room - done, kBlock - inBlock);
      advance(m);
      frame_ += m;
      done += m;
      const uint64_t heardAt = heardAtOf(frame_, streamNow, steady);
      if (inBlock + m == kBlock) {
        if (chipState_) chipState_->publish(*card_, *sequencer_, heardAt - std::min(heardAt, steady));
        if ((frame_ - blockBase_) % (uint64_t{kBlock} * kKeepEvery) == 0) keepState();
      }
      if (const uint64_t ended = sequencer_->saveState().ended; ended != renderedEnd_) {
        // The song's end, heard at the end of this block.
        renderedEnd_ = ended;
        pendingEndFrame_ = frame_;
        const uint32_t v = endVersion_.load(std::memory_order_relaxed);
        endVersion_.store(v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        endNumber_.store(ended, std::memory_order_relaxed);
        endHeardAt_.store(heardAt, std::memory_order_relaxed);
        endVersion_.store(v + 2, std::memory_order_release);
      }
    }
    if (done == 0) {
      pa_stream_cancel_write(stream_);
      break;
    }
    pa_stream_write(stream_, data, done * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    written_ += done;
    frames -= done;
  }
  sink_.out = nullptr;
  sink_.room = 0;
  noteQuiet(streamNow, steady);
}

// The recording: frames wait here until heard.

void PulseDevice::recordHeld(const float* interleaved, uint32_t frames) {
  // More than the ring holds cannot be unheard: the oldest go in.
  if (heldTo_ + frames - heldFrom_ > kHeld) commitRecording(heldTo_ + frames - kHeld);
  for (uint32_t i = 0; i < frames; ++i) {
    const size_t at = 2 * static_cast<size_t>((heldTo_ + i) % kHeld);
    held_[at] = interleaved[2 * i];
    held_[at + 1] = interleaved[2 * i + 1];
  }
  heldTo_ += frames;
}

void PulseDevice::dropUnheard() { heldTo_ = heldFrom_; }

void PulseDevice::commitRecording(uint64_t upTo) {
  upTo = std::min(upTo, heldTo_);
  while (heldFrom_ < upTo) {
    const uint64_t at = heldFrom_ % kHeld;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(upTo - heldFrom_, kHeld - at));
    if (tap_) tap_->take(held_.data() + 2 * at, n);
    heldFrom_ += n;
  }
}

void PulseDevice::Sink::take(const float* interleaved, uint32_t frames) {
  if (direct) {
    if (device->tap_) device->tap_->take(interleaved, frames);
    return;
  }
  const uint32_t n = std::min(frames, room);
  for (uint32_t i = 0; i < 2 * n; ++i) {
    const float v = std::clamp(interleaved[i], -1.0f, 1.0f) * 32767.0f;
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
  if (out) out += 2 * n;
  room -= n;
  if (record) device->recordHeld(interleaved, frames);
}

}  // namespace host
