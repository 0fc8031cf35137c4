# Without the sound driver the program says so and ends; the message stays
# on the shell's screen.
source "$(dirname "$0")/lib/tmux.bash"

start_player --no-driver "$DEMO"
status=$(wait_exit)
[ "$status" = 0 ] || fail "status $status"
wait_row 1 "CMSDRV not loaded."
check_terminal_restored
echo "no driver: ok"
