# The demo album: its window, Next, Prior and Esc.
source "$(dirname "$0")/lib/tmux.bash"
needs_text "<N>ext <P>rior <ESC>"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys End
for ((i = 0; i < 100; i++)); do [ "$(selected_entry)" = "DEMO.ALB" ] && break; sleep 0.05; done
[ "$(selected_entry)" = "DEMO.ALB" ] || fail "End did not select the album"
keys Enter
wait_text "<N>ext <P>rior <ESC>"
wait_text "Now Playing:"
# The album lists the songs in name order: Frère Jacques first, then Greensleeves.
wait_text "$(printf 'Fr\xc3\xa8re Jacques')"
keys n
wait_text "Greensleeves"
keys p
wait_text "$(printf 'Fr\xc3\xa8re Jacques')"
keys Escape
for ((i = 0; i < 100; i++)); do screen_text | grep -qF "<N>ext <P>rior <ESC>" || break; sleep 0.05; done
screen_text | grep -qF "<N>ext <P>rior <ESC>" && fail "Esc did not close the album window"
keys s
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "album: ok"
