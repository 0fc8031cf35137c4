# The player's stream to a private sound server (lib/sound_server.bash),
# measured at the server's output: a pause is silent at once and a resume
# sounds at once; the voice panel, when the terminal grows to show it,
# moves on with the song; a stop while paused closes the stream; an album's two
# songs come out as their renders, one after the other, nothing of the
# first cut; and a song paused and resumed three times, recorded with
# --record, is its render with three silences spliced in, nothing lost or
# repeated.
source "$(dirname "$0")/lib/tmux.bash"
source "$(dirname "$0")/lib/sound_server.bash"

# Songs: a held tone (sounds at once, for the timings) and two short tunes.
mkdir "$WORK/tone" "$WORK/album" "$WORK/long"
python3 - "$WORK" <<'EOF'
import sys
work = sys.argv[1]
def song(path, title, stream):
    head = bytearray(b"CM\x01\x00\x64\x00" + bytes(26))
    for text in (title, "Sound stream test", ""):
        head += text.encode().ljust(32, b" ")
    open(path, "wb").write(bytes(head) + bytes(stream))
# Voice 1 at full amplitude; notes of (tone number, octave, ticks).
def tune(notes):
    out = [0x01, 0xFF, 0x14, 0x02]
    for n, octave, ticks in notes:
        out += [0x09, n, 0x10, octave << 4, 0x80, ticks & 0xFF, ticks >> 8]
    return out + [0xFF]
song(work + "/tone/TONE.CMS", "Tone", tune([(3, 4, 3000)]))
song(work + "/album/FIRST.CMS", "First", tune([(60, 3, 40), (120, 3, 40), (200, 3, 30)]))
song(work + "/album/SECOND.CMS", "Second", tune([(30, 4, 30), (90, 4, 30), (160, 4, 40)]))
song(work + "/long/LONG.CMS", "Long", tune([(n, 3 + i % 2, 25) for i, n in enumerate(range(10, 262, 12))]))
open(work + "/album/TWO.ALB", "w").write("FIRST.CMS\nSECOND.CMS\n")
EOF
for s in album/FIRST album/SECOND long/LONG; do
  "$BIN" --render "$WORK/$(basename $s).wav" "$WORK/$s.CMS" || fail "the render of $s failed"
done

# Bytes the monitor holds now.
monitor_bytes() { stat -c %s "$MONITOR"; }
# The player ended: its pane and status go, for the next start.
end_player() {
  keys x
  [ "$(wait_exit)" = 0 ] || fail "exit status"
  "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1 || true
  rm -f "$WORK/status"
  stop_server
}

# 1. Pause to silence and resume to sound, at the server's output: the
# monitor's sample when the key went, against the first silent (or
# sounding) one after.
MONITOR="$WORK/tone.raw"
start_server "$MONITOR"
start_player "$WORK/tone"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys Enter
wait_text "Now Playing:"
sleep 1.5
marks=()
for round in 1 2 3; do
  marks+=("pause:$(monitor_bytes)")
  keys a
  sleep 0.6
  marks+=("resume:$(monitor_bytes)")
  keys r
  sleep 0.6
done
# Grown to show the voice panel while the song plays: the panel moves on
# with it at once (the idle wait, which lets the ticks pass while no end
# can be heard, goes back to them).
"${TMUX_CMD[@]}" resize-window -t e2e -x 114 -y 30
shown() { screen_text | grep -oE '[0-9]+:[0-9]{2}\.[0-9] / ' | head -1; }
for ((i = 0; i < 40; i++)); do [ -n "$(shown)" ] && break; sleep 0.05; done
first=$(shown)
[ -n "$first" ] || fail "no voice panel after growing"
sleep 0.5
[ "$(shown)" != "$first" ] || fail "the voice panel stands at $first after growing"
# A stop while paused closes the stream, within the linger after the last sound.
keys a
sleep 0.1
keys s
for ((i = 0; i < 100; i++)); do [ "$(streams)" = 0 ] && break; sleep 0.02; done
[ "$(streams)" = 0 ] || fail "the stream is still open after a stop while paused"
sleep 0.2
python3 - "$MONITOR" "${marks[@]}" <<'EOF' || fail "a pause or a resume did not act at once"
import struct, sys
d = open(sys.argv[1], "rb").read()
x = struct.unpack("<%dh" % (len(d) // 2), d[: len(d) // 2 * 2])[0::2]
worst = {"pause": 0.0, "resume": 0.0}
for mark in sys.argv[2:]:
    what, at = mark.split(":")
    at = int(at) // 4
    # The monitor is written a little after the server plays: the key's
    # sample lies at most its 10 ms block before the mark.
    # Where the silence (or the sound) starts: the monitor is written a
    # little after the server plays, so that may lie before the mark.
    i = at
    if what == "pause":
        while i < len(x) and any(x[i : i + 480]):  # 10 ms of silence
            i += 1
        while i > 0 and x[i - 1] == 0:
            i -= 1
    else:
        while i < len(x) and x[i] == 0:
            i += 1
        while i > 0 and x[i - 1] != 0:
            i -= 1
    delay = (i - at) / 48.0
    print("%s: %s at the output %+.1f ms from the monitor's sample at the key" %
          (what, "silence" if what == "pause" else "sound", delay))
    worst[what] = max(worst[what], delay)
# Through the deep buffer a pause would take a second: at once is well
# under a tenth of that (the bench measures it finely).
if worst["pause"] > 100 or worst["resume"] > 100:
    sys.exit("too late")
EOF
end_player

# 2. An album of two short songs, heard from the monitor.
MONITOR="$WORK/album.raw"
start_server "$MONITOR"
start_player "$WORK/album"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys End
wait_selected TWO.ALB
keys Enter
wait_text "<N>ext <P>rior <ESC>"
for ((i = 0; i < 200; i++)); do screen_text | grep -qF "<N>ext <P>rior <ESC>" || break; sleep 0.05; done
sleep 0.5
python3 - "$MONITOR" "$WORK/FIRST.wav" "$WORK/SECOND.wav" <<'EOF' || fail "the album heard is not its two songs one after the other"
import struct, sys, wave
def left(data):
    return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])[0::2]
