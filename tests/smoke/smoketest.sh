#!/bin/sh
# Runs the program with -smoketest in a fresh copy of the data folder, with HOME and XDG_DATA_HOME inside
# it, and passes when it exits 0 with "SMOKETEST passed, exiting" in its session log.
# Usage: smoketest.sh program data-dir [wrapper...]   (a wrapper such as "xvfb-run -a" runs the program)
set -u
PROGRAM=$1
DATA=$2
shift 2
WORK=$(mktemp -d /tmp/tarvos-smoke-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -R "$DATA"/. "$WORK"/
export HOME="$WORK" XDG_DATA_HOME="$WORK/xdg"
cd "$WORK" || exit 1
timeout 60 "$@" "$PROGRAM" -smoketest >output.txt 2>&1 </dev/null
rc=$?
if [ "$rc" -ne 0 ]; then
    cat output.txt
    echo "smoke test: exit code $rc"
    exit 1
fi
if ! grep -q "SMOKETEST passed, exiting" Tarvos*.log; then
    cat output.txt
    echo "smoke test: no \"SMOKETEST passed, exiting\" in the session log"
    exit 1
fi
echo "smoke test passed"
