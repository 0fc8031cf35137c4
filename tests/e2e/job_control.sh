# Job control: kill -TSTP or Ctrl-Z gives the terminal back to the shell and
# stops the player; fg brings it back in its modes, repainted whole.
source "$(dirname "$0")/lib/tmux.bash"

start_in_shell "$DEMO"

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
pid=$(player_pid) || exit 1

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

# With --audio none the machine's own clock moves the song on: it stands
# still while the player is stopped, as the sound does. The voice panel
# (from 114 columns) shows the position in the song.
"${TMUX_CMD[@]}" kill-server
rm -f "$WORK/status"
mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/"
PANE_COLUMNS=114
start_in_shell --audio none "$WORK/songs"
# The position in tenths of a second, empty when none is shown.
position() {
  local at
  at=$(screen_text | grep -oE '[0-9]+:[0-9]{2}\.[0-9] / 0:32\.0' | head -1) || true
  [[ "$at" =~ ^([0-9]+):([0-9]{2})\.([0-9]) ]] || return 0
  echo $(((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}) * 10 + 10#${BASH_REMATCH[3]}))
}
wait_text "$title"
keys Enter
for ((i = 0; i < 100; i++)); do [ "$(position)" ] && (($(position) >= 5)) && break; sleep 0.05; done
before=$(position)
[ "$before" ] && ((before >= 5)) || fail "the song does not move on: '$before'"
keys C-z
wait_stopped "Ctrl-Z while a song plays silently"
sleep 4
touch "$WORK/go"
for ((i = 0; i < 100; i++)); do [ -n "$(position)" ] && break; sleep 0.05; done
sleep 0.5  # the panel shows the song as it goes on, not as it was
after=$(position)
[ -n "$after" ] || fail "no position shown after fg"
# Only the moments before the stop and after fg count: well under the 4 s.
((after - before < 25)) || fail "4 s stopped moved the song from $before to $after tenths"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status after a suspend with --audio none"
echo "job control: ok"