def render(path):
    w = wave.open(path)
    x = left(w.readframes(w.getnframes()))
    first = next(i for i, v in enumerate(x) if v)
    last = max(i for i, v in enumerate(x) if v)
    return x[first : last + 1]
def loud(x, start):
    return next((i for i in range(start, len(x)) if abs(x[i]) > 100), None)
heard = left(open(sys.argv[1], "rb").read())
end = 0  # where the song before was last heard
for n, path in enumerate(sys.argv[2:]):
    want = render(path)
    near = loud(heard, end)
    if near is None:
        sys.exit("song %d is not heard" % (n + 1))
    # Lined up where it first sounds loud, to the sample.
    lead = loud(want, 0)
    at = min(range(max(end, near - 200), near + 200),
             key=lambda a: sum(abs(heard[a + k] - want[lead + k]) for k in range(0, 4800, 3))) - lead
    got = heard[at : at + len(want)]
    bad = sum(1 for a, b in zip(got, want) if abs(a - b) > 2)
    print("song %d: %d samples heard as rendered, %d apart%s" %
          (n + 1, len(want) - bad, bad, "" if n == 0 else ", after a silence of %.1f ms" % ((at - end) / 48.0)))
    # A server on a busy machine may drop a cycle now and then (its own
    # glitch, a few hundred samples); anything more is the player's.
    if len(got) < len(want) or bad > 512:
        sys.exit("song %d differs from its render" % (n + 1))
    # The silence is the program's: it sees the end at its next tick (18.2
    # a second) and starts the next song.
    if n > 0 and (at - end) / 48.0 > 150:
        sys.exit("too long a silence between the songs")
    end = at + len(want)
EOF
end_player

# 3. --record with three pauses: the take is the render with silences, and
# so is what the server played.
MONITOR="$WORK/long.raw"
start_server "$MONITOR"
start_player --record "$WORK/take.wav" "$WORK/long"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys Enter
wait_text "Now Playing:"
for pause in 0.3 0.5 0.7; do
  sleep 0.8
  keys a
  sleep "$pause"
  keys r
done
sleep 1
end_player
python3 - "$WORK/take.wav" "$WORK/LONG.wav" "$MONITOR" <<'EOF' || fail "what was heard is not the render with three silences"
import struct, sys, wave
def left(data):
    return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])[0::2]
def wav(path):
    w = wave.open(path)
    return left(w.readframes(w.getnframes()))
def loud(x):
    return next(i for i, v in enumerate(x) if abs(v) > 100)
def splices(got, want):
    """Walks `got` against the render from where both first sound loud; a
    run of silence in `got` is a splice, after which the song goes on where
    it matches best nearby: [(at, length, samples skipped)], how far."""
    i, j = loud(got), loud(want)
    i, j = i - min(i, j), j - min(i, j)
    out = []
    while i < len(got) and j < len(want):
        if abs(got[i] - want[j]) <= 2:
            i += 1
            j += 1
            continue
        if got[i] != 0:
            sys.exit("at %.3f s of the song %d where the render has %d" % (j / 48000, got[i], want[j]))
        run = 0
        while i + run < len(got) and got[i + run] == 0:
            run += 1
        i += run
        if i + 480 > len(got):
            break
        on = min(range(max(0, j - 960), min(len(want) - 480, j + 960)),
                 key=lambda a: sum(abs(got[i + n] - want[a + n]) for n in range(0, 480, 2)))
        out.append((j / 48000, run / 48000, on - j))
        j = on
    return out, j / 48000
want = wav(sys.argv[2])
for name, got in (("the take", wav(sys.argv[1])), ("the monitor", left(open(sys.argv[3], "rb").read()))):
    out, reach = splices(got, want)
    print("%s follows the render to %.2f s of the song, with silences of %s" %
          (name, reach, ", ".join("%.2f s at %.2f s (%+.1f ms)" % (l, a, s / 48.0) for a, l, s in out)))
    if len(out) != 3 or reach < 2:
        sys.exit("expected three silences in the song")
    # The take holds what the player took as heard, exactly; the server's
    # monitor is written in its own blocks, a few ms either way, and a
    # song gone back to what was written, not heard, would be far off.
    worst = max(abs(s) for _, _, s in out)
    if worst > (0 if name == "the take" else 480):
        sys.exit("%s loses or repeats the song at a pause" % name)
EOF
echo "sound stream ($SOUND_SERVER): ok"
