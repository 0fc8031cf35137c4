#!/usr/bin/env bash
# MIDI files from Debian's packages, handed to a bench program:
#   bench/tools/song/debian_midi.sh PROGRAM PACKAGE...
# The packages are fetched with apt-get download into a scratch folder and
# only unpacked there (.mid, .midi and .mid.gz files); PROGRAM then runs on
# them. Without the packages it says "skipped" (exit 77).
set -euo pipefail
program=$1
shift
[ -x "$program" ] || { echo "no $program: build the benches first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
if ! apt-get download "$@" > download.log 2>&1; then
  echo "skipped: apt-get download $* failed: $(tail -1 download.log)"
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
