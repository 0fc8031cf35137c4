# The help file, found in the program's own folder, shown and paged.
source "$(dirname "$0")/lib/tmux.bash"
needs_text "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE"

title="                        MARROWTUNE  -  HELP"
start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys F1
wait_row 25 "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE"
wait_row 2 "$title"
keys PageDown
for ((i = 0; i < 100; i++)); do [ "$(row 2)" != "$title" ] && break; sleep 0.05; done
[ "$(row 2)" != "$title" ] || fail "PgDn did not page the help text"
keys Home
wait_row 2 "$title"
keys Escape
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "help: ok"
