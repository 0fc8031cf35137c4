# The player in a terminal: one that cannot place the cursor (TERM=dumb)
# is refused with status 1 before anything is sent or recorded; a paste of
# 2,000 characters into the Directory field arrives whole, as the same keys
# typed slowly do; a recording that fails partway ends the run with status
# 1 and says why.
source "$(dirname "$0")/lib/tmux.bash"

mkdir "$WORK/songs" "$WORK/sub"
cp "$DEMO/ODE.CMS" "$WORK/songs/"

# TERM=dumb: refused, the terminal left alone, the recording's file too.
echo old > "$WORK/take.wav"
{
  printf 'cd %q\n' "$WORK"
  printf 'TERM=dumb %q --audio none --record take.wav songs\n' "$BIN"
  printf 'echo "status $?"\n'
  printf 'exec sleep 600\n'
} > "$WORK/dumb.sh"
"${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -s e2e "exec bash $WORK/dumb.sh" </dev/null
wait_text "status 1"
screen_text | grep -q "cannot place the cursor" || fail "TERM=dumb: no reason given"
[ "$(cat "$WORK/take.wav")" = old ] || fail "TERM=dumb: the recording's file was touched"
[ "$("${TMUX_CMD[@]}" display -p -t e2e '#{alternate_on} #{mouse_any_flag}')" = "0 0" ] || fail "TERM=dumb: modes were set"
"${TMUX_CMD[@]}" kill-server

# The Directory field's row after a run of keys, each sent by send-keys in
# the pieces given (one piece: a paste).
field_after() {
  local piece=$1 keys=$2 i
  start_player --audio none "$WORK/songs"
  wait_row 1 "Marrowtune Version 2.1 10/91"
  keys d
  sleep 0.3
  local before
  before=$(row 24)
  for ((i = 0; i < ${#keys}; i += piece)); do
    raw "${keys:i:piece}"
    if ((piece < ${#keys})); then sleep 0.05; fi
  done
  # Settled: the row stays as it is.
  local now last=""
  for ((i = 0; i < 100; i++)); do
    sleep 0.1
    now=$(row 24)
    [ "$now" = "$last" ] && [ "$now" != "$before" ] && break
    last=$now
  done
  echo "$now"
  keys Escape
  sleep 0.2
  keys x
  wait_exit > /dev/null
  "${TMUX_CMD[@]}" kill-server
  rm -f "$WORK/status"
}

# 2,000 characters: blocks of letters each taken back by backspaces but
# one, so that a key lost anywhere moves everything after it.
paste=""
letters=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ
backspaces=$(printf '\177%.0s' {1..30})
while ((${#paste} < 2000 - 82)); do paste+="${letters:0:31}$backspaces"; done
paste+=$(printf 'z%.0s' $(seq $((2000 - ${#paste}))))
[ ${#paste} = 2000 ] || fail "the paste is ${#paste} characters"
pasted=$(field_after 2000 "$paste")
typed=$(field_after 10 "$paste")
[ "$pasted" = "$typed" ] || fail "the paste arrived as '$pasted', typed slowly it is '$typed'"

# A recording to a device that is full: the run goes on, its status is 1.
mknod "$WORK/full.wav" c 1 7 2>/dev/null || { echo "SKIP: mknod is refused here"; exit 77; }
start_player --audio none --record "$WORK/full.wav" "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys Enter
wait_text "Now Playing:"
sleep 2
keys x
[ "$(wait_exit)" = 1 ] || fail "a failed recording: status $(cat "$WORK/status")"
wait_text "cannot write: No space"
screen_text | grep -q "recording .*full.wav" || fail "a failed recording: not named"

echo "terminal rules: ok"
