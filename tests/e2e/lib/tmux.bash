# Shared by the end-to-end scripts: the real binary in a private tmux
# server, 80x25, TERM=xterm-256color, cleaned up on every way out.
# Usage: source this file with the binary's path in $1.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/outcome.bash"
need_command tmux

BIN=$(readlink -f "$1")
BUILD=$(dirname "$BIN")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt_e2e.XXXXXX")
DEMO="$WORK/demo"
SOCK="$WORK/tmux.sock"
TMUX_CMD=(tmux -f /dev/null -S "$SOCK")
unset TMUX
# The terminal of the tests shows UTF-8, whatever the locale of the run;
# scripts that try other locales set their own.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE

cleanup() {
  "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
# A watchdog: no script runs longer than this, whatever hangs. It holds
# no output of ours and ends soon after the script does.
SCRIPT_PID=$$
(
  for ((t = 0; t < 1000; t++)); do
    kill -0 "$SCRIPT_PID" 2>/dev/null || exit 0
    sleep 0.1
  done
  echo "e2e: timed out" >&2
  kill -TERM "$SCRIPT_PID"
) >/dev/null 2>&1 &
trap cleanup EXIT
trap 'exit 1' TERM INT HUP
# The demo songs, copied from the build: a script reads its inputs from
# its own folder, so that a checkout in a private folder passes too.
cp -R "$BUILD/demo" "$DEMO"

# A failure shows the screen as it was.
fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  screen_text >&2 || true
  exit 1
}

# The pane's size; a script may set these before start_player.
PANE_COLUMNS=80
PANE_ROWS=25

# A server just told to end (kill-server returns at once) may still take
# a new session and then end under it: a new session waits until it is gone.
server_gone() {
  local i
  for ((i = 0; i < 100; i++)); do
    pgrep -f -- "$SOCK" > /dev/null || return 0
    sleep 0.05
  done
}

# Starts the player in tmux: start_player [options and folder...]. When it
# ends, its exit status and the terminal's modes are written to files and
# the pane stays open.
start_player() {
  {
    printf 'cd %q\n' "$WORK"
    printf 'TERM=%q %q' "${PLAYER_TERM:-xterm-256color}" "$BIN"
    printf ' %q' "$@"
    printf '\necho $? > %q\n' "$WORK/status"
    printf 'stty -a > %q 2>&1\n' "$WORK/stty"
    printf 'exec sleep 600\n'
  } > "$WORK/run.sh"
  server_gone
  "${TMUX_CMD[@]}" new-session -d -x "$PANE_COLUMNS" -y "$PANE_ROWS" -s e2e "exec bash $WORK/run.sh" </dev/null
}

# A shell with job control runs the player with the arguments given, as an
# interactive one does, in a pane of PANE_COLUMNS x PANE_ROWS. When it
# stops, the shell notes its modes, waits for the word "go" and brings it
# back with fg (twice; not in a loop, which a stop would break).
start_in_shell() {
  cat > "$WORK/run.sh" <<EOS
set -m
resume() {
  stty -a > $(printf %q "$WORK/stty.stopped") 2>&1
  echo stopped > $(printf %q "$WORK/state")
  until [ -e $(printf %q "$WORK/go") ]; do sleep 0.05; done
  rm -f $(printf %q "$WORK/go") $(printf %q "$WORK/state")
  fg > /dev/null
  status=\$?
}
cd $(printf %q "$WORK")
TERM=xterm-256color $(printf %q "$BIN")$(printf ' %q' "$@")
status=\$?
[ \$status = 148 ] && resume
[ \$status = 148 ] && resume
echo \$status > $(printf %q "$WORK/status")
stty -a > $(printf %q "$WORK/stty") 2>&1
exec sleep 600
EOS
  server_gone
  "${TMUX_CMD[@]}" new-session -d -x "$PANE_COLUMNS" -y "$PANE_ROWS" -s e2e "exec bash $WORK/run.sh" </dev/null
}

screen_text() { "${TMUX_CMD[@]}" capture-pane -p -t e2e; }
screen_escapes() { "${TMUX_CMD[@]}" capture-pane -p -e -t e2e; }

# Where the player's 80x25 screen sits in the pane (centred in a larger
# one): its top row and left column, 0-based.
screen_origin() {
  local width height
  read -r width height < <("${TMUX_CMD[@]}" display -p -t e2e '#{pane_width} #{pane_height}')
  echo $((height > 25 ? (height - 25) / 2 : 0)) $((width > 80 ? (width - 80) / 2 : 0))
}

# Row n (1-based) of the player's screen, trailing blanks removed.
row() {
  local LC_ALL=C.UTF-8 top left line
  read -r top left < <(screen_origin)
  line=$(screen_text | sed -n "$(($1 + top))p")
  printf '%s\n' "${line:left:80}" | sed 's/ *$//'
}

# Waits until row n holds exactly the text (trailing blanks removed).
wait_row() {
  local n=$1 want=$2 i
  for ((i = 0; i < 200; i++)); do
    [ "$(row "$n")" = "$want" ] && return 0
    sleep 0.05
  done
  fail "row $n is '$(row "$n")', not '$want'"
}

# Waits until the screen shows the text somewhere.
wait_text() {
  local want=$1 i
  for ((i = 0; i < 200; i++)); do
    screen_text | grep -qF -- "$want" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$want'"
}

