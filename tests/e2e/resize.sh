# A terminal smaller than 80x25 gets a notice, wrapped to its width and
# redrawn at every size, with keys and clicks ignored; making it larger
# brings the screen back whole.
source "$(dirname "$0")/lib/tmux.bash"

resize() { "${TMUX_CMD[@]}" resize-window -t e2e -x "$1" -y "$2"; }

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
before=$(selected_entry)
resize 70 20
wait_text "Marrowtune needs a terminal of at least 80 x 25."
wait_text "This one is 70 x 20: please make it larger."
wait_text "Keys and clicks are ignored until then."
resize 60 22
wait_text "This one is 60 x 22: please make it larger."
resize 20 5
wait_row 1 "Marrowtune needs a"
wait_row 2 "terminal of at least"
wait_row 4 "This one is 20 x 5:"
# Behind the notice keys and clicks do nothing.
keys Down Down
click_cell 3 3
sleep 0.3
resize 100 30
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"
screen_text | grep -q "at least 80 x 25" && fail "the notice stayed after the resize"
[ "$(selected_entry)" = "$before" ] || fail "keys behind the notice moved the highlight to '$(selected_entry)'"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "resize: ok"
