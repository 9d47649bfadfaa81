#!/bin/sh
# Writes the reference images of the image-loader tests into the folder given as $1, with the pixels
# that the writing tools' own decoders read back from them (PAM, PPM or PGM files beside each image).
# ImageMagick writes BMP, DDS (uncompressed, DXT1, DXT5), HDR, PNG and PSD; netpbm writes TGA and reads
# it back (ImageMagick's TGA row order is not reliable); cjpeg/djpeg write and read JPEG; nvcompress
# writes DXT3, which this ImageMagick cannot. The folder is rebuilt only when this script changes, and
# appears whole or not at all, so concurrent test processes may call it.
set -eu
OUT=$1
STAMP=$(md5sum "$0" | cut -d' ' -f1)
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

# Sets byte $2 of file $1 to the octal value $3.
poke() {
    printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
# The pixels ImageMagick decodes from $1, as an 8-bit PAM.
im_ref() {
    "$IM" "$1" -depth 8 "pam:${1%.*}.pam"
}

# Sources: the built-in 70 x 46 photograph, with a vertical alpha ramp, and grey.
"$IM" rose: ppm:rose.ppm
"$IM" rose: \( -size 70x46 gradient: \) -alpha off -compose copy_opacity -composite pam:rosea.pam
"$IM" rose: -colorspace gray pgm:rosegrey.pgm
"$IM" rose: -colors 50 ppm:rose50.ppm

# ---- TGA (netpbm) ----
pamtotga -norle rose.ppm >tga24.tga 2>/dev/null
pamflip -tb rose.ppm | pamtotga -norle >tga24_top.tga 2>/dev/null
poke tga24_top.tga 17 040
pamflip -lr rose.ppm | pamtotga -norle >tga24_right.tga 2>/dev/null
poke tga24_right.tga 17 020
pamflip -r180 rose.ppm | pamtotga -norle >tga24_top_right.tga 2>/dev/null
poke tga24_top_right.tga 17 060
pamtotga -norle rosea.pam >tga32.tga 2>/dev/null
pamtotga -norle -mono rosegrey.pgm >tga8grey.tga 2>/dev/null
pamtotga -norle -cmap rose50.ppm >tga8map.tga 2>/dev/null
for f in tga24 tga8grey tga8map; do
    tgatoppm $f.tga >$f.ppm 2>/dev/null
done
tgatoppm -alphaout=tga32.alpha.pgm tga32.tga >tga32.ppm 2>/dev/null
# Refused: run-length encoded, a 16-bit colour map, 16-bit pixels.
pamtotga rose.ppm >tga_rle.tga 2>/dev/null
pamtotga -norle -cmap16 rose50.ppm >tga_cmap16.tga 2>/dev/null
cp tga24.tga tga16.tga
poke tga16.tga 16 020

# ---- BMP (ImageMagick) ----
"$IM" rose: bmp3:bmp24.bmp
"$IM" rosea.pam -define bmp3:alpha=true bmp3:bmp32.bmp
im_ref bmp24.bmp
im_ref bmp32.bmp
# Refused: a newer header, run-length encoding, 8 bits per pixel.
"$IM" rose: bmp:bmp_v5.bmp
"$IM" rose50.ppm -type palette -compress RLE bmp3:bmp_rle.bmp
"$IM" rose50.ppm -type palette -compress None bmp3:bmp8.bmp

# ---- DDS (ImageMagick, nvcompress for DXT3) ----
"$IM" rose: -define dds:compression=none -define dds:mipmaps=0 dds24.dds
"$IM" rosea.pam -define dds:compression=none -define dds:mipmaps=0 dds32.dds
"$IM" rose: -define dds:compression=dxt1 -define dds:mipmaps=0 dxt1.dds
"$IM" rose: -crop 64x32+0+0 +repage -define dds:compression=dxt1 -define dds:mipmaps=0 dxt1_64.dds
"$IM" rosea.pam -define dds:compression=dxt5 -define dds:mipmaps=0 dxt5.dds
"$IM" rosea.pam png:rosea.png
nvcompress -bc2 -alpha -nomips rosea.png dxt3.dds >/dev/null 2>&1
nvcompress -bc4 -nomips rosea.png ati1.dds >/dev/null 2>&1
for f in dds24 dds32 dxt1 dxt1_64 dxt3 dxt5; do
    im_ref $f.dds
done

# ---- Radiance HDR (ImageMagick) ----
# Marked linear, so that the file holds the photograph's values with GAMMA=1; read back the same way.
"$IM" rose: -set colorspace RGB hdr.hdr
"$IM" hdr.hdr -set colorspace sRGB -depth 8 pam:hdr.pam
# Refused: 7 pixels wide, written with flat scanlines.
"$IM" rose: -crop 7x5+0+0 +repage -set colorspace RGB hdr_flat.hdr

# ---- PNG and PSD (ImageMagick) ----
"$IM" rose: png24:png_rgb.png
"$IM" rosea.pam png32:png_rgba.png
"$IM" rosegrey.pgm -define png:color-type=0 png_grey.png
"$IM" rosea.pam -colorspace gray -define png:color-type=4 png_greya.png
"$IM" rose50.ppm png8:png_pal.png
"$IM" rosea.pam -depth 16 png64:png16.png
"$IM" rose: -interlace PNG png24:png_interlaced.png
"$IM" rose: psd_rgb.psd
"$IM" rosea.pam -channel A -threshold 50% +channel psd_rgba.psd
"$IM" rosegrey.pgm psd_grey.psd
for f in png_rgb png_rgba png_grey png_greya png_pal png16 png_interlaced; do
    im_ref $f.png
done
im_ref psd_rgb.psd
im_ref psd_rgba.psd

# ---- JPEG (libjpeg's tools, and ImageMagick as a writer) ----
cjpeg -quality 85 rose.ppm >jpeg_rgb.jpg
cjpeg -quality 85 -grayscale rose.ppm >jpeg_grey.jpg
cjpeg -quality 85 -progressive rose.ppm >jpeg_progressive.jpg
cjpeg -quality 90 -sample 1x1 rose.ppm >jpeg_444.jpg
"$IM" rose: -quality 80 jpeg_im.jpg
"$IM" rose: -colorspace CMYK jpeg_cmyk.jpg
for f in jpeg_rgb jpeg_grey jpeg_progressive jpeg_444 jpeg_im; do
    djpeg -pnm $f.jpg >$f.pnm
done

# ---- Headers beyond the decoded-size limit ----
# An 8 x 8 picture written by the tools in every format, its header then set to declare 32000 x 32000
# pixels by the format's own layout (30000 x 30000, the largest it allows, for PSD; 20000 x 12000 for
# PNG, which stb_image itself would decode; the PNG header keeps a valid checksum).
"$IM" -size 8x8 xc:'#336699' ppm:small.ppm
cjpeg -quality 85 small.ppm >big.jpg
"$IM" small.ppm png24:big.png
"$IM" small.ppm big.psd
"$IM" small.ppm bmp3:big.bmp
"$IM" small.ppm -define dds:compression=none -define dds:mipmaps=0 big.dds
pamtotga -norle small.ppm >big.tga 2>/dev/null
"$IM" small.ppm -set colorspace RGB big.hdr
/usr/bin/python3 - <<'PATCH'
import struct, zlib
def patch(name, edit):
    data = bytearray(open(name, 'rb').read())
    edit(data)
    open(name, 'wb').write(data)
def jpeg(d):
    pos = 2
    while d[pos + 1] not in (0xC0, 0xC1, 0xC2):  # the frame header follows the other segments
        pos += 2 + struct.unpack('>H', d[pos + 2:pos + 4])[0]
    d[pos + 5:pos + 9] = struct.pack('>HH', 32000, 32000)
def png(d):
    d[16:24] = struct.pack('>II', 20000, 12000)
    d[29:33] = struct.pack('>I', zlib.crc32(bytes(d[12:29])))
def psd(d):
    d[14:22] = struct.pack('>II', 30000, 30000)
def bmp(d):
    d[18:26] = struct.pack('<ii', 32000, 32000)
def dds(d):
    d[12:20] = struct.pack('<II', 32000, 32000)
def tga(d):
    d[12:16] = struct.pack('<HH', 32000, 32000)
def hdr(d):
    at = d.index(b'-Y 8 +X 8\n')
    d[at:at + 10] = b'-Y 32000 +X 32000\n'
for name, edit in (('big.jpg', jpeg), ('big.png', png), ('big.psd', psd), ('big.bmp', bmp), ('big.dds', dds),
                   ('big.tga', tga), ('big.hdr', hdr)):
    patch(name, edit)
PATCH

rm -f rose.ppm rosea.pam rosegrey.pgm rose50.ppm rosea.png small.ppm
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
