#include "host/sound/sound_output.h"

#include <cstdlib>

#include "host/launcher_options.h"
#include "host/sound/audio_device.h"
#include "host/sound/pulse_device.h"

namespace host {

std::unique_ptr<SoundOutput> openSoundOutput(AudioMode mode) {
  // SDL_AUDIODRIVER asks SDL for a driver: auto then means SDL.
  const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
  if (mode == AudioMode::Auto && sdlDriver && *sdlDriver) mode = AudioMode::Sdl;
  if (mode != AudioMode::Sdl) {
    auto pulse = std::make_unique<PulseDevice>();
    // Forced, it waits for a server that is not there yet (silently, in time).
    if (pulse->answered() || (mode == AudioMode::Pulse && pulse->usable())) return pulse;
  }
  return std::make_unique<AudioDevice>();
}

}  // namespace host
