#!/bin/sh
# Runs the game's program with -smoketest in a fresh copy of the data folder, with HOME and XDG_DATA_HOME inside it
# and no save data, and passes when it exits 0 after "app initialized" with the visual world's "BaseRP" loaded, the
# save file it writes at exit is the first-start file that savedata_ref.py writes by the file's line rules, and the
# game settings "kitewing01.tc" are written in the working folder, without the developer mode. A second run loads
# that save and writes it back unchanged. Neither run shows the debugger output on the terminal; a third run, with the
# developer file, does.
# Usage: first_start.sh program data-dir savedata_ref.py
set -u
PROGRAM=$1
DATA=$2
REF=$3
WORK=$(mktemp -d /tmp/kt-first-start-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -R "$DATA"/. "$WORK"/
rm -f "$WORK/kitewing01.tc" "$WORK"/Kitewing01-dev.tc
export HOME="$WORK" XDG_DATA_HOME="$WORK/xdg" ALSOFT_DRIVERS=null
SAVE="$WORK/xdg/Brightfold/KTW1R-steam/savedata.bin"
fail() {
    cat "$WORK/output.txt"
    echo "first start: $1"
    exit 1
}
mkdir -p "$WORK/ref"
/usr/bin/python3 "$REF" "$WORK/ref" || fail "no reference files"
cd "$WORK" || exit 1
for run in 1 2; do
    rm -f Tarvos*.log
    timeout 60 "$PROGRAM" -smoketest >output.txt 2>&1 </dev/null
    rc=$?
    [ "$rc" -eq 0 ] || fail "run $run: exit code $rc"
    grep -q "app initialized" Tarvos*.log || fail "run $run: no \"app initialized\" in the session log"
    # A first start lacks only files the program makes itself: no step of either run reports an error.
    errors=$(grep "^[0-9]*\[E\]" Tarvos*.log)
    [ -z "$errors" ] || fail "run $run: the session log reports an error: $errors"
    # The modules find the program's packages beside it as they start.
    grep -q '"BaseRP" package loaded' Tarvos*.log || fail "run $run: the visual world did not load BaseRP"
    # The first run unlocks the demo pack's free items as it loads the save data; the second finds them unlocked.
    if [ "$run" -eq 1 ]; then
        grep -q 'unlocked item \[101\] "Ember Cap"' Tarvos*.log || fail "run 1: the demo pack's items are not unlocked"
    fi
    cmp "$SAVE" "$WORK/ref/program-first-start.bin" || fail "run $run: the save file differs from the reference"
    head -n 1 kitewing01.tc | grep -qx "ktw1_Game" || fail "run $run: no game settings written"
    # Without the developer file the program runs retail, and retail runs without the developer mode.
    grep -qx "    dev_mode:b = false" kitewing01.tc || fail "run $run: the retail settings keep the developer mode"
    # The debugger output stays off a player's terminal: no heap growth, no critical section's end.
    if grep -q "MORECORE\|CriticalSection::" output.txt; then
        fail "run $run: the retail terminal shows the debugger output"
    fi
done
# A developer's run shows the debugger output on the terminal, from the heap's first growth on (the one whose
# size is its total).
touch Kitewing01-dev.tc
rm -f Tarvos*.log
timeout 60 "$PROGRAM" -smoketest >output.txt 2>&1 </dev/null
rc=$?
[ "$rc" -eq 0 ] || fail "developer run: exit code $rc"
grep -Eq "^MORECORE: committed ([0-9]+) \(total \1\)$" output.txt ||
    fail "developer run: the terminal does not show the heap's first growth"
echo "first start passed"
