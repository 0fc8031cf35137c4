# Shared by the scripts that run the two programs outside tmux: BIN and
# SONG, and a private folder WORK, removed on every way out, as the
# current folder. A script that must clean up more sets its own EXIT trap
# and removes WORK in it too.
# Usage: source this file with the binary's path in $1 and a short name
# for the folder in $2.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/outcome.bash"
BIN=$(readlink -f "$1")
SONG="$(dirname "$BIN")/marrowtune-song"
[ -x "$SONG" ] || fail "no $SONG"
DEMO_NOTES=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/../../../data/demo")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt_$2.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# The demo's note list NAME.notes, copied here as a lower-case name and
# compiled into NAME.CMS.
demo_song() {
  cp "$DEMO_NOTES/$1.notes" "${1,,}.notes"
  "$SONG" compile "${1,,}.notes" "$1.CMS" > /dev/null || fail "no song $1.CMS"
}
