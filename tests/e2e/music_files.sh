# Music played where it lies: a folder of real MIDI files (OpenTTD's
# OpenMSX set, a Debian package, copied into the script's folder) is listed as
# songs and one plays under its own title, the folder left as it was; two
# files named on the command line play one after the other; a broken file
# shows as a bad song, its reason on stderr with --verbose; --only-songs
# lists the real songs alone.
source "$(dirname "$0")/lib/tmux.bash"
SONG="$BUILD/marrowtune-song"
mkdir "$WORK/deb" "$WORK/music" "$WORK/bad"
# Installed by scripts/setup; else fetched into the script's own folder.
SET=/usr/share/games/openttd/baseset/openmsx
if [ ! -f "$SET/flying_scotsman.mid" ]; then
  need_command apt-get dpkg-deb
  (cd "$WORK/deb" && apt-get download openttd-openmsx > /dev/null 2>&1) || skip "apt-get cannot fetch openttd-openmsx"
  dpkg-deb -x "$WORK"/deb/openttd-openmsx_*.deb "$WORK/deb/x" || fail "cannot unpack openttd-openmsx"
  SET="$WORK/deb/x$SET"
fi
for name in flying_scotsman city_blues_redfarn moo_redfarn; do cp "$SET/$name.mid" "$WORK/music/"; done

# The title the song tool's import gives a file.
title_of() {
  "$SONG" import "$1" "$WORK/title.CMS" > /dev/null || fail "import of $1"
  head -c 64 "$WORK/title.CMS" | tail -c 32 | sed 's/ *$//'
}

# The player's stderr goes to $WORK/stderr.
printf '#!/bin/sh\nexec %q "$@" 2> %q\n' "$BIN" "$WORK/stderr" > "$WORK/player.sh"
chmod +x "$WORK/player.sh"
BIN="$WORK/player.sh"

listed() { screen_text | sed -n '6,20p' | sed 's/ *$//' | grep -v '^$' || true; }

# A folder of MIDI files: their songs, under aliases of their names.
before=$(ls -l --time-style=full-iso "$WORK/music"; stat -c '%y %z' "$WORK/music")
start_player --audio none "$WORK/music"
wait_row 1 "Marrowtune Version 2.1 10/91"
wait_text "3  songs found in C:"
[ "$(listed)" = "$(printf '   CITY_B~1.CMS\n   FLYING~1.CMS\n   MOO_RE~1.CMS')" ] || fail "the list: $(listed)"
keys Down
wait_selected FLYING~1.CMS
keys Enter
wait_row 2 "Now Playing:       $(title_of "$SET/flying_scotsman.mid")"
screen_text | grep -qE "Error In Song|Invalid Song File" && fail "the song was refused"
stop_and_exit
[ "$(ls -l --time-style=full-iso "$WORK/music"; stat -c '%y %z' "$WORK/music")" = "$before" ] ||
  fail "the folder changed: $(ls -la "$WORK/music")"

# Two files named: one folder of just those, their album playing at once.
"$SONG" export "$DEMO/ODE.CMS" "$WORK/ode.vgz" > /dev/null || fail "export of the demo song"
rm -f "$WORK/status"
"${TMUX_CMD[@]}" kill-server
start_player --audio none "$WORK/music/moo_redfarn.mid" "$WORK/ode.vgz"
wait_text "<N>ext <P>rior <ESC>"
wait_row 2 "Now Playing:       $(title_of "$SET/moo_redfarn.mid")"
[ "$(listed | head -2)" = "$(printf '   MOO_RE~1.CMS\n   ODE.CMS')" ] || fail "the list: $(listed)"
screen_text | grep -qF "PLAYLIST.ALB" || fail "no album of the files"
keys n
wait_row 2 "Now Playing:       Ode to Joy"
keys Escape
for ((i = 0; i < 100; i++)); do screen_text | grep -qF "<N>ext <P>rior <ESC>" || break; sleep 0.05; done
keys s
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"

# A broken MIDI file beside a real song: the player's own refusal, and
# the import's reason at exit with --verbose.
printf 'MThd broken' > "$WORK/bad/broken.mid"
cp "$DEMO/ODE.CMS" "$WORK/bad/"
rm -f "$WORK/status"
"${TMUX_CMD[@]}" kill-server
start_player --audio none --verbose "$WORK/bad"
wait_text "2  songs found in C:"
wait_selected BROKEN.CMS
keys Enter
wait_row 2 "BROKEN.CMS   : Invalid Song File."
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
grep -qF "did not convert $WORK/bad/broken.mid: the MThd header is cut short" "$WORK/stderr" ||
  fail "stderr: $(cat "$WORK/stderr")"

# --only-songs: the real song alone.
rm -f "$WORK/status"
"${TMUX_CMD[@]}" kill-server
start_player --audio none --only-songs "$WORK/bad"
wait_text "1  songs found in C:"
[ "$(listed)" = "   ODE.CMS" ] || fail "the list: $(listed)"
keys x
[ "$(wait_exit)" = 0 ] || fail "exit status"
echo "PASS"
