# A real sound server: a private PulseAudio or PipeWire (lib/sound_server.bash:
# its own runtime folder under the test's, a null sink whose monitor is
# recorded, nothing system-wide, ended by its pid). A demo song is heard at its pitch; with the server
# killed mid-song another song starts, silently and in time; once the
# server is back the sound returns within the retry time at the right
# place in that song; a pause goes silent and the device closes.
source "$(dirname "$0")/lib/tmux.bash"
source "$(dirname "$0")/lib/sound_server.bash"

mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$DEMO/TWINKLE.CMS" "$WORK/songs/"
"$BIN" --render "$WORK/twinkle.wav" "$DEMO/TWINKLE.CMS" || fail "the reference render failed"

start_server "$WORK/first.raw"
start_player --verbose "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
[ "$(selected_entry)" = ODE.CMS ] || fail "ODE.CMS is not selected"
keys Enter
wait_text "Now Playing:"
sleep 1.5
python3 "$(dirname "$0")/lib/first_note.py" "$WORK/songs/ODE.CMS" "$WORK/first.raw" 48000 ||
  fail "the server did not hear the first chord"

# The server dies; the next song starts while it is down.
stop_server
sleep 0.3
keys Down
sleep 0.2
[ "$(selected_entry)" = TWINKLE.CMS ] || fail "TWINKLE.CMS is not selected"
keys Enter
started=$(now)
wait_text "Ah vous dirai-je"
sleep 1

# Back: the sound returns within the retry time (two seconds, and a little
# for the device to start), at the place the song has got to.
start_server "$WORK/back.raw"
back=$(now)
for ((i = 0; i < 300; i++)); do
  sounding "$WORK/back.raw" && break
  sleep 0.01
done
sounding "$WORK/back.raw" || fail "no sound came back"
heard=$(now)
sleep 1
python3 - "$WORK/back.raw" "$WORK/twinkle.wav" "$started" "$back" "$heard" <<'EOF' || fail "the returned sound is not the song at its place"
import struct, sys, wave
raw, ref, started, back, heard = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
def left(frames):
    return frames[0::2]
d = open(raw, "rb").read()
got = left(struct.unpack("<%dh" % (len(d) // 2), d[: len(d) // 2 * 2]))
w = wave.open(ref)
r = w.readframes(w.getnframes())
want = left(struct.unpack("<%dh" % (len(r) // 2), r))
start = next((i for i, v in enumerate(got) if v != 0), None)
if start is None:
    sys.exit("the recording is silent")
probe = got[start + 480 : start + 480 + 2400]
print("sound back %.2f s after the server (retry at most every 2 s)" % (heard - back))
if heard - back > 2.6:
    sys.exit("too late")
# Where in the song the probe lies, near where it should: the best match,
# sample for sample.
expected = heard - started
near = range(max(0, int((expected - 1.5) * 48000)), min(len(want) - len(probe), int((expected + 1.5) * 48000)), 4)
# A held tone matches nearly as well a period away: the best few of a
# coarse search are each looked at closely.
coarse = sorted(near, key=lambda at: sum(abs(want[at + k] - probe[k]) for k in range(0, len(probe), 24)))[:20]
best = min((at for c in coarse for at in range(max(0, c - 4), c + 4)),
           key=lambda at: sum(abs(want[at + k] - probe[k]) for k in range(len(probe))))
error = sum(abs(want[best + k] - probe[k]) for k in range(len(probe))) / len(probe)
place = (best - 480) / 48000.0
print("the song at %.2f s when heard again, %.2f s after its play (mean error %.1f LSB)" % (place, expected, error))
if error > 4:
    sys.exit("the sound is not the song")
if abs(place - expected) > 0.4:
    sys.exit("the song is not at its place")
EOF

# A pause: the output ramps to zero and stays there, and the device closes
# (its stream leaves the server).
keys a
for ((i = 0; i < 100; i++)); do
  [ "$(streams)" = 0 ] && break
  sleep 0.02
done
[ "$(streams)" = 0 ] || fail "the device is still open while paused"
sleep 0.5
python3 - "$WORK/back.raw" <<'EOF' || fail "the pause did not go silent"
import struct, sys
d = open(sys.argv[1], "rb").read()
x = struct.unpack("<%dh" % (len(d) // 2), d[: len(d) // 2 * 2])
last = max(i for i, v in enumerate(x) if v != 0)
quiet = (len(x) - 1 - last) // 2
print("after the pause: silence for the last %.2f s" % (quiet / 48000.0))
if quiet < 48000 * 0.4:
    sys.exit("too little silence")
EOF
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
screen_text | grep -q "the sound device was missing at times (" || fail "no word of the missing device"
echo "sound server ($SOUND_SERVER): ok ($(screen_text | tr -d '\n' | grep -o 'sound: .*underruns'))"
