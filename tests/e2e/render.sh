# --render writes a song (or a music file's import) headless to WAV or
# FLAC; a refused song or music file, a repeat count of 0 and a bad output
# name fail with one clear line.
set -euo pipefail
source "$(dirname "$0")/lib/outcome.bash"
need_command python3
BIN=$(readlink -f "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt_render.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The demo songs, read from this script's own folder.
cp -R "$(dirname "$BIN")/demo" "$WORK/demo"
DEMO="$WORK/demo"

"$BIN" --render "$WORK/ode.wav" "$DEMO/ODE.CMS" 2> "$WORK/err" || fail "render failed: $(cat "$WORK/err")"
[ ! -s "$WORK/err" ] || fail "a quick render printed: $(cat "$WORK/err")"
python3 "$(dirname "$0")/lib/first_note.py" "$DEMO/ODE.CMS" "$WORK/ode.wav" 48000 wav || fail "ode.wav lacks the first chord"

"$BIN" --render "$WORK/ode.flac" "$DEMO/ODE.CMS" --rate 44100 --repeat 2 --seconds 3 || fail "flac render failed"
head -c 4 "$WORK/ode.flac" | grep -q fLaC || fail "not a FLAC file"

# A song the driver refuses: version 2.
{ printf 'CM\002\000\144\000'; head -c 122 /dev/zero; printf '\100\377'; } > "$WORK/BAD.CMS"
if "$BIN" --render "$WORK/bad.wav" "$WORK/BAD.CMS" 2> "$WORK/err"; then fail "a refused song rendered"; fi
[ "$(wc -l < "$WORK/err")" = 1 ] || fail "not one line: $(cat "$WORK/err")"
grep -qF "format version 2, not 1; the player shows \"Error In Song\"" "$WORK/err" || fail "reason: $(cat "$WORK/err")"

# A VGM log renders as the song it imports to: ODE exported and imported
# again is ODE itself, so the two renders are the same bytes. A MIDI file
# that does not import is refused with the import's reason.
"$(dirname "$BIN")/marrowtune-song" export "$DEMO/ODE.CMS" "$WORK/ode.vgz" > /dev/null
"$BIN" --render "$WORK/vgz.wav" "$WORK/ode.vgz" 2> "$WORK/err" || fail "a log did not render: $(cat "$WORK/err")"
cmp -s "$WORK/vgz.wav" "$WORK/ode.wav" || fail "the log's render differs from its song's"
printf 'MThd broken' > "$WORK/broken.mid"
if "$BIN" --render "$WORK/mid.wav" "$WORK/broken.mid" 2> "$WORK/err"; then fail "a broken MIDI file rendered"; fi
grep -qF "broken.mid: it would not import: the MThd header is cut short" "$WORK/err" || fail "reason: $(cat "$WORK/err")"
[ ! -e "$WORK/mid.wav" ] || fail "a refused MIDI file left a file"

set +e
"$BIN" --render "$WORK/x.wav" "$DEMO/ODE.CMS" --repeat 0 2> "$WORK/err"
status=$?
set -e
[ "$status" = 1 ] || fail "repeat 0: status $status"
grep -q "repeat count of 0" "$WORK/err" || fail "repeat 0: $(cat "$WORK/err")"
[ ! -e "$WORK/x.wav" ] || fail "repeat 0 left a file"

if "$BIN" --render "$WORK/x.mp3" "$DEMO/ODE.CMS" 2>/dev/null; then fail "an .mp3 name was taken"; fi
echo "render: ok"
