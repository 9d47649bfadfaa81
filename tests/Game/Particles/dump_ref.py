#!/usr/bin/env python3
"""The log's hex dump of the bytes given in hex ("610062000000"): rows of up to 8 bytes in a line of 64 spaces,
byte k at column 3k (k < 4) or 3k + 2, a bar at column 27, the bytes as characters from column 29 (32 or less and
175 or more as "."), the row cut after them; a lone newline after the last row."""
import sys


def hex_dump(data):
    out = ""
    for start in range(0, len(data), 8):
        row = data[start:start + 8]
        line = [" "] * 64
        for k, b in enumerate(row):
            col = 3 * k if k < 4 else 3 * k + 2
            line[col:col + 3] = list("%02X " % b)
        line[27] = "|"
        for k, b in enumerate(row):
            line[29 + k] = "." if b <= 32 or b >= 175 else chr(b)
        out += "".join(line[:29 + len(row)]) + "\n"
    return out + "\n"


if __name__ == "__main__":
    sys.stdout.write(hex_dump(bytes.fromhex(sys.argv[1])))
