# Clicks on the voice panel through the player's own stream to a private
# sound server (lib/sound_server.bash): a mute takes voice 2's pitch out of
# what the server plays and out of the --record take within 50 ms of the
# click, in spite of the deep buffer, voice 1 sounding on; a second click
# brings it back as fast; a mute while paused holds on resuming; a click
# on voice 1's number leaves it alone.
source "$(dirname "$0")/lib/tmux.bash"
source "$(dirname "$0")/lib/sound_server.bash"
need_command python3
source "$(dirname "$0")/lib/panel.bash"

# Two voices of chip 1 held for a minute at 437 and 660 Hz.
mkdir "$WORK/songs"
held_chord "$WORK/songs/TWO.CMS" Two 2

# The steps: a click on the panel's row and column or a key, and what
# voice 2 does then ("-": nothing to time). A mute while paused holds when
# the song resumes.
STEPS=(
  "click 4 10 off"  # voice 2's row: muted
  "click 4 10 on"   # its row again: heard again
  "key a - -"
  "click 4 10 -"    # muted while paused
  "key r - -"
  "click 4 10 on"
  "click 3 1 off"   # voice 1's number: alone
)

MONITOR="$WORK/monitor.raw"
start_server "$MONITOR"
start_player --audio pulse --record "$WORK/take.wav" "$WORK/songs"
wait_text "Marrowtune Version 2.1 10/91"
keys Enter
wait_text "Now Playing:"
sleep 1.5
marks=()
for step in "${STEPS[@]}"; do
  read -r how a b what <<<"$step"
  if [ "$how" = key ]; then
    keys "$a"
  else
    [ "$what" = - ] || marks+=("$what:$(stat -c %s "$MONITOR")")
    panel_click "$a" "$b"
  fi
  sleep 0.8
done
keys s
sleep 0.3
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
sleep 0.2
stop_server

pitches() { python3 "$(dirname "$0")/lib/voice_pitches.py" "$@" | tr '\n' ,; }
heard=$(pitches "$MONITOR" 48000 437 660)
[ "$heard" = "1 2,1,1 2,1,1 2,1," ] || fail "the server played voices $heard"
recorded=$(pitches "$WORK/take.wav" 48000 437 660 --wav)
[ "$recorded" = "$heard" ] || fail "the take holds voices $recorded, the server played $heard"

python3 - "$MONITOR" "$WORK/take.wav" "${marks[@]}" <<'PY' || fail "a click did not act on voice 2 at once"
import math, struct, sys, wave
def both(data):
    x = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
    return [x[i] + x[i + 1] for i in range(0, len(x) - 1, 2)]
heard = both(open(sys.argv[1], "rb").read())
w = wave.open(sys.argv[2])
take = both(w.readframes(w.getnframes()))
N = 960  # 20 ms, Hann-windowed: voice 1 at 437 Hz leaks nothing into 660 Hz
hann = [0.5 - 0.5 * math.cos(2 * math.pi * n / N) for n in range(N)]
k = 2 * math.cos(2 * math.pi * 660 / 48000)
def level(x, at):
    s1 = s2 = 0.0
    for n in range(N):
        s1, s2 = x[at + n] * hann[n] + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2
def onsets(x):
    """Where sound starts after 10 ms or more of silence (the song, a resume)."""
    out, quiet = [], 480
    for i, v in enumerate(x):
        if v and quiet >= 480:
            out.append(i)
        quiet = 0 if v else quiet + 1
    return out
def change(x, start, at, what):
    """Where voice 2 stops (or starts) near `at`, 1 ms by 1 ms: the start of
    the first window without it, or the end of the first with it, against
    its level in the second before the first click (the song starts at `start`)."""
    full = max(level(x, a) for a in range(start + 12000, start + 60000, 4800))
    for a in range(max(0, at - 2400), min(len(x) - N, at + 24000), 48):
        if what == "off" and level(x, a) < full / 1000:
            return a
        if what == "on" and level(x, a) > full / 10:
            return a + N
    sys.exit("voice 2 did not go %s within half a second" % what)
starts = (onsets(heard), onsets(take))
if len(starts[0]) != len(starts[1]):
    sys.exit("the server and the take start sounding %d and %d times" % tuple(map(len, starts)))
worst = 0.0
for mark in sys.argv[3:]:
    what, at = mark.split(":")
    at = int(at) // 4
    # The monitor is written a little after the server plays: the click's
    # sample lies at most its 10 ms block before the mark.
    out = change(heard, starts[0][0], at, what)
    # The click in the take: as far from where the take last started
    # sounding (the song, a resume) as the monitor's mark is.
    n = max(i for i, o in enumerate(starts[0]) if o <= at)
    inTake = change(take, starts[1][0], at - starts[0][n] + starts[1][n], what)
    delays = ((out - at) / 48.0, (inTake - starts[1][n] - (at - starts[0][n])) / 48.0)
    print("voice 2 %s: %+.1f ms from the click at the server, %+.1f ms in the take" % ((what,) + delays))
    # Before the click is the monitor's block or the two clocks apart.
    if min(delays) < -20:
        sys.exit("voice 2 changed before the click")
    worst = max(worst, *delays)
if worst > 50:
    sys.exit("too late")
PY
echo "mute and solo through the stream ($SOUND_SERVER): ok ($heard)"
