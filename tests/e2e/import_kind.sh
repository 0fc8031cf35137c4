# import tells a file's kind by its content and names it by what its name
# says it should be: an empty or all-zero .vgm is no VGM log (not "no
# Standard MIDI File"), and a MIDI header cut short says where.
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
echo "import_kind: ok"
