# What the programs say and the status they end with: names, options and
# texts from outside are escaped and cut in every message; a bad song is
# refused for the same reason by the song tool and by --render; output
# that cannot be written is a failure; a current folder the player cannot
# use is refused as the same folder given by name is; --record touches its
# file only once the player runs.
set -euo pipefail
BIN=$(readlink -f "$1")
BUILD=$(dirname "$BIN")
SONG="$BUILD/marrowtune-song"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt_messages.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The note list, read from this script's own folder.
NOTES="$WORK/FRERE.notes"
cp "$(dirname "$0")/../../data/demo/FRERE.notes" "$NOTES"
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

# No control byte of a name reaches the terminal: ESC and BEL as \x1B, \x07.
raw_controls() { LC_ALL=C grep -c $'[\x01-\x08\x0b-\x1f\x7f]' "$1" || true; }
hostile=$'\e]0;owned\a.cms'
printf 'CM\002\000' > "$hostile"
long=$(printf 'x%.0s' {1..200}).cms
printf 'CM\002\000' > "$long"
set +e
"$SONG" check "$hostile" "$long" > check.out 2>&1
"$SONG" info "$hostile" 2> info.err
"$SONG" compile "$hostile" out.cms 2> compile.err
"$SONG" frobnicate $'\e[2J' 2> usage.err
"$BIN" --render out.wav "$hostile" 2> render.err
"$BIN" --adapter $'\e[2Jcga' 2> option.err
"$BIN" $'\e[31mnowhere' 2> folder.err
echo text > notes.txt
"$BIN" notes.txt 2> kind.err
kind=$?
set -e
for f in check.out info.err compile.err usage.err render.err option.err folder.err; do
  [ "$(raw_controls $f)" = 0 ] || fail "$f holds a raw control byte: $(cat -v $f)"
done
grep -qF '\x1B]0;owned\x07.cms' check.out || fail "check: $(cat -v check.out)"
grep -qF '\x1B[2Jcga' option.err || fail "option: $(cat -v option.err)"
grep -qF '\x1B[31mnowhere: not a readable folder' folder.err || fail "folder: $(cat -v folder.err)"
[ "$kind" = 2 ] && grep -qxF "marrowtune: notes.txt: not a song, album, MIDI file or VGM log by its name" kind.err ||
  fail "a file the player would not show: status $kind: $(cat kind.err)"
grep -qF "$(printf 'x%.0s' {1..80})..." check.out || fail "a long name is not cut at 80: $(cut -c1-200 check.out)"
grep -qF "$(printf 'x%.0s' {1..81})" check.out && fail "a long name is not cut at 80"

# The same bad song, the same reason: "CM", version 2, and nothing more.
reason='offset 2 (0002h): format version 2, not 1; the player shows "Error In Song"'
grep -qF "$reason" check.out || fail "check's reason: $(cat -v check.out)"
grep -qF "$reason" render.err || fail "render's reason: $(cat -v render.err)"
printf 'CX\001\000' > NOSIG.CMS
set +e
"$SONG" check NOSIG.CMS > nosig.out
"$BIN" --render out.wav NOSIG.CMS 2> nosig.err
set -e
grep -qF 'no signature "CM"' nosig.out || fail "check, no signature: $(cat nosig.out)"
grep -qF 'no signature "CM"' nosig.err || fail "render, no signature: $(cat nosig.err)"
[ ! -e out.wav ] || fail "a refused song left a file"

# Output that cannot be written: status 1 and why, on stderr.
"$SONG" compile "$NOTES" GOOD.CMS
for command in "$BIN --help" "$BIN --version" "$SONG --help" "$SONG info GOOD.CMS" "$SONG check GOOD.CMS"; do
  set +e
  $command > /dev/full 2> full.err
  status=$?
  set -e
  [ $status = 1 ] || fail "$command > /dev/full: status $status"
  grep -q "cannot write the output: No space left on device" full.err || fail "$command > /dev/full: $(cat full.err)"
done

# A current folder deeper than the longest path: refused as the same
# folder given by name, before anything else happens.
deep=$WORK
part=$(printf 'd%.0s' {1..200})
for ((i = 0; i < 22; i++)); do
  mkdir "$part"
  cd "$part"
  deep+="/$part"
done
set +e
"$BIN" --audio none 2> "$WORK/cwd.err" < /dev/null
cwd_status=$?
"$BIN" --audio none "$deep" 2> "$WORK/arg.err" < /dev/null
arg_status=$?
set -e
cd "$WORK"
[ $cwd_status = 2 ] && [ $arg_status = 2 ] || fail "deep folder: statuses $cwd_status and $arg_status"
reason() { sed 's/^marrowtune: [^:]*: //' "$1"; }
[ "$(reason cwd.err)" = "$(reason arg.err)" ] || fail "deep folder: '$(cat cwd.err)' against '$(cat arg.err)'"
grep -q "not a readable folder" cwd.err || fail "deep folder: $(cat cwd.err)"

# --record with no terminal to run in: the player does not start, and the
# file it would have recorded to is as it was.
mkdir songs
echo old > take.wav
set +e
setsid -w "$BIN" --audio none --record take.wav songs < /dev/null > /dev/null 2> record.err
status=$?
set -e
[ $status = 1 ] || fail "no terminal: status $status ($(cat record.err))"
grep -q "no terminal" record.err || fail "no terminal: $(cat record.err)"
[ "$(cat take.wav)" = old ] || fail "no terminal: the recording's file was touched"

echo "messages: ok"
