# The mute and solo script through a private PipeWire serving the
# PulseAudio protocol.
SOUND_SERVER=pipewire source "$(dirname "$0")/mute_solo_stream.sh"
