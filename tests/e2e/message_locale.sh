# Messages on standard error (and reports on a terminal) follow the locale
# as the screen does: under LANG=C and in an ISO-8859-1 locale both
# programs write 7-bit bytes only (letters transliterated, the rest
# escaped); in every locale the controls that turn a line's direction are
# escaped, never written raw.
set -euo pipefail
source "$(dirname "$0")/lib/song_tool.bash" "$1" locale

# A name holding a letter with a mark, a Greek letter with tonos, a
# right-to-left override and an ideograph; a bad song under it.
rlo=$'\u202e'
name="Caf"$'\u00e9'"_"$'\u03ad'"_${rlo}sm"$'\u65e5'".cms"
printf 'CM\002\000' > "$name"
printf 'C4 q\nZ9 q\n' > "bad"$'\u00e9'".notes"

# capture LABEL: both programs' standard error for the same names, in
# LABEL.err (the environment says the locale).
capture() {
  {
    "$SONG" info "$name" || true
    "$SONG" compile "bad"$'\u00e9'".notes" out.cms || true
    "$SONG" frobnicate "$rlo"$'\u00e9' || true
    "$BIN" --render out.wav "$name" || true
    "$BIN" --adapter "cga$rlo"$'\u00e9' || true
    "$BIN" --audio none "nowhere"$'\u00e9'"$rlo" < /dev/null || true
  } > /dev/null 2> "$1.err"
  [ "$(wc -l < "$1.err")" -ge 6 ] || fail "$1: not every program spoke: $(cat -v "$1.err")"
  grep -q 'offset 2 (0002h): format version 2' "$1.err" || fail "$1: no reason: $(cat -v "$1.err")"
  LC_ALL=C grep -q $'\xe2\x80\xae' "$1.err" && fail "$1: a raw U+202E: $(cat -v "$1.err")"
  grep -qF '_\u202Esm' "$1.err" || fail "$1: no escape: $(cat -v "$1.err")"
}
# seven_bit LABEL: no byte of 80h or above, letters as their base letters.
seven_bit() {
  [ "$(LC_ALL=C grep -c $'[\x80-\xff]' "$1.err")" = 0 ] || fail "$1: bytes of 80h and above: $(cat -v "$1.err")"
  grep -qF 'Cafe_' "$1.err" && grep -qF 'sm\u65E5.cms' "$1.err" || fail "$1: no transliteration: $(cat -v "$1.err")"
  grep -qF 'cga\u202Ee' "$1.err" || fail "$1: the option: $(cat -v "$1.err")"
}

# on_terminal COMMAND...: what the command writes to standard output when
# that is a terminal (a pty of our own; Python left to keep the locale).
on_terminal() {
  PYTHONCOERCECLOCALE=0 python3 -c '
import os, pty, subprocess, sys
leader, follower = pty.openpty()
child = subprocess.Popen(sys.argv[1:], stdout=follower, stderr=subprocess.DEVNULL)
os.close(follower)
out = b""
while True:
    try:
        data = os.read(leader, 4096)
    except OSError:
        break
    if not data:
        break
    out += data
child.wait()
sys.stdout.buffer.write(out)' "$@"
}

unset LC_ALL LC_CTYPE LC_MESSAGES
LANG=C capture c
seven_bit c
# A report on a terminal follows the locale too; piped on, it stays as it is.
LANG=C on_terminal "$SONG" check "$name" > c.tty
[ "$(LC_ALL=C grep -c $'[\x80-\xff]' c.tty)" = 0 ] && grep -qF 'Cafe_' c.tty || fail "check on a terminal: $(cat -v c.tty)"
{ LANG=C "$SONG" check "$name" || true; } | grep -qF "Caf"$'\u00e9' || fail "check piped: not as it is"
LANG=C.UTF-8 capture utf8
grep -qF "Caf"$'\u00e9'"_"$'\u03ad'"_\\u202Esm" utf8.err || fail "UTF-8: letters not kept: $(cat -v utf8.err)"

# An ISO-8859-1 locale of our own, built into this folder.
mkdir locales
if ! localedef -i en_US -f ISO-8859-1 locales/en_US.ISO-8859-1 > localedef.out 2>&1 ||
  [ "$(LOCPATH="$WORK/locales" LANG=en_US.ISO-8859-1 locale charmap 2> /dev/null)" != ISO-8859-1 ]; then
  skip "no ISO-8859-1 locale can be made here (LANG=C and UTF-8 passed): $(cat localedef.out)"
fi
# glibc keeps its copy of LOCPATH for good once it loads a locale from it:
# a sanitizer build is told that this leak is not ours.
printf 'leak:__argz_add_sep\nleak:__newlocale\nleak:setlocale\n' > lsan.supp
LOCPATH="$WORK/locales" LANG=en_US.ISO-8859-1 LSAN_OPTIONS="suppressions=$WORK/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  capture latin1
seven_bit latin1
echo "message_locale: ok"
