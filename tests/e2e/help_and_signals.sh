# The help file shown from the program's own folder, and a stop signal
# that ends the program with the terminal put back.
source "$(dirname "$0")/lib/tmux.bash"
needs_text "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys F1
wait_row 25 "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE"
# Row 2 shows the help file's first line; PgDn moves on a page.
wait_row 2 "                        MARROWTUNE  -  HELP"
keys PageDown
for ((i = 0; i < 50; i++)); do [ "$(row 2)" != "                        MARROWTUNE  -  HELP" ] && break; sleep 0.05; done
[ "$(row 2)" != "                        MARROWTUNE  -  HELP" ] || fail "PgDn did not page the help text"
keys Home
wait_row 2 "                        MARROWTUNE  -  HELP"
keys Escape
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"

pid=$(pgrep -P "$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_pid}')" -x marrowtune || true)
[ -n "$pid" ] || fail "the player's process was not found"
kill -TERM "$pid"
status=$(wait_exit)
[ "$status" = 143 ] || fail "SIGTERM ended with status $status, not 143"
check_terminal_restored
echo "help and signals: ok"
