#!/usr/bin/env bash
# The program started from outside: without any display, and with Qt's own command-line options.
# Usage: check_program_start.sh PROGRAM
set -uo pipefail
program=$1
fail() { echo "FAIL: $*"; exit 1; }
# Qt ends with abort() below; no core file from that.
ulimit -c 0

# No display at all: a plain message and status 1, before Qt is started.
out=$(env -i "$program" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "without a display the program ended with status $status, not 1: $out"
grep -q "no display found" <<<"$out" || fail "without a display the program did not say so: $out"
grep -q "Reinstalling" <<<"$out" && fail "Qt's own start-up failure was shown: $out"

# Qt is given no argument but the program's name. The environment names a platform that does not
# exist, so Qt stops at once with that name; had "-platform offscreen" reached Qt, the program
# would have started instead (and run until the timeout below ended it).
out=$(env -i QT_QPA_PLATFORM=kld-no-such-platform timeout 120 "$program" -platform offscreen -reverse 2>&1)
status=$?
[ "$status" -ne 124 ] || fail "the program obeyed -platform from its command line and started"
grep -q "kld-no-such-platform" <<<"$out" || fail "Qt did not use the platform the environment names: $out"
echo "PASS"
