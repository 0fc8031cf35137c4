# The real SDL2 path without a sound card: SDL's disk audio driver writes
# what the device plays to a file, which must hold the song's first chord
# at its pitch, and so must the --record copy; --verbose reports the
# device at exit.
source "$(dirname "$0")/lib/tmux.bash"
need_command python3

mkdir "$WORK/songs"
cp "$DEMO/ODE.CMS" "$WORK/songs/"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw"
start_player --verbose --record "$WORK/take.wav" "$WORK/songs"
wait_row 1 "Marrowtune Version 2.1 10/91"
[ "$(selected_entry)" = ODE.CMS ] || fail "ODE.CMS is not selected"
keys Enter
wait_text "Now Playing:"
sleep 1.5
keys s
sleep 0.3
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
report=$(screen_text | grep -o 'sound: disk, [0-9]* Hz.*underruns') || fail "no device report"
rate=$(echo "$report" | sed 's/sound: disk, \([0-9]*\) Hz.*/\1/')
[ -s "$WORK/out.raw" ] || fail "the disk driver wrote nothing"
python3 "$(dirname "$0")/lib/first_note.py" "$WORK/songs/ODE.CMS" "$WORK/out.raw" "$rate" || fail "the first chord is not in the sound"
python3 "$(dirname "$0")/lib/first_note.py" "$WORK/songs/ODE.CMS" "$WORK/take.wav" "$rate" wav || fail "the first chord is not in the recording"
echo "sound device: ok ($report)"
