#!/bin/sh
# Writes the DDS files of the texture tests into the folder given as $1, each with the layout the Python
# DDS reader finds in it ("<name>.levels" beside "<name>.dds", see dds_tool.py). ImageMagick writes the
# uncompressed 32- and 24-bit, DXT1 and DXT5 files, nvcompress the DXT1, DXT3, DXT5 and RGBA ones, and
# dds_tool.py the odd ones no tool makes (cubes, 64 x 1, 1 x 1, a bad FourCC, truncated files, lying
# header fields). The folder is rebuilt only when this script or the Python tool changes, and appears
# whole or not at all, so concurrent test processes may call it.
set -eu
OUT=$1
HERE=$(cd "$(dirname "$0")" && pwd)
TOOL="$HERE/dds_tool.py"
STAMP=$(cat "$0" "$TOOL" | md5sum | cut -d' ' -f1)
# One writer at a time: test processes started together wait for the first and then find its folder.
mkdir -p "$(dirname "$OUT")"
exec 9>"$OUT.lock"
flock 9
if [ -f "$OUT/stamp" ] && [ "$(cat "$OUT/stamp")" = "$STAMP" ]; then
    exit 0
fi
IM=$(command -v convert-im6.q16 || command -v convert)
WORK=$(mktemp -d "$OUT.new.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Sources: a seeded plasma of 32 x 16 with an alpha ramp across, and one of 64 x 64.
"$IM" -size 32x16 -seed 3 plasma:fractal -alpha set -channel A -fx 'i/w' +channel src.png
"$IM" -size 64x64 -seed 5 plasma:fractal -alpha set -channel A -fx 'j/h' +channel src64.png

"$IM" src.png -define dds:compression=none im_rgba_mips.dds
"$IM" src.png -define dds:compression=none -define dds:mipmaps=0 im_rgba.dds
"$IM" src.png -alpha off -define dds:compression=none im_rgb24.dds
"$IM" src64.png -define dds:compression=dxt1 im_dxt1_mips.dds
"$IM" src.png -define dds:compression=dxt5 im_dxt5_mips.dds
"$IM" src64.png -define dds:compression=dxt5 -define dds:mipmaps=0 im_dxt5.dds
nvcompress -bc1 src64.png nv_dxt1_mips.dds >/dev/null
nvcompress -bc2 -alpha src.png nv_dxt3_mips.dds >/dev/null
nvcompress -bc3 -alpha -nomips src64.png nv_dxt5.dds >/dev/null
nvcompress -rgb -alpha src.png nv_rgba_mips.dds >/dev/null
/usr/bin/python3 "$TOOL" write .

for f in *.dds; do
    /usr/bin/python3 "$TOOL" levels "$f" >"${f%.dds}.levels"
done
rm -f src.png src64.png
echo "$STAMP" >stamp
trap - EXIT
cd /
# Another process may have finished first; its folder is as good as this one.
if [ -f "$OUT/stamp" ] && [ "$(cat "$OUT/stamp")" = "$STAMP" ]; then
    rm -rf "$WORK"
    exit 0
fi
if [ -d "$OUT" ]; then
    mv -T "$OUT" "$OUT.old.$$" 2>/dev/null || true
fi
mv -T "$WORK" "$OUT" 2>/dev/null || rm -rf "$WORK"
rm -rf "$OUT.old.$$"
