# The help file, found in the program's own folder, shown and paged; the
# main screen back cell for cell after Esc; F1 inside the Times field.
source "$(dirname "$0")/lib/tmux.bash"

bar="Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE"
commands="<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
# The help file beside the program, read from this script's own folder.
cp "$BUILD/MRT.HLP" "$WORK/MRT.HLP"
# Line n of the help file as the screen shows it.
line() { sed -n "${1}p" "$WORK/MRT.HLP" | tr -d '\r' | sed 's/ *$//'; }
lines=$(wc -l < "$WORK/MRT.HLP")

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_row 25 "$commands"
main=$(screen_escapes)

keys h
wait_row 25 "$bar"
wait_row 2 "$(line 1)"
wait_row 24 "$(line 23)"
[ "$(row 1)" = "Marrowtune Version 2.1 10/91" ] || fail "row 1 is not kept"
keys PageDown
wait_row 2 "$(line 24)"
keys Down
wait_row 2 "$(line 25)"
keys End
wait_row 23 "$(line "$lines")"
[ -z "$(row 24)" ] || fail "the row below the last line is not empty"
keys Home
wait_row 2 "$(line 1)"
keys Escape
wait_row 25 "$commands"
[ "$(screen_escapes)" = "$main" ] || fail "the main screen did not come back cell for cell"

keys F1
wait_row 25 "$bar"
keys Escape
wait_row 25 "$commands"

echo "help: the browser steps ok"

# F1 inside the Times field: help over it, then editing goes on in the field.
status=$(echo "$main" | sed -n 24p)
keys t
for ((i = 0; i < 100; i++)); do [ "$(screen_escapes | sed -n 24p)" != "$status" ] && break; sleep 0.05; done
field=$(screen_escapes | sed -n 24p)
[ "$field" != "$status" ] || fail "T did not open the Times field"
keys F1
wait_row 25 "$bar"
keys Escape
wait_row 25 "$commands"
[ "$(screen_escapes | sed -n 24p)" = "$field" ] || fail "the Times field did not come back as it was"
keys M-c 7 Enter Escape
sleep 0.2  # so that the x after it is not taken for Alt+X
for ((i = 0; i < 100; i++)); do row 24 | cut -c73-75 | grep -q 7 && break; sleep 0.05; done
row 24 | cut -c73-75 | grep -q 7 || fail "typing after the help did not reach the Times field"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "help: ok"
