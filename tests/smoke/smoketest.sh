#!/bin/sh
# Runs the program with -smoketest in a fresh copy of the data folder, with HOME and XDG_DATA_HOME inside
# it, and passes when it exits 0 with "SMOKETEST passed, exiting" in its session log, the render device
# and its adapter logged, no device object leaked and no OpenGL error logged, and the last frame it presented (written by the OpenGL backend's
# capture switch, TARVOS_CAPTURE) within 2/255 of the scene's reference, which smoke_frame.py computes
# from data/smoke-scene.json without our renderer, and tests/reference/post_effect.py takes through the
# post effect with data/config/def-post-effect.tc, on the triangle's and the quad's pixels, with the demo
# level drawn around them (smoke_frame.py compare-over-level). On a failed comparison the frame, the reference and a
# diff image are kept in $SMOKE_KEEP (default: smoke-frame in the working directory).
# Usage: smoketest.sh program data-dir [wrapper...]   (a wrapper such as "xvfb-run -a" runs the program)
set -u
PROGRAM=$1
DATA=$2
shift 2
HERE=$(cd "$(dirname "$0")" && pwd)
KEEP=${SMOKE_KEEP:-$PWD/smoke-frame}
WORK=$(mktemp -d /tmp/tarvos-smoke-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -R "$DATA"/. "$WORK"/
# OpenAL's null driver stands in for a sound card.
export HOME="$WORK" XDG_DATA_HOME="$WORK/xdg" TARVOS_CAPTURE="$WORK/frame.png" ALSOFT_DRIVERS=null
cd "$WORK" || exit 1
timeout 60 "$@" "$PROGRAM" -smoketest >output.txt 2>&1 </dev/null
rc=$?
fail() {
    cat output.txt
    echo "smoke test: $1"
    exit 1
}
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "SMOKETEST passed, exiting" Tarvos*.log || fail "no \"SMOKETEST passed, exiting\" in the session log"
grep -q 'created "RenderDX9" render' Tarvos*.log || fail "no render device created in the session log"
grep -q '^Adapter\[0\]:' Tarvos*.log || fail "no adapter lines in the session log"
grep -q 'max mono/stereo voices' Tarvos*.log || fail "no audio device details in the session log"
if grep -E "still referenced when the device went|OpenGL error" Tarvos*.log; then
    fail "device objects leaked or OpenGL errors in the session log"
fi
[ -f frame.png ] || fail "no captured frame"
/usr/bin/python3 "$HERE/smoke_frame.py" reference "$WORK/smoke-scene.json" "$WORK/scene.png" ||
    fail "no reference frame"
# The scene goes through the post effect with the program's parameters and blur size 512.
/usr/bin/python3 "$HERE/../reference/post_effect.py" config "$WORK/config/def-post-effect.tc" 512 "$WORK/scene.png" \
    "$WORK/reference.png" || fail "no post-effect reference frame"
rm -rf "$KEEP"
# The demo level draws behind the triangle and the quad: those are compared, and the level must cover the rest.
if ! /usr/bin/python3 "$HERE/smoke_frame.py" compare-over-level frame.png reference.png "$WORK/smoke-scene.json" "$KEEP"; then
    cp reference.png "$KEEP/frame-expected.png"
    fail "the last frame differs from the reference (kept in $KEEP)"
fi
echo "smoke test passed"
