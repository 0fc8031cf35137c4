# Enter on a demo song plays it and shows its texts.
source "$(dirname "$0")/lib/tmux.bash"

# The demo folder and one minimal song that any working driver accepts: a
# long wait, then the end mark.
mkdir "$WORK/songs"
cp "$DEMO"/*.CMS "$WORK/songs/"
{
  printf 'CM\001\000\144\000'
  head -c 26 /dev/zero
  printf '%-32s%-32s%-32s' "Minimal" "Test" "A wait"
  printf '\034\001\200\364\001\377'
} > "$WORK/songs/AAMIN.CMS"

start_player "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"

goto_entry() {
  local i
  for ((i = 0; i < 8; i++)); do
    [ "$(selected_entry)" = "$1" ] && return 0
    keys Down
    sleep 0.1
  done
  fail "$1 not reached"
}

keys Home
goto_entry AAMIN.CMS
keys Enter
wait_text "Minimal"
for ((i = 0; i < 40; i++)); do
  screen_text | grep -qE "Now Playing:|Error In Song" && break
  sleep 0.05
done
screen_text | grep -q "Error In Song" && fail "the driver refused the minimal song"
wait_text "Now Playing:"

goto_entry ODE.CMS
keys Enter
wait_text "Ode to Joy"
wait_text "Ludwig van Beethoven"
wait_text "Symphony No. 9, finale (1824)"
wait_text "Now Playing:"
screen_text | grep -q "Error In Song" && fail "the driver refused the demo song"
keys s
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
check_terminal_restored
echo "play song: ok"
