#!/usr/bin/python3
"""Reference conversions between UTF-8 and UTF-16 by Python's own codecs, for StringUtilUtfTest.

UTF-8 is decoded with U+FFFD for each maximal ill-formed part (Python's "replace"), except that the three-byte form of
a single surrogate gives that surrogate back ("surrogatepass"); UTF-16 is decoded with surrogate pairs joined and
single surrogates kept ("surrogatepass") and encoded to UTF-8 with the same handler. Prints one case a line:

  8 <UTF-8 bytes in hex> <UTF-16LE units in hex>    a UTF-8 text and the units it decodes to
  16 <UTF-16LE units in hex> <UTF-8 bytes in hex>   a UTF-16 text and the bytes it encodes to

Usage: utf_ref.py   (a fixed list of names, then random texts from a fixed seed)
"""
import codecs
import random


def keep_surrogate_else_replace(error):
    try:
        return codecs.lookup_error("surrogatepass")(error)
    except UnicodeDecodeError:
        return codecs.lookup_error("replace")(error)


codecs.register_error("wide-names", keep_surrogate_else_replace)


def units_of_utf8(data):
    return data.decode("utf-8", "wide-names").encode("utf-16-le", "surrogatepass")


def utf8_of_units(units):
    return units.decode("utf-16-le", "surrogatepass").encode("utf-8", "surrogatepass")


NAMES = [
    "café 😀".encode("utf-8"), b"a\xffb", "𝔘𝔫𝔦 Ω 😀😀".encode("utf-8"), b"\xf4\x8f\xbf\xbf\xf4\x90\x80\x80",
    b"x\xe2\x82", b"a\xc0\x80b", b"\xe0\x80\xaf", b"\xed\xa0\xbd\xed\xb8\x80", b"\xed\xa0x", b"\xa5\xf0\x9f\x98",
    b"\xff\x81\x81\x81\x81\x81\x81\x81z", b"Ren\xe9e", b"\xf8\x88\x80\x80\x80",
]
UNITS = ["😀 café", "\ud83d", "\ude00\ud83d", "a\udbff\udfffb", "\ud800\ud800\udc00"]

# Pieces the random texts are made of: ASCII, every lead and continuation byte, well-formed characters of every
# length.
BYTE_PIECES = [bytes([b]) for b in range(1, 256)] + [c.encode("utf-8") for c in "aé€😀\U0010ffff\u0800\U00010000"]
UNIT_PIECES = [0x41, 0xE9, 0x20AC, 0xFFFD, 0xFFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00]


def line(kind, a, b):
    print("%s %s %s" % (kind, a.hex() or "-", b.hex() or "-"))


def main():
    rng = random.Random(242)
    for data in NAMES + [b"".join(rng.choice(BYTE_PIECES) for _ in range(rng.randint(1, 10))) for _ in range(4000)]:
        line("8", data, units_of_utf8(data))
    texts = [u.encode("utf-16-le", "surrogatepass") for u in UNITS]
    texts += [b"".join(rng.choice(UNIT_PIECES).to_bytes(2, "little") for _ in range(rng.randint(1, 8)))
              for _ in range(2000)]
    for units in texts:
        line("16", units, utf8_of_units(units))


if __name__ == "__main__":
    main()
