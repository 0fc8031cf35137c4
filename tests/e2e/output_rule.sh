# Every written file follows one rule, for the song tool and --render alike:
# a new name or a regular file is replaced whole at the end (its mode kept),
# a symbolic link's target is what is replaced, a device or FIFO is written
# straight through (a full device or a FIFO nobody reads is an error, never
# a wait), a read-only folder refuses; a failure never leaves a partial or
# temporary file. A render stopped by SIGTERM leaves the old file as it was.
set -euo pipefail
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt_output.XXXXXX")
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
umask 022
# The read-only row runs as another user, who may not enter the checkout
# (a clone in a private folder): the programs and the note list are
# copied into this script's own folder, which that user can read.
chmod 755 "$WORK"
mkdir "$WORK/bin"
cp "$(readlink -f "$1")" "$(dirname "$(readlink -f "$1")")/marrowtune-song" "$WORK/bin/"
BIN="$WORK/bin/marrowtune"
SONG="$WORK/bin/marrowtune-song"
NOTES="$WORK/FRERE.notes"
cp "$(dirname "$0")/../../data/demo/FRERE.notes" "$NOTES"
"$SONG" compile "$NOTES" "$WORK/FRERE.CMS" || fail "no song to render"

# A device that is always full, made here: the rule must not need /dev.
if ! mknod "$WORK/probe" c 1 7 2>/dev/null; then
  echo "SKIP: mknod is refused here"
  exit 77
fi
rm "$WORK/probe"

# As root a read-only folder stops nobody: that row runs as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi

# write PROGRAM TARGET: runs the program's write to TARGET; status in $status.
write() {
  local program=$1 target=$2; shift 2
  set +e
  case $program in
    song) timeout 10 "$@" "$SONG" compile "$NOTES" "$target" 2> "$WORK/err" < /dev/null ;;
    render) timeout 10 "$@" "$BIN" --render "$target" "$WORK/FRERE.CMS" --seconds 1 2> "$WORK/err" < /dev/null ;;
  esac
  status=$?
  set -e
}

mode_of() { stat -c %a "$1"; }
no_temporary_files() {
  local left
  left=$(find "$WORK" -name '*.part*' | head -1)
  [ -z "$left" ] || fail "$1: a temporary file was left: $left"
}
# The bytes written must be the program's output: a song, or a WAV file.
looks_written() {
  local program=$1 file=$2
  case $program in
    song) [ "$(head -c 2 "$file")" = CM ] ;;
    render) [ "$(head -c 4 "$file")" = RIFF ] ;;
  esac
}

for program in song render; do
  ext=cms
  [ $program = render ] && ext=wav
  T="$WORK/$program"
  mkdir -p "$T/real"

  # A new name: made as the umask gives. An existing file of mode 600 keeps
  # its mode. A symbolic link stays a link; its target, in another folder,
  # is replaced and keeps its mode.
  echo old > "$T/private.$ext"
  chmod 600 "$T/private.$ext"
  echo old > "$T/real/target.$ext"
  chmod 640 "$T/real/target.$ext"
  ln -s real/target.$ext "$T/link.$ext"
  while read -r what target written mode; do
    write $program "$T/$target"
    [ $status = 0 ] || fail "$program $what: status $status: $(cat "$WORK/err")"
    looks_written $program "$T/$written" || fail "$program $what: $written not written"
    [ "$(mode_of "$T/$written")" = "$mode" ] || fail "$program $what: mode $(mode_of "$T/$written")"
  done <<TARGETS
new new.$ext new.$ext 644
mode-600 private.$ext private.$ext 600
symlink link.$ext real/target.$ext 640
TARGETS
  [ -L "$T/link.$ext" ] || fail "$program symlink: the link was replaced"

  # A full device stays a device; the run fails and says why.
  mknod "$T/full.$ext" c 1 7
  write $program "$T/full.$ext"
  [ $status = 1 ] || fail "$program full device: status $status"
  [ -c "$T/full.$ext" ] || fail "$program full device: no longer a device"
  grep -q "No space left on device" "$WORK/err" || fail "$program full device: $(cat "$WORK/err")"

  # A FIFO that no program reads: refused at once.
  mkfifo "$T/pipe.$ext"
  write $program "$T/pipe.$ext"
  [ $status = 1 ] || fail "$program FIFO without a reader: status $status"
  grep -q "no program reads from it" "$WORK/err" || fail "$program FIFO without a reader: $(cat "$WORK/err")"
  # With a reader, the bytes stream to it and the FIFO stays a FIFO.
  cat "$T/pipe.$ext" > "$T/from-pipe" &
  reader=$!
  write $program "$T/pipe.$ext"
  wait $reader
  [ $status = 0 ] || fail "$program FIFO with a reader: status $status: $(cat "$WORK/err")"
  [ -p "$T/pipe.$ext" ] || fail "$program FIFO: no longer a FIFO"
  looks_written $program "$T/from-pipe" || fail "$program FIFO: the reader got no $program output"
  if [ $program = song ]; then
    cmp -s "$T/from-pipe" "$T/new.$ext" || fail "song FIFO: not the song's bytes"
  fi

  # A read-only folder: nothing can be made there, the old file stays.
  mkdir "$T/shut"
  echo old > "$T/shut/kept.$ext"
  chmod 666 "$T/shut/kept.$ext"
  chmod 555 "$T/shut"
  write $program "$T/shut/kept.$ext" "${as_user[@]}"
  [ $status = 1 ] || fail "$program read-only folder: status $status"
  [ "$(cat "$T/shut/kept.$ext")" = old ] || fail "$program read-only folder: the old file changed"
  grep -q "cannot make a file in" "$WORK/err" || fail "$program read-only folder: $(cat "$WORK/err")"

  no_temporary_files $program
done

# A long render stopped by SIGTERM: status 143, the old file as it was.
printf 'CM\001\000\001\000' > "$WORK/LONG.CMS"
head -c 122 /dev/zero >> "$WORK/LONG.CMS"
printf '\200\377\377\377' >> "$WORK/LONG.CMS"
echo old > "$WORK/kept.wav"
"$BIN" --render "$WORK/kept.wav" "$WORK/LONG.CMS" --rate 192000 --seconds 600 2> "$WORK/err" &
render=$!
for ((i = 0; i < 100; i++)); do
  [ -n "$(find "$WORK" -maxdepth 1 -name 'kept.wav.part*' -size +1M)" ] && break
  sleep 0.05
done
kill -TERM $render
set +e
wait $render
status=$?
set -e
[ $status = 143 ] || fail "stopped render: status $status"
[ "$(cat "$WORK/kept.wav")" = old ] || fail "stopped render: the old file changed"
grep -q "not written" "$WORK/err" || fail "stopped render: $(cat "$WORK/err")"
no_temporary_files "stopped render"

echo "output rule: ok"
