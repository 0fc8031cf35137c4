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
  pid=$(player_pid) || exit 1
  kill -"$signal" "$pid"
  status=$(wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || fail "SIG$signal ended with status $status, not $expected"
  check_terminal_restored
done
echo "signals: ok"
