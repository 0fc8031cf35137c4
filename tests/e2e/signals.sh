# Signals that would end the process end the player cleanly, with the
# terminal put back.
source "$(dirname "$0")/lib/tmux.bash"

for signal in TERM HUP USR1 ALRM PIPE; do
  if [ "$signal" != TERM ]; then
    "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1 || true
    while "${TMUX_CMD[@]}" has-session 2>/dev/null; do sleep 0.05; done
  fi
  rm -f "$WORK/status"
  start_player "$DEMO"
  wait_row 1 "Marrowtune Version 2.1 10/91"
  pid=$(pgrep -P "$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_pid}')" -x marrowtune || true)
  [ -n "$pid" ] || fail "the player's process was not found"
  kill -"$signal" "$pid"
  status=$(wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || fail "SIG$signal ended with status $status, not $expected"
  check_terminal_restored
done
echo "signals: ok"
