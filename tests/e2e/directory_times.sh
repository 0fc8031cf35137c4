# The Directory and Times fields on row 24: a new folder typed with
# trailing blanks, a repeat count taken, one refused with a beep.
source "$(dirname "$0")/lib/tmux.bash"

mkdir -p "$WORK/songs/SUB"
cp "$DEMO"/*.CMS "$WORK/songs/"
# SUB: two songs of one second each (100 ticks at 100 a second) and an
# album of them.
second_song() {
  {
    printf 'CM\001\000\144\000'
    head -c 26 /dev/zero
    printf '%-32s%-32s%-32s' "$2" "Repeat test" "One second"
    printf '\034\001\200\144\000\377'
  } > "$WORK/songs/SUB/$1"
}
second_song FIRST.CMS "Second one"
second_song SECOND.CMS "Second two"
printf 'FIRST.CMS\r\nSECOND.CMS\r\n' > "$WORK/songs/SUB/BOTH.ALB"

start_player "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
# Every bell the player rings, one line each.
"${TMUX_CMD[@]}" set -g monitor-bell on \; set -g bell-action any \; \
  set-hook -g alert-bell "run-shell 'echo >> $WORK/bells'"
bells() { [ -f "$WORK/bells" ] && wc -l < "$WORK/bells" || echo 0; }
status_row() { printf '%-65sTimes: %3s' "$1" "$2"; }
# Esc and a key sent at once would read as Alt and the key: after Esc the
# next key waits until the field on row 24 has left its editing colours
# (black on light grey).
escape() {
  local i
  keys Escape
  for ((i = 0; i < 100; i++)); do
    screen_escapes | sed -n 24p | grep -qF $'\e[30m\e[47m' || return 0
    sleep 0.05
  done
  fail "Esc did not close the field"
}

keys d
wait_row 24 "$(printf 'Enter New Path: %-48s Times:   1' 'C:\')"
keys End
keys -l 'SUB   '
keys Enter
wait_row 24 "$(status_row ' 3  songs found in C:\SUB' 1)"
wait_text "FIRST.CMS"
wait_text "SECOND.CMS"
wait_text "BOTH.ALB"
screen_text | grep -q "ODE.CMS" && fail "the old listing is still shown"

# T, Alt+C, 3, Enter, Esc; the next scan shows the count.
keys t
keys M-c
keys 3 Enter
escape
keys d
wait_row 24 "$(printf 'Enter New Path: %-48s Times: 3' 'C:\SUB')"
keys Enter
wait_row 24 "$(status_row ' 3  songs found in C:\SUB' 3)"

# The next songs carry the count: in the album the first plays three
# times (3 s) before the second starts, where one pass would take 1 s.
keys End
wait_selected BOTH.ALB "End did not select BOTH.ALB"
keys Enter
wait_row 2 "Now Playing:       Second one"
start=$(date +%s%N)
wait_row 2 "Now Playing:       Second two"
took=$((($(date +%s%N) - start) / 1000000))
((took >= 1800)) || fail "the first album song played for $took ms, not three passes of a second"
keys Escape
for ((i = 0; i < 100; i++)); do screen_text | grep -qF "<N>ext <P>rior <ESC>" || break; sleep 0.05; done
keys s

# 300 does not fit: a beep and the old count back in the open field.
[ "$(bells)" = 0 ] || fail "a bell before the refused count"
keys t
keys M-c
keys 3 0 0 Enter
for ((i = 0; i < 100; i++)); do [ "$(bells)" = 1 ] && break; sleep 0.05; done
[ "$(bells)" = 1 ] || fail "no beep for a count of 300"
wait_row 24 "$(status_row ' 3  songs found in C:\SUB' 3)"
keys M-c
keys 7 Enter
escape
keys d Enter
wait_row 24 "$(status_row ' 3  songs found in C:\SUB' 7)"

keys x
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
echo "directory and times: ok"
