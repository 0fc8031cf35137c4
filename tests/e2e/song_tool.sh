# The song tool as a user runs it: a MIDI file made here is imported,
# checked and played in the player; bad input gives one line and a
# non-zero status, and never leaves an output file behind.
source "$(dirname "$0")/lib/tmux.bash"
SONG="$BUILD/marrowtune-song"
[ -x "$SONG" ] || fail "no $SONG"
mkdir "$WORK/songs"

# A type 0 MIDI file: 50 pulses a quarter, the track name, a rising scale
# of quarter notes (delta 0 on, delta 50 off).
midi_scale() {
  local track='' key
  track+='\000\377\003\011E2E Scale'
  for key in 60 62 64 65 67 69 71 72; do
    track+="\\000\\220\\$(printf '%03o' "$key")\\144"
    track+="\\062\\200\\$(printf '%03o' "$key")\\000"
  done
  track+='\000\377\057\000'
  local length
  length=$(printf "$track" | wc -c)
  printf 'MThd\000\000\000\006\000\000\000\001\000\062'
  printf 'MTrk\000\000\000'
  printf "$(printf '\\%03o' "$length")"
  printf "$track"
}
midi_scale > "$WORK/scale.mid"

"$SONG" import "$WORK/scale.mid" "$WORK/songs/SCALE.CMS" > "$WORK/import.out" || fail "import failed: $(cat "$WORK/import.out")"
grep -q '8 notes' "$WORK/import.out" || fail "import summary: $(cat "$WORK/import.out")"
"$SONG" check "$WORK/songs/SCALE.CMS" > "$WORK/check.out" || fail "check refused the import: $(cat "$WORK/check.out")"
grep -qF 'valid; the player shows "Now Playing:"' "$WORK/check.out" || fail "check: $(cat "$WORK/check.out")"
"$SONG" info "$WORK/songs/SCALE.CMS" | grep -qF 'title:      E2E Scale' || fail "info shows no title"
"$BIN" --render "$WORK/scale.wav" "$WORK/songs/SCALE.CMS" 2> "$WORK/err" || fail "render: $(cat "$WORK/err")"
[ "$(head -c 4 "$WORK/scale.wav")" = RIFF ] || fail "render wrote no WAV file"

# Plain for comparison; a file too long for one song split into parts and
# an album, each part a song of its own.
"$SONG" import --plain "$WORK/scale.mid" "$WORK/songs/PLAIN.CMS" > /dev/null || fail "import --plain failed"
python3 - "$WORK/long.mid" <<'PY'
import struct, sys
track = bytearray()
for n in range(10000):
    key = 60 + n % 12
    track += bytes([4 if n else 0, 0x90, key, 100, 8, 0x80, key, 0])
track += bytes([0, 0xFF, 0x2F, 0])
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 50) + b"MTrk" +
                              struct.pack(">I", len(track)) + bytes(track))
PY
"$SONG" import --split "$WORK/long.mid" "$WORK/songs/LONG.CMS" > "$WORK/split.out" || fail "split: $(cat "$WORK/split.out")"
grep -q 'split into [0-9]* parts' "$WORK/split.out" || fail "split summary: $(cat "$WORK/split.out")"
[ -e "$WORK/songs/LONG.ALB" ] && [ ! -e "$WORK/songs/LONG.CMS" ] || fail "split wrote no album, or a whole song"
"$SONG" check "$WORK/songs/LONG1.CMS" "$WORK/songs/LONG2.CMS" > /dev/null || fail "the parts do not check"
rm "$WORK/songs/LONG"* "$WORK/songs/PLAIN.CMS"

# Bad input: each a single line on stderr, status 1, no file made.
head -c 40 "$WORK/scale.mid" > "$WORK/cut.mid"
expect_refusal "a truncated MIDI file" "$WORK/songs/CUT.CMS" import "$WORK/cut.mid" "$WORK/songs/CUT.CMS"
grep -q "runs past the end of the file" "$WORK/err" || fail "truncated: $(cat "$WORK/err")"
truncate -s 1G "$WORK/huge.mid"
expect_refusal "a 1 GB file" "$WORK/songs/HUGE.CMS" import "$WORK/huge.mid" "$WORK/songs/HUGE.CMS"
status=0
"$SONG" check "$WORK/songs" "$WORK/songs/SCALE.CMS" > "$WORK/check.out" || status=$?
[ "$status" = 1 ] || fail "check of a folder: status $status"
grep -q "songs: is a folder" "$WORK/check.out" || fail "check of a folder: $(cat "$WORK/check.out")"
grep -q "SCALE.CMS: valid" "$WORK/check.out" || fail "check goes on after a folder"
mkdir "$WORK/songs/FOLDER.CMS"
expect_refusal "a folder as output" "$WORK/songs/FOLDER.CMS" import "$WORK/scale.mid" "$WORK/songs/FOLDER.CMS"
printf 'title T\ntempo 120\nv: C4 q, H4 q\n' > "$WORK/bad.notes"
expect_refusal "a wrong note" "$WORK/songs/BAD.CMS" compile "$WORK/bad.notes" "$WORK/songs/BAD.CMS"
grep -qF "bad.notes:3:10: unknown note H4" "$WORK/err" || fail "compile error: $(cat "$WORK/err")"
rmdir "$WORK/songs/FOLDER.CMS"

# Installed: both programs, the man pages, the help file and the demo songs.
cmake --install "$BUILD" --prefix "$WORK/prefix" > /dev/null || fail "cmake --install"
for f in bin/marrowtune bin/marrowtune-song share/man/man1/marrowtune.1.gz share/man/man1/marrowtune-song.1.gz \
         share/marrowtune/MRT.HLP share/marrowtune/demo/ODE.CMS share/marrowtune/demo/DEMO.ALB; do
  [ -e "$WORK/prefix/$f" ] || fail "not installed: $f"
done
"$WORK/prefix/bin/marrowtune-song" check "$WORK/prefix/share/marrowtune/demo/"*.CMS > /dev/null || fail "installed demo songs"

# And the imported song plays.
play_entry "$WORK/songs" SCALE.CMS "E2E Scale"
echo "song tool: ok"
