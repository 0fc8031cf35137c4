# Albums: the demo album's songs in order in its window with Next, Prior and
# Esc, the screen under the window back afterwards; then an album written
# by a text editor (LF line ends, trailing blanks) whose short songs follow
# one another by themselves.
source "$(dirname "$0")/lib/tmux.bash"

# Rows 6 to 25: the list window, its shadow, the status line and the bar.
lower_rows() { screen_text | sed -n '6,25p'; }

select_album() {
  keys End
  wait_selected "$1" "End did not select $1"
}

wait_window_closed() {
  local i
  for ((i = 0; i < 200; i++)); do screen_text | grep -qF "<N>ext <P>rior <ESC>" || return 0; sleep 0.05; done
  fail "the album window did not close"
}

# The columns from 50 on of rows 2 to 5 are blank after an album.
check_status_columns_cleared() {
  local r
  for r in 2 3 4 5; do
    [ -z "$(row "$r" | cut -c50- | tr -d ' ')" ] || fail "row $r keeps text from column 50: '$(row "$r")'"
  done
}

start_player "$DEMO"
wait_row 1 "Marrowtune Version 2.1 10/91"
select_album DEMO.ALB
before=$(lower_rows)
keys Enter
wait_text "<N>ext <P>rior <ESC>"
[ "$(row 11 | cut -c23-)" = "   DEMO.ALB" ] || fail "row 11 of the window: '$(row 11)'"
now_playing() { wait_row 2 "Now Playing:       $1"; }
now_playing "$(printf 'Fr\xc3\xa8re Jacques')"
keys n
now_playing "Greensleeves"
keys p
now_playing "$(printf 'Fr\xc3\xa8re Jacques')"
keys N
now_playing "Greensleeves"
keys n
now_playing "Minuet in G"
keys n
now_playing "Ode to Joy"
keys n
now_playing "Ah vous dirai-je, maman"
# Next on the last song ends the album; the song plays on.
keys n
wait_window_closed
[ "$(lower_rows)" = "$before" ] || fail "the screen under the window did not come back"
check_status_columns_cleared
[ "$(row 2 | cut -c1-12)" = "Now Playing:" ] || fail "row 2 after the album: '$(row 2)'"

# Esc leaves at once, from the first song.
keys Enter
wait_text "<N>ext <P>rior <ESC>"
now_playing "$(printf 'Fr\xc3\xa8re Jacques')"
keys Escape
wait_window_closed
[ "$(lower_rows)" = "$before" ] || fail "Esc did not put the screen back"
keys s
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"

# Three songs of a third of a second each (30 ticks at 100 a second), in an
# album with LF line ends, a blank line and trailing blanks.
mkdir "$WORK/short"
short_song() {
  {
    printf 'CM\001\000\144\000'
    head -c 26 /dev/zero
    printf '%-32s%-32s%-32s' "$2" "Short songs" "A third of a second"
    printf '\034\001\200\036\000\377'
  } > "$WORK/short/$1"
}
short_song ONE.CMS "Short one"
short_song TWO.CMS "Short two"
short_song THREE.CMS "Short three"
printf 'one\n\nTWO.CMS   \nThree\n' > "$WORK/short/SHORT.ALB"

"${TMUX_CMD[@]}" kill-server >/dev/null 2>&1 || true
rm -f "$WORK/status"
start_player "$WORK/short"
wait_row 1 "Marrowtune Version 2.1 10/91"
select_album SHORT.ALB
before=$(lower_rows)
keys Enter
wait_text "<N>ext <P>rior <ESC>"
seen=""
for ((i = 0; i < 100; i++)); do
  text=$(row 2)
  for title in "Short one" "Short two" "Short three"; do
    case "$text" in *"Now Playing:       $title"*) [[ "$seen" == *"$title;" ]] || seen+="$title;" ;; esac
  done
  screen_text | grep -qF "<N>ext <P>rior <ESC>" || break
  sleep 0.02
done
wait_window_closed
[ "$seen" = "Short one;Short two;Short three;" ] || fail "the songs shown were '$seen'"
[ "$(lower_rows)" = "$before" ] || fail "the screen under the window did not come back"
check_status_columns_cleared
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
check_terminal_restored
echo "album: ok"
