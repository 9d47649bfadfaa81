#!/bin/sh
# Runs the game's program with -smoketest in a fresh copy of the data folder (HOME and XDG_DATA_HOME inside it, no
# save data), capturing its last presented frame on the OpenGL backend: the first start shows the language list
# alone, five button blobs that menu_frame.py counts, and no build string; the second run finds the save data and
# shows the main menu's four buttons and the build string at the top left in white at a quarter's opacity (lit
# pixels, none brighter than half white, though the post effect brightens). Each run logs the main menu's segment.
# Usage: menu_frame.sh program data-dir menu_frame.py
set -u
PROGRAM=$1
DATA=$2
COUNT=$3
WORK=$(mktemp -d /tmp/kt-menu-frame-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -R "$DATA"/. "$WORK"/
rm -f "$WORK/kitewing01.tc" "$WORK"/Kitewing01-dev.tc
export HOME="$WORK" XDG_DATA_HOME="$WORK/xdg" ALSOFT_DRIVERS=null TARVOS_CAPTURE="$WORK/frame.png"
fail() {
    cat "$WORK/output.txt"
    echo "menu frame: $1"
    exit 1
}
cd "$WORK" || exit 1
for expected in 5 4; do
    rm -f Tarvos*.log frame.png
    timeout 60 "$PROGRAM" -smoketest >output.txt 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    grep -q '{111} start segment "main-menu"' Tarvos*.log || fail "the main menu was not entered"
    if grep -q "Assert failure" Tarvos*.log; then
        grep "Assert failure" Tarvos*.log | head -5
        fail "assertions failed"
    fi
    [ -f frame.png ] || fail "no captured frame"
    seen=$(/usr/bin/python3 "$COUNT" frame.png) || fail "the frame is not readable"
    set -- $seen
    [ "$1" = "$expected" ] || fail "$1 button blobs where $expected were expected"
    if [ "$expected" = 5 ]; then
        [ "$2" -eq 0 ] || fail "$2 lit pixels where the language list shows no build string"
    else
        [ "$2" -gt 100 ] || fail "only $2 lit pixels of the build string"
        [ "$3" -lt 128 ] || fail "the build string reaches $3/255, not a quarter's opacity"
    fi
done
echo "menu frame passed"
