# --record ended by INT, TERM or HUP while a song plays keeps what was
# recorded: the old file is replaced by a complete WAV file (its lengths
# written, every frame readable) and the player ends with 128 + the signal.
# A recording to a FIFO whose reader takes nothing does not hold the end.
source "$(dirname "$0")/lib/tmux.bash"
need_command python3
mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/"

# play_then SIGNAL FILE: records a second of a song to FILE, then sends
# SIGNAL; the player must end with 128 + its number.
play_then() {
  local signal=$1 pid status
  "${TMUX_CMD[@]}" kill-server > /dev/null 2>&1 || true
  rm -f "$WORK/status"
  start_player --audio none --record "$2" "$WORK/songs"
  wait_row 1 "Marrowtune Version 2.1 10/91"
  keys Enter
  wait_text "Now Playing:"
  sleep 1
  pid=$(player_pid) || exit 1
  kill -"$signal" "$pid"
  status=$(wait_exit)
  [ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal to $2: status $status"
}

for signal in INT TERM HUP; do
  echo old > "$WORK/take.wav"
  play_then "$signal" "$WORK/take.wav"
  python3 - "$WORK/take.wav" <<'CHECK' || fail "SIG$signal: the recording is not a complete WAV file"
import os, struct, sys, wave
path = sys.argv[1]
data = open(path, "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "no RIFF header"
assert struct.unpack("<I", data[4:8])[0] == len(data) - 8, "the RIFF length is not the file's"
with wave.open(path) as w:
    frames = w.getnframes()
    assert w.getnchannels() == 2 and w.getsampwidth() == 2, "not 16-bit stereo"
    assert frames >= w.getframerate() // 2, "less than half a second recorded: %d frames" % frames
    assert len(w.readframes(frames)) == frames * 4, "the frames it names are not all there"
CHECK
  [ -z "$(find "$WORK" -name '*.part*')" ] || fail "SIG$signal: a temporary file was left"
done

# A FIFO whose reader holds a one-page pipe and never reads.
mkfifo "$WORK/pipe.wav"
python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 4096)
print("ready", flush=True)
time.sleep(60)' "$WORK/pipe.wav" > "$WORK/reader" &
reader=$!
for ((i = 0; i < 200; i++)); do grep -q ready "$WORK/reader" && break; sleep 0.05; done
play_then TERM "$WORK/pipe.wav"
kill $reader
wait $reader 2> /dev/null || true
echo "record under signals: ok"
