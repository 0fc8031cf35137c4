# A double click on a list entry plays it, also after the player has sat
# idle (it then waits for input alone, and the ticks between the clicks
# must still count).
source "$(dirname "$0")/lib/tmux.bash"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_text "GREENSLV.CMS"
sleep 1.5
row 7 | grep -q "GREENSLV.CMS" || fail "GREENSLV.CMS is not on row 7"
click 7 5
sleep 0.1
click 7 5
wait_text "Greensleeves"

keys s
keys x
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
echo "double click: ok"
