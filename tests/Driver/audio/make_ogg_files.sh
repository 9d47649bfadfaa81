#!/bin/sh
# Writes the Ogg Vorbis files of the music tests into the folder given, each with its PCM as decoded by
# oggdec (raw signed 16-bit little-endian) beside it: name.ogg and name.raw. Test programs running side by
# side may call it at once: the files are made in a folder of their own, which then takes the name unless
# another one already has.
set -eu
dir=$1
[ -f "$dir/done" ] && exit 0
mkdir -p "$(dirname "$dir")"
work=$(mktemp -d "$dir.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# name, rate, channels, length (sox: "3" seconds, "32768s" frames), tone
make() {
    sox -q -r "$2" -c "$3" -n -b 16 "$1.wav" synth "$4" $5 gain -n -3
    oggenc -Q -o "$1.ogg" "$1.wav"
    oggdec -Q -R -o "$1.raw" "$1.ogg"
}

make stereo 44100 2 3 "sine 300-3000 sine 500"
make mono 44100 1 1 "sine 440"
make tone48k 48000 2 2 "sine 440"
# Blocks of 16,384 stereo frames: exactly two, one and a half, and 2.7 of them.
make two_blocks 44100 2 32768s "sine 300-3000 sine 700"
make block_and_half 44100 2 24576s "sine 300-3000 sine 700"
make blocks_2_7 44100 2 44237s "sine 300-3000 sine 700"
# A file that is not Ogg at all.
cp stereo.wav not_ogg.wav
touch done
mv -T "$work" "$dir" 2>/dev/null || true
