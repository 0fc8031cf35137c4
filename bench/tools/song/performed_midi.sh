#!/usr/bin/env bash
# Real MIDI files from Debian's packages, other than real_midi.sh's: MMA's
# band arrangements and grooves (mma), game music (liquidwar-data, and the
# pedalled tunes of freedink-data), test and exercise files (timidity,
# solfege, csound-doc). The performed import is measured on them against
# the plain one by bench_tools_song_performed_midi:
#   bench/tools/song/performed_midi.sh [BUILD]      (BUILD defaults to build/)
# (debian_midi.sh fetches them; without them it says "skipped", exit 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
exec "$here/debian_midi.sh" "$build/bench/bench_tools_song_performed_midi" mma liquidwar-data freedink-data timidity solfege csound-doc
