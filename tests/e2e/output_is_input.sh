# No writer replaces one of its own inputs: every song-tool command that
# writes, --render and --record, given an output that is an input by the
# same name, through a symbolic link or through a hard link, refuses with
# one line naming the input and status 1, and the input is byte for byte
# as it was, with no temporary file beside it.
set -euo pipefail
source "$(dirname "$0")/lib/song_tool.bash" "$1" same
need_command python3

# The inputs, made here: a note list, a song, a VGM log, a MIDI file.
demo_song ODE
"$SONG" export ODE.CMS ode.vgm > /dev/null || fail "no VGM log"
python3 - <<'MIDI'
track = b"\x00\xff\x03\x04Test"
for key in (60, 64, 67):
    track += bytes([0, 0x90, key, 100, 48, 0x80, key, 0])
track += b"\x00\xff\x2f\x00"
with open("scale.mid", "wb") as f:
    f.write(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x30" + b"MTrk" + len(track).to_bytes(4, "big") + track)
MIDI
mkdir songs
cp ODE.CMS songs/ODE.CMS
cp ODE.CMS ODE.wav  # a song under a sound file's name: --render reads it by content

# writer NAME IN OUT: the writer NAME reading IN and writing OUT.
writer() {
  local name=$1 in=$2 out=$3
  case $name in
    compile) "$SONG" compile "$in" "$out" ;;
    import-midi) "$SONG" import "$in" "$out" ;;
    import-vgm) "$SONG" import "$in" "$out" ;;
    import-split) "$SONG" import --split "$in" "$out" ;;
    export) "$SONG" export "$in" "$out" ;;
    album) "$SONG" album "$out" ODE.CMS "$in" ;;
    render) "$BIN" --render "$out" "$in" --seconds 1 ;;
    record) "$BIN" --audio none --record "$out" songs ;;
  esac
}

# NAME INPUT the extension of its outputs
while read -r name in ext; do
  cp "$in" "$in.before"
  rm -f link.* hard.*
  ln -s "$in" "link.$ext"
  ln "$in" "hard.$ext"
  # The same name, except for --record, whose name must be a sound file's.
  outs=("link.$ext" "hard.$ext")
  [ "$name" = record ] || outs=("$in" "${outs[@]}")
  for out in "${outs[@]}"; do
    what="$name to $out"
    status=0
    writer "$name" "$in" "$out" < /dev/null > out.txt 2> err.txt || status=$?
    [ "$status" = 1 ] || fail "$what: status $status: $(cat err.txt)"
    [ "$(wc -l < err.txt)" = 1 ] || fail "$what: not one line: $(cat err.txt)"
    grep -qF "is the input" err.txt || fail "$what: $(cat err.txt)"
    grep -qF "$(basename "$in")" err.txt || fail "$what: the input is not named: $(cat err.txt)"
    [ ! -s out.txt ] || fail "$what: wrote a report: $(cat out.txt)"
    cmp -s "$in" "$in.before" || fail "$what: the input changed"
    [ -L "link.$ext" ] || fail "$what: the link was replaced"
    left=$(find . -name '*.part*' | head -1)
    [ -z "$left" ] || fail "$what: a temporary file was left: $left"
  done
done <<WRITERS
compile ode.notes CMS
import-midi scale.mid CMS
import-vgm ode.vgm CMS
import-split ode.vgm CMS
export ODE.CMS vgm
album ODE.CMS ALB
render ODE.wav wav
record songs/ODE.CMS wav
WRITERS

# A song's name for --record is refused by its name before anything else.
status=0
"$BIN" --audio none --record songs/ODE.CMS songs < /dev/null > /dev/null 2> err.txt || status=$?
[ "$status" = 2 ] || fail "record to a song's name: status $status: $(cat err.txt)"
cmp -s songs/ODE.CMS songs/ODE.CMS.before || fail "record to a song's name: the song changed"

echo "output is input: ok"
