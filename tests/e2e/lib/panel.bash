# What the voice panel scripts share (after lib/tmux.bash): clicks on the
# panel of a 120 x 30 pane, and a song of voices held for a minute.

PANE_COLUMNS=120
PANE_ROWS=30
# The panel's column 0 is the pane's column 84 (1-based), its row 0 the pane's row 3.
panel_click() { click_cell $((3 + $1)) $((84 + $2)); }

# held_chord FILE TITLE VOICES: voices 1 to VOICES (at most 3) of chip 1
# held for a minute at 437, 660 and 990 Hz, full on both sides.
held_chord() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, title, voices = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
song = bytearray(128)
song[0:3] = b"CM\x01"
song[4] = 50
for text in (32, 64, 96):
    song[text:text + 32] = title.ljust(32)
writes = [(0x1C, 0x01), (0x14, (1 << voices) - 1)]
writes += [(v, 0x99) for v in range(voices)]
writes += [(0x08, 255), (0x09, 172), (0x0A, 59)][:voices]
writes += [(0x10, 0x43), (0x11, 0x05)][:(voices + 1) // 2]
for reg, value in writes:
    song += bytes((reg, value))
song += bytes((0x80, 3000 & 0xFF, 3000 >> 8, 0xFF))
open(path, "wb").write(song)
PY
}
