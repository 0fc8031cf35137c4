# Job control with the player's stream to a private sound server
# (lib/sound_server.bash): a stopped player holds no stream of the
# server's, and after fg the song goes on where it was heard, so that a
# --record take across a stop is the song's render, nothing lost or
# repeated.
source "$(dirname "$0")/lib/tmux.bash"
source "$(dirname "$0")/lib/sound_server.bash"

mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/"
"$BIN" --render "$WORK/ODE.wav" "$WORK/songs/ODE.CMS" --seconds 10 || fail "the render failed"
wait_streams() {
  local i
  for ((i = 0; i < 100; i++)); do [ "$(streams)" = "$1" ] && return 0; sleep 0.05; done
  fail "$(streams) streams on the server, not $1 ($2)"
}

start_server "$WORK/monitor.raw"
start_in_shell --record "$WORK/take.wav" "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys Enter
wait_streams 1 "playing"
sleep 1.5
pid=$(player_pid) || exit 1
kill -TSTP "$pid"
for ((i = 0; i < 200; i++)); do [ -s "$WORK/state" ] && break; sleep 0.05; done
[ -s "$WORK/state" ] || fail "the player did not stop"
[ "$(streams)" = 0 ] || fail "a stopped player kept its stream open"
sleep 1
touch "$WORK/go"
wait_streams 1 "after fg"
sleep 1.5
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
python3 - "$WORK/take.wav" "$WORK/ODE.wav" <<'EOF' || fail "the take across a stop is not the song's render"
import struct, sys, wave
def left(path):
    w = wave.open(path)
    data = w.readframes(w.getnframes())
    return struct.unpack("<%dh" % (len(data) // 2), data)[0::2]
got, want = left(sys.argv[1]), left(sys.argv[2])
lead = lambda x: next(i for i, v in enumerate(x) if abs(v) > 100)
i, j = lead(got), lead(want)
n = min(len(got) - i, len(want) - j)
if n < 2.5 * 48000:
    sys.exit("only %.2f s taken" % (n / 48000))
bad = next((k for k in range(n) if abs(got[i + k] - want[j + k]) > 2), None)
if bad is not None:
    sys.exit("at %.3f s of the song the take has %d where the render has %d" % (bad / 48000, got[i + bad], want[j + bad]))
print("the take follows the render for %.2f s across the stop" % (n / 48000))
EOF
echo "sound stream job control ($SOUND_SERVER): ok"
