# A listed alias stays bound to its file: a colliding long name added while
# the player runs gets the next alias, and the listed one still plays the
# song it named.
source "$(dirname "$0")/lib/tmux.bash"

mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/Collision name number 1.cms"
cp "$DEMO/TWINKLE.CMS" "$WORK/songs/TWINKLE.CMS"
start_player "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_text "COLLIS~1.CMS"

play_selected() {
  keys Enter
  wait_text "$1"
}
keys Home
play_selected "Ode to Joy"

# Sorts first among the long names: a fresh numbering would make it ~1.
cp "$DEMO/MINUET.CMS" "$WORK/songs/Collision name number 0.cms"
keys Down
play_selected "Ah vous dirai-je"
keys Up
wait_selected "COLLIS~1.CMS"
play_selected "Ode to Joy"
screen_text | grep -q "Minuet in G" && fail "COLLIS~1.CMS opened the new file"

keys s
keys x
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
echo "stable names: ok"
