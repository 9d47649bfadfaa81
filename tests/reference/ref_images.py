"""What the reference scripts share: PNG writing and the command line that turns a JSON list of cases into
one PNG per case ("<folder>/<name>.png")."""
import json
import struct
import sys
import zlib


def png(width, height, rows):
    """An 8-bit RGBA PNG of the rows (each a flat list of R, G, B, A bytes), top row first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_cases(render, usage):
    """The scripts' command line, `script cases.json folder`: render(case) gives each case's PNG bytes."""
    if len(sys.argv) != 3:
        raise SystemExit(usage)
    with open(sys.argv[1]) as f:
        cases = json.load(f)["cases"]
    for case in cases:
        with open("%s/%s.png" % (sys.argv[2], case["name"]), "wb") as out:
            out.write(render(case))
