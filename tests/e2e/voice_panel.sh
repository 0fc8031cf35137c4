# In a terminal of 120 x 30 the voice panel sits beside the screen, the two
# centred together: while a demo song plays it names the song's first
# notes (silently from the machine's pump, and from SDL's callback through
# its disk driver); paused it holds still and dims but for PAUSED; Stop
# blanks it. On an 8-colour terminal nothing of it is dark grey or black
# (bold black is black on most terminals), and on a monochrome adapter
# it is grey and white. With --no-panel the screen is centred alone.
source "$(dirname "$0")/lib/tmux.bash"

PANE_COLUMNS=120
PANE_ROWS=30
# The screen at rows 3 to 27 and columns 4 to 83, the panel in columns 84 to 117.
TOP=2
LEFT=3

# Row n (0-based) of the panel, 34 cells.
panel_row() {
  local LC_ALL=C.UTF-8 line
  line=$(screen_text | sed -n "$((TOP + $1 + 1))p")
  printf '%s\n' "${line:LEFT+80:34}"
}
panel_text() {
  local n
  for ((n = 0; n < 25; n++)); do panel_row "$n"; done
}
# The foreground colours (SGR codes) of the glyphs in captured lines (on
# stdin), one of each, but for those in rows $1 to $2 - 1 and columns $3
# to $4 - 1 (0-based).
pen_colours() {
  python3 -c '
import re, sys
top, bottom, left, right = map(int, sys.argv[1:5])
seen = set()
for row, line in enumerate(sys.stdin.read().split("\n")):
    column, fg = 0, "39"
    for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
        if token.startswith("\x1b["):
            for code in (token[2:-1] or "0").split(";"):
                if code in ("0", "39"): fg = "39"
                elif re.fullmatch(r"3[0-7]|9[0-7]", code): fg = code
            continue
        if token != " " and not (top <= row < bottom and left <= column < right): seen.add(fg)
        column += 1
print(" ".join(sorted(seen)))' "$@"
}
# Those of the panel's glyphs.
panel_colours() { screen_escapes | sed -n "$((TOP + 1)),$((TOP + 25))p" | pen_colours 0 25 0 $((LEFT + 80)); }

# Ode to Joy starts with E4 in voice 1 over E3 in voice 2 and C3 in voice 3.
play_ode_and_see_its_first_chord() {
  wait_text "Marrowtune Version 2.1 10/91"
  local LC_ALL=C.UTF-8 title
  title=$(screen_text | sed -n "$((TOP + 1))p")
  [ "${title:LEFT:28}" = "Marrowtune Version 2.1 10/91" ] || fail "the screen is not at column $((LEFT + 1)): '$title'"
  [ -z "$(panel_text | tr -d ' \n')" ] || fail "the panel shows something before a song plays"
  # (A monochrome screen marks the selection otherwise: the only song it is.)
  [ -n "${MONOCHROME:-}" ] || [ "$(selected_entry)" = ODE.CMS ] || fail "ODE.CMS is not selected"
  keys Enter
  local i one="" two="" three=""
  for ((i = 0; i < 100; i++)); do
    [[ "$(panel_row 3)" =~ ^\ +1\ E4\ [-+][0-9]+ ]] && one=yes
    [[ "$(panel_row 4)" =~ ^\ +2\ E3\ [-+][0-9]+ ]] && two=yes
    [[ "$(panel_row 5)" =~ ^\ +3\ C3\ [-+][0-9]+ ]] && three=yes
    [ -n "$one" ] && [ -n "$two" ] && [ -n "$three" ] && break
    sleep 0.03
  done
  [ -n "$one" ] && [ -n "$two" ] && [ -n "$three" ] ||
    fail "the first chord was not in the panel (voice 1 ${one:-no}, 2 ${two:-no}, 3 ${three:-no})"
  [[ "$(panel_row 0)" =~ ^\ 0:0[0-9]\.[0-9]\ /\ 0:32\.0\ +pass\ 1\ of\ 1 ]] || fail "the position: '$(panel_row 0)'"
}

mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/"
start_player --audio none "$WORK/songs"
play_ode_and_see_its_first_chord

