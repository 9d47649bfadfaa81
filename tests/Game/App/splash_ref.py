#!/usr/bin/python3
"""The splash's columns in a client area: the image is scaled to the client height and centred on black.

Usage: splash_ref.py CLIENT_W CLIENT_H IMAGE_W IMAGE_H
Prints "LEFT RIGHT": the client columns [LEFT, RIGHT) that the image covers (the rest stays black).
"""
import struct
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def main():
    cw, ch, iw, ih = (int(a) for a in sys.argv[1:5])
    aspect = f32(iw / ih)
    shown = f32(aspect * ch)
    x = int(f32((cw - shown) / 2))
    left, right = max(0, x), min(cw, x + int(shown))
    print(left, right)


if __name__ == "__main__":
    main()
