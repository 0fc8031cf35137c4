# The sound server's script through a private PipeWire serving the
# PulseAudio protocol.
SOUND_SERVER=pipewire source "$(dirname "$0")/sound_server.sh"
