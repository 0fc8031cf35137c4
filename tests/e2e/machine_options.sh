# Options that shape the machine: no mouse, another driver vector, a
# monochrome adapter.
source "$(dirname "$0")/lib/tmux.bash"

# Without a mouse driver the terminal is not asked for mouse reports, and
# a report that comes all the same does nothing.
start_player --no-mouse "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
flags=$("${TMUX_CMD[@]}" display -p -t e2e '#{mouse_any_flag}')
[ "$flags" = 0 ] || fail "mouse reporting asked for with --no-mouse"
click 25 62
sleep 0.3
[ ! -s "$WORK/status" ] || fail "a click acted without a mouse driver"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status with --no-mouse"

# The driver at another vector is found all the same; MDA shows the same text.
for options in "--driver-vector BF" "--adapter mda" "--adapter cga --audio none"; do
  "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1 || true
  while "${TMUX_CMD[@]}" has-session 2>/dev/null; do sleep 0.05; done
  rm -f "$WORK/status"
  # shellcheck disable=SC2086
  start_player $options "$DEMO"
  wait_row 1 "Marrowtune Version 2.1 10/91"
  wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
  keys x
  [ "$(wait_exit)" = 0 ] || fail "exit status with $options"
done
echo "machine options: ok"
