# The start screen on the demo folder, moving through the list, and the end.
source "$(dirname "$0")/lib/tmux.bash"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
status_line=$(printf ' 6  songs found in C:\\%*s' 43 '')"Times:   1"
wait_row 24 "$status_line"

# Five songs and one album, songs first.
screen_text | grep -q 'DEMO.ALB' || fail "the album is not listed"
first=$(selected_entry)
[ -n "$first" ] || fail "no entry is highlighted"
keys Down
for ((i = 0; i < 100; i++)); do [ "$(selected_entry)" != "$first" ] && break; sleep 0.05; done
second=$(selected_entry)
[ "$second" != "$first" ] || fail "Down did not move the highlight from $first"
keys Up
for ((i = 0; i < 100; i++)); do [ "$(selected_entry)" = "$first" ] && break; sleep 0.05; done
[ "$(selected_entry)" = "$first" ] || fail "Up did not bring the highlight back to $first"
# PgDn goes to the last entry of the column: with six entries, the album.
keys PageDown
for ((i = 0; i < 100; i++)); do [ "$(selected_entry)" = "DEMO.ALB" ] && break; sleep 0.05; done
[ "$(selected_entry)" = "DEMO.ALB" ] || fail "PgDn selected '$(selected_entry)', not DEMO.ALB"

# Ctrl-C is a key for the program, not the end of it.
keys C-c
sleep 0.3
[ ! -s "$WORK/status" ] || fail "Ctrl-C ended the program"

keys x
status=$(wait_exit)
[ "$status" = 0 ] || fail "X ended with status $status"
check_terminal_restored
echo "start screen: ok"
