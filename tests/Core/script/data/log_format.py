#!/usr/bin/python3
# The expected output of the script function Log for a table of cases, from the rules of its format:
# only the letter after '%' counts; i, x, X, u take a number or boolean as a saturated 32-bit integer,
# f a number or boolean as a single-precision float, s a string; a mismatched argument drops its segment;
# an unknown letter prints nothing; "%%" or a final '%' ends substitution (the rest with "%%" halved);
# with no conversion left the rest follows, with no argument left the rest from the current segment.
# Prints one line per case: the Lua arguments, a tab, and the expected text in hex.
import struct

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]

def sat(x):
    x = float(x)
    if x != x:
        return 0
    if x >= 2147483647.0:
        return 2147483647
    if x <= -2147483648.0:
        return -2147483648
    return int(x)

def log(fmt, *args):
    if not args:
        return fmt[:1023]
    fmt = fmt[:1023]
    out, pos, ai = "", 0, 0
    while True:
        p = fmt.find("%", pos)
        if p < 0:
            out += fmt[pos:]
            break
        if p + 1 >= len(fmt) or fmt[p + 1] == "%":
            out += fmt[pos:].replace("%%", "%")
            break
        if ai >= len(args):
            out += fmt[pos:]
            break
        seg, c, a = fmt[pos:p], fmt[p + 1], args[ai]
        ai += 1
        numeric = isinstance(a, (bool, int, float))
        if c in "ixXu" and numeric:
            v = sat(a)
            out += seg + {"i": "%d" % v, "u": "%d" % (v & 0xFFFFFFFF), "x": "%x" % (v & 0xFFFFFFFF),
                          "X": "%X" % (v & 0xFFFFFFFF)}[c]
        elif c == "f" and numeric:
            out += seg + "%f" % f32(float(a))
        elif c == "s" and isinstance(a, str):
            out += seg + a
        pos = p + 2
    return out[:1023]

def lua(v):
    if v is None:
        return "nil"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return '"' + v.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
    if isinstance(v, dict):
        return "{}"
    return repr(v)

CASES = [
    ("a%ib", "x"),
    ("%%d %i", 5),
    ("n=%i\n", 42),
    ("%i|%u|%x|%X", -7, -1, 255, 255),
    ("%i %i", 3.9e10, -3.9e10),
    ("%i", -2.5),
    ("%u", 4000000000),
    ("%f|%f", 1.5, 0.1),
    ("%i %s", True, "t"),
    ("%s and %s", "a"),
    ("%q%i!", 1, 2),
    ("100%i",),
    ("x%", 1),
    ("[%s]", 12),
    ("[%i]", None),
    ("[%i]", {}),
    ("%5i", 3),
    ("%s=%f;", "pi", 3.14159, "extra"),
    ("%s%s%s", "a", "b", "c"),
    ("no conversion", 1),
    ("a%%%b%i", 1),
    ("%i%", 7),
    ("a" * 1100 + "%i", 1),
    ("%s", "b" * 1100),
]

for case in CASES:
    fmt, args = case[0], case[1:]
    print(", ".join(lua(v) for v in (fmt,) + args) + "\t" + log(fmt, *args).encode().hex())
