# VGM logs as a user meets them: a demo song exported to a packed log,
# imported back and played in the player; a log too long for one song
# split into parts and an album; bad logs refused with one line, status 1
# and no file left behind.
source "$(dirname "$0")/lib/tmux.bash"
SONG="$BUILD/marrowtune-song"
[ -x "$SONG" ] || fail "no $SONG"
mkdir "$WORK/songs" "$WORK/parts"

"$SONG" export "$DEMO/ODE.CMS" "$WORK/ode.vgz" > "$WORK/export.out" || fail "export: $(cat "$WORK/export.out")"
[ "$(head -c 2 "$WORK/ode.vgz" | od -An -tx1 | tr -d ' ')" = 1f8b ] || fail "ode.vgz is not gzip-compressed"
[ "$(gzip -dc "$WORK/ode.vgz" | head -c 4)" = "Vgm " ] || fail "ode.vgz holds no VGM log"
"$SONG" info "$WORK/ode.vgz" > "$WORK/info.out" || fail "info: $(cat "$WORK/info.out")"
grep -qF 'track:      Ode to Joy' "$WORK/info.out" || fail "info: $(cat "$WORK/info.out")"
grep -qF 'one CMS chip at 7,159,090 Hz' "$WORK/info.out" || fail "info: $(cat "$WORK/info.out")"
"$SONG" check "$WORK/ode.vgz" | grep -qF 'imports at 100 ticks a second' || fail "check of the log"

"$SONG" import "$WORK/ode.vgz" "$WORK/songs/ODEVGM.CMS" > "$WORK/import.out" || fail "import: $(cat "$WORK/import.out")"
grep -qF 'every write falls on a multiple of 441 samples' "$WORK/import.out" || fail "import summary: $(cat "$WORK/import.out")"
"$SONG" check "$WORK/songs/ODEVGM.CMS" | grep -qF 'valid; the player shows "Now Playing:"' || fail "check refused the import"
cmp -s <(tail -c +129 "$DEMO/ODE.CMS") <(tail -c +129 "$WORK/songs/ODEVGM.CMS") || fail "the round trip changed the song"

# Forty passes do not fit one song: refused with what fits, or split.
"$SONG" export --repeat 40 "$DEMO/ODE.CMS" "$WORK/long.vgm" > /dev/null || fail "export --repeat 40"
status=0
"$SONG" import "$WORK/long.vgm" "$WORK/parts/ODE.CMS" > /dev/null 2> "$WORK/err" || status=$?
[ "$status" = 1 ] || fail "a log too long: status $status"
grep -qE 'fits up to [0-9]+:[0-9]{2} at 100 ticks a second' "$WORK/err" || fail "too long: $(cat "$WORK/err")"
[ -z "$(ls "$WORK/parts")" ] || fail "a refused import left $(ls "$WORK/parts")"
"$SONG" import --split "$WORK/long.vgm" "$WORK/parts/ODE.CMS" > "$WORK/split.out" || fail "split: $(cat "$WORK/split.out")"
[ -s "$WORK/parts/ODE.ALB" ] || fail "no album of the parts"
parts=$(wc -l < "$WORK/parts/ODE.ALB")
((parts >= 2)) || fail "the album names $parts parts"
[ "$(head -1 "$WORK/parts/ODE.ALB")" = $'ODE1.CMS\r' ] || fail "album: $(head -1 "$WORK/parts/ODE.ALB" | od -c)"
"$SONG" check "$WORK"/parts/ODE*.CMS > "$WORK/check.out" || fail "parts: $(cat "$WORK/check.out")"
[ "$(grep -c 'valid' "$WORK/check.out")" = "$parts" ] || fail "parts: $(cat "$WORK/check.out")"

# Bad input: each a single line on stderr with its offset, status 1, no
# file made.
expect_refusal_at_offset() {
  expect_refusal "$@"
  grep -q 'offset [0-9]' "$WORK/err" || fail "$1: no offset: $(cat "$WORK/err")"
}
head -c 300 "$WORK/ode.vgz" > "$WORK/cut.vgz"
expect_refusal_at_offset "a gzip stream that ends early" "$WORK/songs/CUT.CMS" import "$WORK/cut.vgz" "$WORK/songs/CUT.CMS"
grep -q "ends early" "$WORK/err" || fail "cut: $(cat "$WORK/err")"
{ printf 'Vgm '; head -c 60 /dev/zero; } > "$WORK/huge.vgm"
truncate -s 1G "$WORK/huge.vgm"
expect_refusal_at_offset "a 1 GB log" "$WORK/songs/HUGE.CMS" import "$WORK/huge.vgm" "$WORK/songs/HUGE.CMS"
gzip -dc "$WORK/ode.vgz" > "$WORK/bad.vgm"
printf '\052' | dd of="$WORK/bad.vgm" bs=1 seek=256 conv=notrunc 2> /dev/null
expect_refusal_at_offset "an unknown command" "$WORK/songs/BAD.CMS" import "$WORK/bad.vgm" "$WORK/songs/BAD.CMS"
grep -qF "offset 256 (0100h): unknown command 2Ah" "$WORK/err" || fail "unknown command: $(cat "$WORK/err")"

# The imported song plays.
play_entry "$WORK/songs" ODEVGM.CMS "Ode to Joy"
echo "vgm: ok"