# Waits until the program has ended; prints its exit status.
wait_exit() {
  local i
  for ((i = 0; i < 200; i++)); do
    if [ -s "$WORK/status" ]; then cat "$WORK/status"; return 0; fi
    sleep 0.05
  done
  fail "the program did not end"
}

keys() { "${TMUX_CMD[@]}" send-keys -t e2e "$@"; }
# Raw bytes, as a terminal would send them (mouse reports).
raw() { "${TMUX_CMD[@]}" send-keys -t e2e -l "$1"; }
# A left click on a cell of the pane (row, column): SGR press and release.
click_cell() {
  raw $'\e[<0;'"$2;$1"'M'
  raw $'\e[<0;'"$2;$1"'m'
}
# A left click on a cell of the player's screen, wherever it sits.
click() {
  local top left
  read -r top left < <(screen_origin)
  click_cell $(($1 + top)) $(($2 + left))
}

# The text shown in the selected colours of the list (red on brown: SGR
# 31 and 43), read from the screen with its colour codes.
selected_entry() {
  screen_escapes | awk '
    {
      n = split($0, parts, "\033\\[")
      for (i = 1; i <= n; i++) {
        piece = parts[i]
        if (i > 1) {
          end = index(piece, "m")
          split(substr(piece, 1, end - 1), codes, ";")
          for (c in codes) {
            v = codes[c] + 0
            if (codes[c] == "" || v == 0) { fg = 0; bg = 0 }
            else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) fg = v
            else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) bg = v
          }
          piece = substr(piece, end + 1)
        }
        if (fg == 31 && bg == 43) found = found piece
      }
      if (found != "") { sub(/ +$/, "", found); sub(/^ +/, "", found); print found; exit }
    }'
}

# Waits, a few seconds at most, until ENTRY is the selected one of the list;
# fails with WHAT (default: "ENTRY is not selected") when it never is.
wait_selected() {
  local i
  for ((i = 0; i < 100; i++)); do [ "$(selected_entry)" = "$1" ] && return 0; sleep 0.05; done
  fail "${2:-$1 is not selected} (the selection is '$(selected_entry)')"
}

# In a running player: moves the selection down to ENTRY and plays it; the
# driver takes it (each TEXT and "Now Playing:" on the screen, no "Error
# In Song").
play_selected() {
  local entry=$1 text i
  shift
  for ((i = 0; i < 100; i++)); do [ -n "$(selected_entry)" ] && break; sleep 0.05; done
  keys Home
  for ((i = 0; i < 40; i++)); do
    [ "$(selected_entry)" = "$entry" ] && break
    keys Down
    sleep 0.1
  done
  wait_selected "$entry" "$entry not reached"
  keys Enter
  for text; do wait_text "$text"; done
  for ((i = 0; i < 40; i++)); do
    screen_text | grep -qE "Now Playing:|Error In Song" && break
    sleep 0.05
  done
  screen_text | grep -q "Error In Song" && fail "the driver refused $entry"
  wait_text "Now Playing:"
}

# The player's process id, the pane shell's child; fails when there is none.
player_pid() {
  local pid
  pid=$(pgrep -P "$("${TMUX_CMD[@]}" display -p -t e2e '#{pane_pid}')" -x marrowtune || true)
  [ -n "$pid" ] || fail "the player's process was not found"
  echo "$pid"
}

# Stop and Exit: status 0 and the terminal as it was.
stop_and_exit() {
  keys s
  keys x
  [ "$(wait_exit)" = 0 ] || fail "exit status"
  check_terminal_restored
}

# Plays ENTRY of FOLDER in the player (play_selected with the TEXTs), then
# stops and exits.
play_entry() {
  local folder=$1
  shift
  start_player "$folder"
  wait_row 1 "Marrowtune Version 2.1 10/91"
  play_selected "$@"
  stop_and_exit
}

# The song tool ($SONG, set by the script) refuses ARGS: status 1, one
# line on stderr (kept in $WORK/err), OUT as it was (a folder stays a
# folder, no file is made) and no temporary file beside it.
expect_refusal() {
  local what=$1 out=$2; shift 2
  local status=0 folder=0
  [ -d "$out" ] && folder=1
  "$SONG" "$@" > /dev/null 2> "$WORK/err" || status=$?
  [ "$status" = 1 ] || fail "$what: status $status"
  [ "$(wc -l < "$WORK/err")" = 1 ] || fail "$what: not one line: $(cat "$WORK/err")"
  if [ "$folder" = 1 ]; then
    [ -d "$out" ] || fail "$what: $out is no longer a folder"
  else
    [ -e "$out" ] && fail "$what: left $out behind"
  fi
  ls "$(dirname "$out")" | grep -q part && fail "$what: left a temporary file"
  return 0
}

# After the end: modes back (canonical input, echo, signals), main screen,
# no mouse reporting, a visible cursor.
check_terminal_restored() {
  grep -qE '(^| )icanon( |$)' "$WORK/stty" || fail "icanon not restored: $(cat "$WORK/stty")"
  grep -qE '(^| )echo( |$)' "$WORK/stty" || fail "echo not restored"
  grep -qE '(^| )isig( |$)' "$WORK/stty" || fail "isig not restored"
  local flags
  flags=$("${TMUX_CMD[@]}" display -p -t e2e '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}')
  [ "$flags" = "0 0 0 1" ] || fail "terminal flags after the end: '$flags' (alternate, mouse, sgr, cursor)"
}
