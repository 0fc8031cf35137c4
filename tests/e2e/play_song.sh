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
play_selected AAMIN.CMS "Minimal"
# Another song while one plays.
play_selected ODE.CMS "Ode to Joy" "Ludwig van Beethoven" "Symphony No. 9, finale (1824)"
stop_and_exit
echo "play song: ok"
