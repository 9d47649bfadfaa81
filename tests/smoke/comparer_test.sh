#!/bin/sh
# The smoke test's comparer: an image matches itself and a copy with one pixel off by 2/255, and fails on a
# copy with one pixel off by 3/255, keeping the actual and a diff image that marks that pixel alone.
# Usage: comparer_test.sh smoke_frame.py image.png
set -u
FRAME=$1
IMAGE=$2
WORK=$(mktemp -d /tmp/tarvos-comparer-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "comparer test: $1"
    exit 1
}
PY=/usr/bin/python3
$PY "$FRAME" off-by "$IMAGE" "$WORK/off2.png" 17 9 2 || fail "no copy off by 2"
$PY "$FRAME" off-by "$IMAGE" "$WORK/off3.png" 17 9 3 || fail "no copy off by 3"
$PY "$FRAME" compare "$IMAGE" "$IMAGE" "$WORK/same" || fail "the image does not match itself"
$PY "$FRAME" compare "$WORK/off2.png" "$IMAGE" "$WORK/two" || fail "one pixel off by 2/255 fails"
[ ! -e "$WORK/two/frame-diff.png" ] || fail "a diff image after a match"
if $PY "$FRAME" compare "$IMAGE" "$WORK/off3.png" "$WORK/three"; then
    fail "one pixel off by 3/255 passes"
fi
[ -f "$WORK/three/frame-actual.png" ] || fail "no actual image kept"
[ -f "$WORK/three/frame-diff.png" ] || fail "no diff image kept"
# The diff marks (17, 9) magenta, and nothing else.
MARKED=$(convert "$WORK/three/frame-diff.png" -fill black +opaque "#FF00FF" -fill white -opaque "#FF00FF" \
    -format "%[fx:mean*w*h] %[fx:p{17,9}.r]" info:) || fail "the diff image does not decode"
[ "$MARKED" = "1 1" ] || fail "the diff image marks \"$MARKED\" (count, pixel), not (17, 9) alone"
echo "comparer test passed"
