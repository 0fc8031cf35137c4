# The stream's job control script through a private PipeWire serving the
# PulseAudio protocol.
SOUND_SERVER=pipewire source "$(dirname "$0")/sound_stream_job_control.sh"
