#pragma once
// What the player hears the songs through: a stream of our own to the
// desktop's sound server (PulseAudio, or PipeWire through its PulseAudio
// service) when one answers, SDL2's audio everywhere else. Either renders
// the driver's sequencer on a thread of its own from the same lock-free
// requests, opens when the first song is to be heard, closes a little
// after the last sound, and keeps the songs in time silently while no
// device can be had.
#include <cstdint>
#include <memory>
#include <string>

#include "host/sound/chip_state.h"
#include "platform/cms/card.h"
#include "platform/cms/sequencer.h"

namespace host {

class SoundOutput {
 public:
  static constexpr uint32_t kRate = 48000;

  virtual ~SoundOutput() = default;

  uint32_t sampleRate() const { return kRate; }

  // Renders `sequencer` (set up for external rendering at sampleRate())
  // whenever it is to be heard. `tap`, if given, gets every sample heard.
  virtual void attach(platform::CmsSequencer& sequencer, int volume, platform::StereoSink* tap) = 0;
  // Where the chips' state goes (before attach; it outlives the output).
  virtual void publishTo(ChipStatePublisher* chipState) = 0;
  // Stops rendering for good (before the sequencer goes).
  virtual void detach() = 0;
  // After each driver request (and any other change to what the render
  // would make), from any thread; never waits.
  virtual void wake() = 0;
  // The voices left out of what is heard and recorded (bit v for voice
  // v + 1), from any thread; never waits. Heard at once: what was rendered
  // ahead with the old voices is thrown away, as on a pause.
  virtual void setSilencedVoices(uint16_t voices) = 0;
  // Job control: silent and still while suspended, as if paused.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Microseconds from now within which no song's end can be heard, so
  // that the driver's play status cannot change with time alone (what the
  // render wrote ahead and the end it already met say so); 0 when that is
  // not known, as after a request not yet taken up. From any thread.
  virtual uint64_t quietMicros() const { return 0; }

  // Whether a device ever opened, and why it could not be had when a song
  // was to be heard (empty when it always could).
  virtual bool opened() const = 0;
  virtual std::string missing() const = 0;
  virtual uint64_t underruns() const = 0;
  // Which system plays and how: for --verbose.
  virtual std::string describe() const = 0;
};

enum class AudioMode;

// The output for `mode` (not None): the sound server's stream when one
// answers (always with Pulse), else SDL2 (always with Sdl).
std::unique_ptr<SoundOutput> openSoundOutput(AudioMode mode);

}  // namespace host