# Paused: frozen, in dark grey but for PAUSED in white.
keys a
sleep 0.3
frozen=$(panel_text)
sleep 0.5
[ "$(panel_text)" = "$frozen" ] || fail "the paused panel moved"
[ -n "$(echo "$frozen" | tr -d ' \n')" ] || fail "the paused panel is empty"
[[ "$(panel_row 0)" =~ ^\ 0:[0-9.]+\ +PAUSED\ +pass\ 1\ of\ 1 ]] || fail "the paused position: '$(panel_row 0)'"
[ "$(panel_colours)" = "90 97" ] || fail "the paused panel is not dark grey and white: colours $(panel_colours)"
keys r
sleep 0.3
[ "$(panel_text)" != "$frozen" ] || fail "the resumed panel stands still"

# Stop: the panel goes black, the screen stays where it is.
keys s
for ((i = 0; i < 40; i++)); do
  [ -z "$(panel_text | tr -d ' \n')" ] && break
  sleep 0.05
done
[ -z "$(panel_text | tr -d ' \n')" ] || fail "Stop left the panel showing: $(panel_text)"
wait_text "Marrowtune Version 2.1 10/91"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
"${TMUX_CMD[@]}" kill-server

# The same from SDL's audio callback, with the disk driver as the device.
rm -f "$WORK/status"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw"
start_player "$WORK/songs"
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE
play_ode_and_see_its_first_chord
keys s
sleep 0.2
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
[ -s "$WORK/out.raw" ] || fail "the disk driver played nothing"
"${TMUX_CMD[@]}" kill-server

# Eight colours: every part in colours the terminal shows on black.
rm -f "$WORK/status"
PLAYER_TERM=xterm start_player --audio none "$WORK/songs"
play_ode_and_see_its_first_chord
colours=$(panel_colours)
[[ " $colours " =~ \ 3[0-7]\  ]] || fail "no 8-colour pens in the panel: $colours"
[[ " $colours " =~ \ (30|9[0-7])\  ]] && fail "black or 16-colour pens in the 8-colour panel: $colours"
[ -n "$(panel_row 17 | tr -d ' ')" ] || fail "the envelope heading is not shown"
# At 160 x 50 with the keyboard and the history: the same outside the
# screen (rows 1 to 25, columns 24 to 103).
"${TMUX_CMD[@]}" resize-window -t e2e -x 160 -y 50
for ((i = 0; i < 60; i++)); do
  screen_text | grep -q " time   1 " && break
  sleep 0.05
done
screen_text | grep -q " time   1 " || fail "no note history at 160 x 50"
colours=$(screen_escapes | pen_colours 0 25 23 103)
[ -n "$colours" ] || fail "nothing seen beside and under the screen"
[[ " $colours " =~ \ (30|9[0-7])\  ]] && fail "black or 16-colour pens in the 8-colour keyboard or history: $colours"
"${TMUX_CMD[@]}" resize-window -t e2e -x 120 -y 30
sleep 0.3
keys a
sleep 0.3
[ "$(panel_colours)" = 37 ] || fail "the paused 8-colour panel is not in grey: $(panel_colours)"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
"${TMUX_CMD[@]}" kill-server

# A monochrome adapter: grey and white only, on an 8-colour terminal too.
for term in xterm-256color xterm; do
  rm -f "$WORK/status"
  PLAYER_TERM=$term start_player --audio none --adapter mda "$WORK/songs"
  MONOCHROME=yes play_ode_and_see_its_first_chord
  colours=$(panel_colours)
  [[ "$colours" =~ ^(37|97|37\ 97)$ ]] || fail "the monochrome panel on $term is not grey and white: $colours"
  [ -n "$(panel_row 17 | tr -d ' ')" ] || fail "the monochrome panel on $term has no envelope heading"
  keys x
  [ "$(wait_exit)" = 0 ] || fail "exit status"
  "${TMUX_CMD[@]}" kill-server
done

# --no-panel: the screen alone, centred.
rm -f "$WORK/status"
start_player --audio none --no-panel "$WORK/songs"
LEFT=20
wait_row 1 "Marrowtune Version 2.1 10/91"
title=$(screen_text | sed -n "$((TOP + 1))p")
[ "${title:LEFT:28}" = "Marrowtune Version 2.1 10/91" ] || fail "with --no-panel the screen is not centred alone"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "voice panel: ok"
