#!/usr/bin/python3
"""Lua 5.2 binary chunks laid out from the format's rules, for the x86-64 build (little-endian, 4-byte int,
8-byte size_t, 4-byte instructions, 8-byte double numbers):

  header     "\\x1bLua", version 0x52, format 0, byte order 1, sizes of int, size_t, instruction and number,
             0 for a floating-point number, then "\\x19\\x93\\r\\n\\x1a\\n"
  function   int line defined, int last line defined, byte parameters, byte is-vararg, byte stack size;
             int n, n instructions; int n, n constants (byte type: 0 nil, 1 boolean + byte, 3 number + double,
             4 string); int n, n nested functions; int n, n upvalues (byte in-stack, byte index); the debug
             part: the source string, int n, n line numbers, int n, n locals (string, int, int), int n, n
             upvalue names
  string     size_t size counting a terminating zero, then the bytes and the zero; size 0 is no string

Lua 5.2 does not verify a binary chunk: the damaged ones below are what the engine must never load.

  lua_chunks.py <folder>   writes empty_main.luac (the main function of an empty file with its debug part
                           stripped, as luac5.2 -s writes it), empty_string_constant.luac and
                           huge_constant_count.luac into the folder
"""
import os
import struct
import sys

HEADER = b"\x1bLua" + bytes([0x52, 0, 1, 4, 8, 4, 8, 0]) + b"\x19\x93\r\n\x1a\n"
OP_RETURN = 31


def i32(value):
    return struct.pack("<i", value)


def string(data):
    """A string field; None is the empty field (size 0), which Lua reads as no string at all."""
    if data is None:
        return struct.pack("<Q", 0)
    return struct.pack("<Q", len(data) + 1) + data + b"\0"


def instruction(op, a, b):
    return struct.pack("<I", op | (a << 6) | (b << 23))


def function(code, constants=b"", constant_count=0, line_info=()):
    """The main function of a chunk: no parameters, vararg, stack size 2, one upvalue (_ENV in the
    stack's slot 0), no nested functions, a stripped debug part but for the line numbers given."""
    out = i32(0) + i32(0) + bytes([0, 1, 2])
    out += i32(len(code)) + b"".join(code)
    out += i32(constant_count) + constants
    out += i32(0)
    out += i32(1) + bytes([1, 0])
    out += string(None) + i32(len(line_info)) + b"".join(i32(n) for n in line_info) + i32(0) + i32(0)
    return out


def empty_main():
    return HEADER + function([instruction(OP_RETURN, 0, 1)])


def empty_string_constant():
    """84 bytes: one string constant whose size field is 0, which the loader stores as a null string."""
    return HEADER + function([instruction(OP_RETURN, 0, 1)], b"\x04" + string(None), 1, [1])


def huge_constant_count():
    """45 bytes: a constant count of 2^27, for which the loader sets aside 2 GiB before it reads one, and
    eight nil constants."""
    return HEADER + i32(0) + i32(0) + bytes([0, 1, 2]) + i32(0) + i32(1 << 27) + bytes(8)


CHUNKS = {
    "empty_main.luac": empty_main,
    "empty_string_constant.luac": empty_string_constant,
    "huge_constant_count.luac": huge_constant_count,
}

if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in CHUNKS.items():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(make())
