#!/usr/bin/env bash
# Real MIDI files from Debian's packages, other than real_midi.sh's: MMA's
# band arrangements and grooves (mma), a game's tune (liquidwar-data), test
# and exercise files (timidity, solfege, csound-doc). The performed import
# is measured on them against the plain one by bench_tools_song_performed_midi:
#   bench/tools/song/performed_midi.sh [BUILD]      (BUILD defaults to build/)
# The packages are fetched with apt-get download into a scratch folder and
# only unpacked there; without them the script says "skipped" (exit 77).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build}
program=$build/bench/bench_tools_song_performed_midi
[ -x "$program" ] || { echo "no $program: build the benches first" >&2; exit 1; }
packages=(mma liquidwar-data timidity solfege csound-doc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
if ! apt-get download "${packages[@]}" > download.log 2>&1; then
  echo "skipped: apt-get download ${packages[*]} failed: $(tail -1 download.log)"
  exit 77
fi
mkdir files tree
for deb in *.deb; do
  dpkg-deb -x "$deb" tree
  echo "$deb"
done
while IFS= read -r -d '' f; do
  name=$(basename "$f" .gz)
  case $f in *.gz) gzip -dc "$f" > "files/$name" ;; *) cp "$f" "files/$name" ;; esac
done < <(find tree -type f \( -name '*.mid' -o -name '*.midi' -o -name '*.mid.gz' \) -print0)
"$program" files/*
