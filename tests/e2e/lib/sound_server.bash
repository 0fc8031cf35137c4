# A private sound server for the sound scripts, nothing system-wide, ended
# by its pid: PulseAudio (SOUND_SERVER=pulseaudio, the default) or PipeWire
# serving the PulseAudio protocol through its own module, with WirePlumber
# to link the streams and a D-Bus of its own for WirePlumber
# (SOUND_SERVER=pipewire). Either has a null sink "out" whose monitor is
# recorded, a socket of the test's own ($WARM, open from the start) and
# the socket the player finds ($PULSE_SERVER).
# Usage: source after lib/tmux.bash.
SOUND_SERVER=${SOUND_SERVER:-pulseaudio}
case "$SOUND_SERVER" in
  pulseaudio) server_tools=(pulseaudio) ;;
  pipewire) server_tools=(pipewire wireplumber dbus-daemon) ;;
  *) fail "unknown sound server $SOUND_SERVER" ;;
esac
for tool in "${server_tools[@]}" pactl parec pacat; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done
[ "$SOUND_SERVER" != pipewire ] || [ -e /usr/lib/x86_64-linux-gnu/pipewire-0.3/libpipewire-module-protocol-pulse.so ] ||
  [ -n "$(find /usr/lib -name libpipewire-module-protocol-pulse.so -print -quit 2>/dev/null)" ] ||
  { echo "SKIP: PipeWire's PulseAudio protocol module is not installed"; exit 77; }

SV="$WORK/server"
mkdir -p "$SV/run" "$SV/state" "$SV/home" "$SV/config"
printf 'autospawn = no\n' > "$SV/client.conf"
export XDG_RUNTIME_DIR="$SV/run" PULSE_RUNTIME_PATH="$SV/run" PULSE_STATE_PATH="$SV/state"
export PULSE_CLIENTCONFIG="$SV/client.conf" PULSE_SERVER="unix:$SV/run/native"
unset SDL_AUDIODRIVER
WARM="unix:$SV/warm"
SERVER_PIDS=()
RECORDER_PID=""

stop_server() {
  local pid
  [ -z "$RECORDER_PID" ] || kill "$RECORDER_PID" 2>/dev/null || true
  for pid in "${SERVER_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${SERVER_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$RECORDER_PID" ] || wait "$RECORDER_PID" 2>/dev/null || true
  SERVER_PIDS=()
  RECORDER_PID=""
}
trap 'stop_server; cleanup' EXIT

start_pulseaudio() {
  cat > "$SV/default.pa" <<EOS
load-module module-null-sink sink_name=out rate=48000
set-default-sink out
load-module module-native-protocol-unix auth-anonymous=1 socket=$SV/warm
EOS
  HOME="$SV/home" pulseaudio -n -F "$SV/default.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=false --system=false --log-target=file:"$SV/log" </dev/null >/dev/null 2>&1 &
  SERVER_PIDS+=($!)
}

start_pipewire() {
  cat > "$SV/pipewire.conf" <<EOS
context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = 48000 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-access }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-session-manager }
  { name = libpipewire-module-protocol-pulse
    args = { server.address = [ "unix:$SV/warm" "unix:$SV/run/native" ] } }
]
context.objects = [
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy
             priority.driver = 20000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = out node.description = out
             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000 } }
]
EOS
  rm -f "$SV/run/bus"
  dbus-daemon --session --address="unix:path=$SV/run/bus" --nofork --nopidfile </dev/null >"$SV/dbus.log" 2>&1 &
  SERVER_PIDS+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$SV/run/bus" PIPEWIRE_RUNTIME_DIR="$SV/run"
  HOME="$SV/home" XDG_CONFIG_HOME="$SV/config" XDG_STATE_HOME="$SV/state" \
    pipewire -c "$SV/pipewire.conf" </dev/null >"$SV/log" 2>&1 &
  SERVER_PIDS+=($!)
  local i
  for ((i = 0; i < 100; i++)); do [ -S "$SV/run/pipewire-0" ] && break; sleep 0.02; done
  HOME="$SV/home" XDG_CONFIG_HOME="$SV/config" XDG_STATE_HOME="$SV/state" \
    wireplumber </dev/null >"$SV/wireplumber.log" 2>&1 &
  SERVER_PIDS+=($!)
}

# Starts the server and records its sink's monitor into $1 (raw 16-bit
# stereo at 48 kHz). A PulseAudio null sink sleeps up to two seconds
# before its first block, so a short silence is played through it before
# the player's socket appears.
start_server() {
  rm -f "$SV/warm" "$SV/run/native"
  "start_$SOUND_SERVER"
  local i
  # Ready once the sink is the default (on PipeWire, WirePlumber says so
  # once it links streams).
  for ((i = 0; i < 200; i++)); do
    pactl -s "$WARM" info 2>/dev/null | grep -q "^Default Sink: out" && break
    sleep 0.05
  done
  pactl -s "$WARM" info 2>/dev/null | grep -q "^Default Sink: out" ||
    fail "the sound server did not start: $(tail -3 "$SV/log" 2>/dev/null)"
  parec -s "$WARM" --raw --format=s16le --channels=2 --rate=48000 --latency-msec=10 -d out.monitor > "$1" 2>/dev/null &
  RECORDER_PID=$!
  head -c 9600 /dev/zero | pacat -s "$WARM" --raw --format=s16le --channels=2 --rate=48000 ||
    fail "the sound server plays nothing"
  if [ "$SOUND_SERVER" = pulseaudio ]; then
    pactl -s "$WARM" load-module module-native-protocol-unix auth-anonymous=1 socket="$SV/run/native" >/dev/null ||
      fail "the player's socket could not be opened"
  fi
}

# The player's streams on the server.
streams() { pactl -s "$WARM" list short sink-inputs 2>/dev/null | wc -l; }
sounding() { [ -n "$(tr -d '\000' < "$1" | head -c 1)" ]; }
now() { date +%s.%N; }
