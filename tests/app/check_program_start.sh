#!/usr/bin/env bash
# The program started from outside: without any display, with a display named that cannot be
# opened, and with Qt's own command-line options.
# Usage: check_program_start.sh PROGRAM
set -uo pipefail
program=$1
fail() { echo "FAIL: $*"; exit 1; }
# Should Qt abort after all, no core file from that.
ulimit -c 0

# No display at all: a plain message and status 1, before Qt is started.
out=$(env -i "$program" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "without a display the program ended with status $status, not 1: $out"
grep -q "no display found" <<<"$out" || fail "without a display the program did not say so: $out"
grep -q "Reinstalling" <<<"$out" && fail "Qt's own start-up failure was shown: $out"

# A display named that cannot be opened: an X display no server serves, a Wayland socket that is
# not there. The same plain words and status 1, not Qt's abort (status 134).
number=97
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
check_unopened() { # NAME=VALUE...
  local out status named
  out=$(env -i "$@" XDG_RUNTIME_DIR="$runtime" timeout 120 "$program" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "with $* the program ended with status $status, not 1: $out"
  named=$(printf '%s, ' "$@")
  grep -qF "the display could not be opened (${named%, })." <<<"$out" ||
    fail "with $* the program did not name the display it could not open: $out"
  grep -q "needs one" <<<"$out" || fail "with $* the program did not say it needs a display: $out"
  grep -q "Reinstalling" <<<"$out" && fail "with $* Qt's own start-up failure was shown: $out"
  return 0
}
check_unopened DISPLAY=:$number
check_unopened WAYLAND_DISPLAY=kld-no-such-socket
check_unopened DISPLAY=:$number WAYLAND_DISPLAY=kld-no-such-socket

# Qt is given no argument but the program's name. The environment names a platform that does not
# exist, so Qt stops at once with that name; had "-platform offscreen" reached Qt, the program
# would have started instead (and run until the timeout below ended it).
out=$(env -i QT_QPA_PLATFORM=kld-no-such-platform timeout 120 "$program" -platform offscreen -reverse 2>&1)
status=$?
[ "$status" -ne 124 ] || fail "the program obeyed -platform from its command line and started"
grep -q "kld-no-such-platform" <<<"$out" || fail "Qt did not use the platform the environment names: $out"
echo "PASS"
