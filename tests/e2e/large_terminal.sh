# In a terminal larger than 80x25 the screen sits centred on black, and
# only clicks on it act.
source "$(dirname "$0")/lib/tmux.bash"

PANE_ROWS=40
start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
[ -z "$(screen_text | sed -n 1p | tr -d ' ')" ] || fail "the screen is not centred down"
screen_text | sed -n 8p | grep -q "Marrowtune Version" || fail "the title is not on the pane's row 8"
# Below the screen, where a click would have been taken for E<x>it: nothing.
click_cell 38 62
sleep 0.3
[ ! -s "$WORK/status" ] || fail "a click below the screen ended the program"
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"

# 100x30: the screen on rows 3 to 27, columns 11 to 90, black around it.
"${TMUX_CMD[@]}" resize-window -t e2e -x 100 -y 30
for ((i = 0; i < 100; i++)); do
  screen_text | sed -n 3p | grep -q "^ \{10\}Marrowtune Version" && break
  sleep 0.05
done
screen_text | sed -n 3p | grep -q "^ \{10\}Marrowtune Version" || fail "the title is not centred across"
wait_row 1 "Marrowtune Version 2.1 10/91"
screen_escapes | sed -n 1p | grep -q "40m" || fail "the surround is not black: $(screen_escapes | sed -n 1p | od -c | head -3)"
# Clicks on the centred command bar act: PGDN pages, E<x>it ends the run.
click 25 74
wait_selected DEMO.ALB "a click on the centred PGDN did not select DEMO.ALB"
click 25 62
[ "$(wait_exit)" = 0 ] || fail "a click on the centred Exit did not end the program"
check_terminal_restored
echo "large terminal: ok"
