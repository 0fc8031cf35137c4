# import --split is whole or nothing: its parts and album are put in place
# only once all are written. A folder in the way of part 3, a part that is
# the input itself, or SIGTERM while part 2 is written leave every old
# file byte for byte as it was and no temporary file; then a split that
# goes through replaces them all.
set -euo pipefail
source "$(dirname "$0")/lib/song_tool.bash" "$1" split
need_command python3
READER=""
trap '[ -z "$READER" ] || kill "$READER" 2>/dev/null || true; rm -rf "$WORK"' EXIT

# Eighty passes of a song: a log that splits into more than three parts.
demo_song ODE
"$SONG" export --repeat 80 ODE.CMS long.vgm > /dev/null || fail "no long log"
mkdir out
"$SONG" import --split long.vgm out/P.CMS > split.txt || fail "split: $(cat split.txt)"
[ -f out/P3.CMS ] || fail "fewer than three parts: $(ls out)"
# What the old files were, to compare with after each failed split.
old() { (cd out && find . -type f -exec sha256sum {} + | sort -k 2); }
for f in out/*; do echo "old $f" > "$f"; done
OLD=$(old)
no_temporary_files() {
  local left
  left=$(find . -name '*.part*' | head -1)
  [ -z "$left" ] || fail "$1: a temporary file was left: $left"
}
kept() {
  [ "$(old)" = "$OLD" ] || fail "$1: the old files changed: $(old)"
  no_temporary_files "$1"
}

# A folder in the way of part 3: refused, naming it, before any part is
# put in place.
rm out/P3.CMS
mkdir out/P3.CMS
OLD=$(old)
status=0
"$SONG" import --split long.vgm out/P.CMS > /dev/null 2> err.txt || status=$?
[ "$status" = 1 ] || fail "a folder in the way: status $status"
[ "$(wc -l < err.txt)" = 1 ] || fail "a folder in the way: $(cat err.txt)"
grep -qF "P3.CMS: is a folder" err.txt || fail "a folder in the way: $(cat err.txt)"
[ -d out/P3.CMS ] || fail "a folder in the way: no longer a folder"
kept "a folder in the way"
rmdir out/P3.CMS
echo "old out/P3.CMS" > out/P3.CMS
OLD=$(old)

# Part 2 a hard link to the input: refused before anything is written.
cp long.vgm long.before
mv out/P2.CMS P2.old
ln long.vgm out/P2.CMS
status=0
"$SONG" import --split long.vgm out/P.CMS > /dev/null 2> err.txt || status=$?
[ "$status" = 1 ] || fail "a part that is the input: status $status"
grep -qF "P2.CMS: is the input" err.txt || fail "a part that is the input: $(cat err.txt)"
cmp -s long.vgm long.before || fail "a part that is the input: the input changed"
rm out/P2.CMS
mv P2.old out/P2.CMS
kept "a part that is the input"

# SIGTERM while part 2 is written: part 2 is a FIFO whose reader holds a
# one-page pipe and never reads, so the write of part 2 waits until the
# signal comes, with part 1 already written beside its old file.
mv out/P2.CMS P2.old
mkfifo out/P2.CMS
python3 - out/P2.CMS > reader.txt <<'READER' &
import fcntl, os, select, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 4096)
print("ready", flush=True)
poll = select.poll()
poll.register(fd, select.POLLIN)
while not any(event & select.POLLIN for _, event in poll.poll()):
    time.sleep(0.01)
print("writing", flush=True)
time.sleep(60)
READER
READER=$!
for ((i = 0; i < 200; i++)); do grep -q ready reader.txt && break; sleep 0.05; done
grep -q ready reader.txt || fail "the FIFO's reader did not start"
"$SONG" import --split long.vgm out/P.CMS > /dev/null 2> err.txt &
tool=$!
for ((i = 0; i < 200; i++)); do grep -q writing reader.txt && break; sleep 0.05; done
grep -q writing reader.txt || fail "part 2 was never written"
kill -TERM $tool
status=0
wait $tool || status=$?
[ "$status" = 143 ] || fail "SIGTERM during part 2: status $status: $(cat err.txt)"
kill "$READER" 2>/dev/null || true
wait "$READER" 2>/dev/null || true
READER=""
rm out/P2.CMS
mv P2.old out/P2.CMS
kept "SIGTERM during part 2"

# With nothing in the way every part and the album are replaced.
"$SONG" import --split long.vgm out/P.CMS > split.txt || fail "split: $(cat split.txt)"
grep -q old out/* && fail "a split that went through left an old file: $(grep -l old out/*)"
"$SONG" check out/P*.CMS > /dev/null || fail "the parts do not check"
no_temporary_files "a split that went through"

echo "split: ok"
