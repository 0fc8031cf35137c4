# Clicks on the voice panel change what is heard, not the song: a click on
# voice 2's row takes its pitch out of the sound SDL's disk driver plays
# and out of the --record copy while the other two sound on, a second
# click brings it back, and a click on voice 1's number leaves voice 1
# alone. The same holds for a recording made without a device.
source "$(dirname "$0")/lib/tmux.bash"
need_command python3
source "$(dirname "$0")/lib/panel.bash"

# Three voices of chip 1 held for a minute at 437, 660 and 990 Hz.
mkdir "$WORK/songs"
held_chord "$WORK/songs/THREE.CMS" Three 3

# Plays the song, clicking on the panel as it goes: muted, heard again, alone.
click_through() {
  wait_text "Marrowtune Version 2.1 10/91"
  keys Enter
  wait_text "Now Playing:"
  sleep 1.5
  panel_click 4 10  # voice 2's row: muted
  local i
  for ((i = 0; i < 40; i++)); do
    screen_text | sed -n 7p | grep -q "mute" && break
    sleep 0.05
  done
  screen_text | sed -n 7p | grep -q "mute" || fail "voice 2's row does not say it is muted"
  sleep 1.5
  panel_click 4 10  # heard again
  sleep 1.5
  panel_click 3 1  # voice 1's number: alone
  sleep 1.5
  keys s
  sleep 0.3
  keys x
  [ "$(wait_exit)" = 0 ] || fail "exit status"
}

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw"
start_player --record "$WORK/take.wav" "$WORK/songs"
click_through
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE
heard=$(python3 "$(dirname "$0")/lib/voice_pitches.py" "$WORK/out.raw" 48000 437 660 990 | tr '\n' ,)
[ "$heard" = "1 2 3,1 3,1 2 3,1," ] || fail "the device played voices $heard"
recorded=$(python3 "$(dirname "$0")/lib/voice_pitches.py" "$WORK/take.wav" 48000 437 660 990 --wav | tr '\n' ,)
[ "$recorded" = "$heard" ] || fail "the recording holds voices $recorded, the device played $heard"
"${TMUX_CMD[@]}" kill-server

rm -f "$WORK/status"
start_player --audio none --record "$WORK/quiet.wav" "$WORK/songs"
click_through
recorded=$(python3 "$(dirname "$0")/lib/voice_pitches.py" "$WORK/quiet.wav" 48000 437 660 990 --wav | tr '\n' ,)
[ "$recorded" = "1 2 3,1 3,1 2 3,1," ] || fail "the recording without a device holds voices $recorded"
echo "mute and solo: ok ($heard)"
