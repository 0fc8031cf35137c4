# Clicks on the command bar act as their keys.
source "$(dirname "$0")/lib/tmux.bash"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
# The pointer is there: tmux saw the player ask for SGR mouse reports,
# plain motion included.
flags=$("${TMUX_CMD[@]}" display -p -t e2e '#{mouse_any_flag} #{mouse_sgr_flag} #{mouse_all_flag}')
[ "$flags" = "1 1 1" ] || fail "mouse reporting not requested: '$flags'"

# "<H>elp" (columns 54 to 59): the help screen with its bar on row 25.
click 25 55
wait_row 25 "Help File Viewer - PAGE UP / PAGE DOWN / CURSOR KEYS / HOME / END / ESCAPE"
wait_text "MARROWTUNE  -  HELP"
keys Escape
wait_row 25 "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN"

# "PGDN" (columns 73 to 76) pages like the key: to the last entry, the album.
click 25 74
wait_selected DEMO.ALB "a click on PGDN did not select DEMO.ALB"

# A click on the later letters of "Directory" does nothing; "E<x>it" ends it.
click 25 14
sleep 0.3
[ ! -s "$WORK/status" ] || fail "a click on column 14 ended the program"
click 25 62
status=$(wait_exit)
[ "$status" = 0 ] || fail "a click on Exit ended with status $status"
check_terminal_restored

# One press on PGDN pages once, however long it is held; a press on an
# entry dragged over "E<x>it" runs nothing. 40 songs: PGDN from the first
# selects the 17th, S116.CMS.
mkdir "$WORK/many"
for ((i = 100; i < 140; i++)); do cp "$DEMO/ODE.CMS" "$WORK/many/S$i.CMS"; done
"${TMUX_CMD[@]}" kill-session -t e2e
rm -f "$WORK/status"
start_player "$WORK/many"
wait_row 1 "Marrowtune Version 2.1 10/91"
raw $'\e[<0;74;25M'
sleep 0.3
raw $'\e[<0;74;25m'
wait_selected S116.CMS "one held click on PGDN did not reach S116.CMS"
sleep 0.2
[ "$(selected_entry)" = "S116.CMS" ] || fail "one held click on PGDN selected '$(selected_entry)', not S116.CMS"
raw $'\e[<0;5;8M'
raw $'\e[<32;62;25M'
sleep 0.3
raw $'\e[<0;62;25m'
sleep 0.3
[ ! -s "$WORK/status" ] || fail "a press dragged from the list onto Exit ended the program"
[ "$(selected_entry)" = "S102.CMS" ] || fail "the press on an entry selected '$(selected_entry)'"
keys x
[ "$(wait_exit)" = 0 ] || fail "x after the drag did not end the program"
echo "mouse click: ok"
