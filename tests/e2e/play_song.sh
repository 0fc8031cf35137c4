# Enter on a demo song plays it and shows its texts.
source "$(dirname "$0")/lib/tmux.bash"
needs_text "Now Playing:"

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
# Find Ode to Joy in the list and go there with the arrows.
for ((i = 0; i < 6; i++)); do
  [ "$(selected_entry)" = "ODE.CMS" ] && break
  keys Down
  sleep 0.1
done
[ "$(selected_entry)" = "ODE.CMS" ] || fail "ODE.CMS not reached"
keys Enter
wait_text "Now Playing:"
wait_text "Ode to Joy"
wait_text "Ludwig van Beethoven"
wait_text "Symphony No. 9, finale (1824)"
keys s
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
check_terminal_restored
echo "play song: ok"
