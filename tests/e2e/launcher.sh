# The launcher's command line: errors before the terminal is touched.
source "$(dirname "$0")/lib/tmux.bash"

expect_error() {
  local out err status=0
  out=$("$BIN" "$@" 2>"$WORK/err" </dev/null) || status=$?
  err=$(cat "$WORK/err")
  [ "$status" = 2 ] || fail "marrowtune $*: status $status, not 2"
  [ -z "$out" ] || fail "marrowtune $*: wrote to stdout: $out"
  [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "marrowtune $*: not one line: $err"
  case "$err" in marrowtune:*) ;; *) fail "marrowtune $*: message '$err'" ;; esac
  # Nothing of the terminal's set-up (escape sequences) on either stream.
  if printf '%s%s' "$out" "$err" | grep -q $'\e'; then fail "marrowtune $*: escape sequences written"; fi
}

expect_error --bogus
expect_error --driver-vector 7F
expect_error --driver-vector
expect_error --adapter tandy
expect_error --audio loud
expect_error "$WORK/missing-folder"
# Files named are shown as one folder; a name that is no readable file
# among them, or a folder among several, is refused.
mkfifo "$WORK/a-pipe"
expect_error "$WORK/a-pipe"
expect_error "$DEMO/ODE.CMS" "$WORK/missing.mid"
expect_error "$DEMO" "$DEMO"
grep -q ': a folder: name one folder alone, or files$' "$WORK/err" || fail "a folder among files: $(cat "$WORK/err")"

"$BIN" --help </dev/null >"$WORK/help" || fail "--help failed"
grep -q '^Usage: marrowtune \[options\] \[DIR\]' "$WORK/help" || fail "--help: $(cat "$WORK/help")"
grep -q -- '--audio auto|pulse|sdl|none' "$WORK/help" || fail "--help does not name --audio"
[ "$("$BIN" --version </dev/null)" = "marrowtune 2.1" ] || fail "--version"

# Without a terminal the player does not start, and says why.
status=0
setsid "$BIN" "$DEMO" </dev/null >/dev/null 2>"$WORK/err" || status=$?
[ "$status" = 1 ] || fail "without a terminal: status $status"
grep -q 'no terminal' "$WORK/err" || fail "without a terminal: $(cat "$WORK/err")"

# The help file is found next to the binary.
[ -f "$BUILD/MRT.HLP" ] || fail "MRT.HLP is not next to the binary"
echo "launcher: ok"
