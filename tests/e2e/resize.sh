# A terminal smaller than 80x25 gets a notice; making it larger redraws.
source "$(dirname "$0")/lib/tmux.bash"
needs_text "Marrowtune Version 2.1 10/91"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
"${TMUX_CMD[@]}" resize-window -t e2e -x 70 -y 20
wait_text "Marrowtune needs a terminal of at least 80 x 25."
wait_text "This one is 70 x 20: please make it larger."
# Keys still work meanwhile; the screen comes back whole at 100x30.
keys Down
"${TMUX_CMD[@]}" resize-window -t e2e -x 100 -y 30
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
screen_text | grep -q "at least 80 x 25" && fail "the notice stayed after the resize"
[ -n "$(selected_entry)" ] || fail "no highlight after the resize"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "resize: ok"
