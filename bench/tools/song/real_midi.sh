#!/usr/bin/env bash
# MIDI files written by others, from Debian's packages that ship them (game
# music and piano pieces), imported and checked by bench_tools_song_real_midi:
#   bench/tools/song/real_midi.sh [BUILD]      (BUILD defaults to build/)
# (debian_midi.sh fetches them; without them it says "skipped", exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
exec "$here/debian_midi.sh" "$build/bench/bench_tools_song_real_midi" openttd-openmsx planetblupi-music-midi pianobooster
