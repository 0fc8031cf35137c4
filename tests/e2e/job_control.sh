# Job control: kill -TSTP or Ctrl-Z gives the terminal back to the shell and
# stops the player; fg brings it back in its modes, repainted whole.
source "$(dirname "$0")/lib/tmux.bash"

# A shell with job control runs the player, as an interactive one does.
# When it stops, the shell notes its modes, waits for the word "go" and
# brings it back with fg (twice; not in a loop, which a stop would break).
cat > "$WORK/run.sh" <<EOS
set -m
resume() {
  stty -a > $(printf %q "$WORK/stty.stopped") 2>&1
  echo stopped > $(printf %q "$WORK/state")
  until [ -e $(printf %q "$WORK/go") ]; do sleep 0.05; done
  rm -f $(printf %q "$WORK/go") $(printf %q "$WORK/state")
  fg > /dev/null
  status=\$?
}
cd $(printf %q "$WORK")
TERM=xterm-256color $(printf %q "$BIN") $(printf %q "$DEMO")
status=\$?
[ \$status = 148 ] && resume
[ \$status = 148 ] && resume
echo \$status > $(printf %q "$WORK/status")
stty -a > $(printf %q "$WORK/stty") 2>&1
exec sleep 600
EOS
"${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -s e2e "exec bash $WORK/run.sh" </dev/null

title="Marrowtune Version 2.1 10/91"
flags() { "${TMUX_CMD[@]}" display -p -t e2e '#{alternate_on} #{mouse_any_flag} #{cursor_flag}'; }

wait_stopped() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s "$WORK/state" ] && break
    sleep 0.05
  done
  [ -s "$WORK/state" ] || fail "the player did not stop ($1)"
  grep -qE '(^| )icanon( |$)' "$WORK/stty.stopped" || fail "stopped in raw mode ($1): $(cat "$WORK/stty.stopped")"
  grep -qE '(^| )echo( |$)' "$WORK/stty.stopped" || fail "stopped without echo ($1)"
  [ "$(flags)" = "0 0 1" ] || fail "stopped with the terminal flags '$(flags)' ($1)"
}

back_again() {
  touch "$WORK/go"
  wait_row 1 "$title"
  wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
  local i
  for ((i = 0; i < 100; i++)); do [ "$(flags | cut -d' ' -f1-2)" = "1 1" ] && break; sleep 0.05; done
  [ "$(flags | cut -d' ' -f1-2)" = "1 1" ] || fail "back without the alternate screen or the mouse: '$(flags)'"
}

wait_row 1 "$title"
pid=$(pgrep -P "$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_pid}')" -x marrowtune || true)
[ -n "$pid" ] || fail "the player's process was not found"

kill -TSTP "$pid"
wait_stopped "kill -TSTP"
screen_text | grep -qF "$title" && fail "the player's screen stayed up while it was stopped"
back_again
# Keys act again at once: raw mode is back.
first=$(selected_entry)
keys Down
for ((i = 0; i < 100; i++)); do [ "$(selected_entry)" != "$first" ] && break; sleep 0.05; done
[ "$(selected_entry)" != "$first" ] || fail "Down did nothing after fg"

keys C-z
wait_stopped "Ctrl-Z"
back_again

keys x
[ "$(wait_exit)" = 0 ] || fail "exit status after two suspends"
check_terminal_restored
echo "job control: ok"
