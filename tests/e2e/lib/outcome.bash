# How an end-to-end script ends when it does not pass: fail exits 1; skip
# exits 77, which CTest reports as skipped (SKIP_RETURN_CODE), for a script
# that cannot run here at all, such as one whose tool is not installed.
# What a script tests (the screen it waits for, a song the driver takes)
# is asserted with fail, never skipped.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# need_command NAME...: skips unless every command is installed.
need_command() {
  local c
  for c in "$@"; do command -v "$c" > /dev/null || skip "$c is not installed"; done
}
