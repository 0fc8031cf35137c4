# With no usable sound device the player plays silently, with the song's
# timing kept, and says so in one line once the screen is restored.
source "$(dirname "$0")/lib/tmux.bash"

mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/"
export SDL_AUDIODRIVER=no-such-driver
start_player "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys Enter
wait_text "Now Playing:"
screen_text | grep -q "no sound device" && fail "the message came while the screen was up"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
check_terminal_restored
lines=$(screen_text | tr -d "\n" | grep -o "marrowtune: no sound device (.*): played silently" | wc -l)
[ "$lines" = 1 ] || fail "expected one fallback line, found $lines"
echo "sound fallback, no SDL driver: ok"

# --audio pulse with no sound server: the same, naming the server's refusal.
"${TMUX_CMD[@]}" kill-server >/dev/null 2>&1 || true
rm -f "$WORK/status"
mkdir "$WORK/no-server"
export XDG_RUNTIME_DIR="$WORK/no-server" PULSE_SERVER="unix:$WORK/no-server/native"
unset SDL_AUDIODRIVER
start_player --audio pulse "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
keys Enter
wait_text "Now Playing:"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status with --audio pulse"
lines=$(screen_text | tr -d "\n" | grep -o "marrowtune: no sound device (pulse: .*): played silently" | wc -l)
[ "$lines" = 1 ] || fail "expected one line naming the sound server, found $lines"
echo "sound fallback, no sound server: ok"
