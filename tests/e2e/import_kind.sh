# import tells a file's kind by its content and names it by what its name
# says it should be: an empty or all-zero .vgm is no VGM log (not "no
# Standard MIDI File"), and a MIDI header cut short says where. check
# judges a MIDI file, by its content, by whether it imports, as the
# player's folders play it, and info describes the song it imports as.
set -euo pipefail
source "$(dirname "$0")/lib/song_tool.bash" "$1" kind
: > empty.vgm
head -c 1024 /dev/zero > zero.vgm
printf 'MThd\000\000\000\006\000' > cut.mid
expect() {
  local status=0
  "$SONG" import "$1" out.cms > /dev/null 2> err || status=$?
  [ "$status" = 1 ] || fail "import $1: status $status"
  [ "$(cat err)" = "$1: $2" ] || fail "import $1: $(cat err)"
  [ ! -e out.cms ] || fail "import $1 left out.cms"
}
expect empty.vgm "not a VGM log: the file is empty"
expect zero.vgm "not a VGM log: its 1,024 bytes are all zero"
expect cut.mid "the MThd header is cut short at offset 9 (9h), the end of the file (it takes 14 bytes)"

# One track: middle C for a quarter note, then the end of the track.
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\014' > tune.mid
printf '\000\220\074\144\140\200\074\000\000\377\057\000' >> tune.mid
status=0
"$SONG" check tune.mid cut.mid > check.out || status=$?
[ "$status" = 1 ] || fail "check of a good and a broken MIDI file: status $status"
grep -qx "tune.mid: a MIDI file that imports at 100 ticks a second, [0-9,]* bytes, 0:00\.5" check.out ||
  fail "check of a MIDI file: $(cat check.out)"
grep -qxF "cut.mid: a MIDI file that would not import: the MThd header is cut short at offset 9 (9h), the end of the file (it takes 14 bytes)" check.out ||
  fail "check of a broken MIDI file: $(cat check.out)"
"$SONG" check tune.mid > /dev/null || fail "check of a MIDI file that imports: status $?"
# info describes the song the import makes, the title from the file's name.
"$SONG" info tune.mid > info.out || fail "info of a MIDI file: status $?"
grep -qx "  title:      tune" info.out && grep -qx "  duration:   0:00\.5 a pass" info.out &&
  grep -qx "  voices:     1 (chip 0 channel 0)" info.out || fail "info of a MIDI file: $(cat info.out)"
status=0
"$SONG" info cut.mid > info.out 2> info.err || status=$?
[ "$status" = 1 ] && [ ! -s info.out ] || fail "info of a broken MIDI file: status $status, $(cat info.out)"
grep -qxF "cut.mid: a MIDI file that would not import: the MThd header is cut short at offset 9 (9h), the end of the file (it takes 14 bytes)" info.err ||
  fail "info of a broken MIDI file: $(cat info.err)"
echo "import_kind: ok"
