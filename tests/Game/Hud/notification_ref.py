#!/usr/bin/python3
"""The notifications' documented rules in Python, in single precision where the module computes in floats, for the
notification tests.

The placement sequence: three 32-bit words seeded 0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE; each draw gives the middle word,
then the words become (second, third, t) with u = the sum of the three (wrapping) and t = 2u (wrapping) plus 1 when
u & 0x70000000 is not zero. A message without animation starts at anchor_x - d + 2d((r mod 10000) / 10000).
"@@ placement <d>": the horizontal offsets from the anchor of the first draws, one a line.

A message's timeline: each update adds dt to its time and raises it by speed x dt; it is removed at the update after
which its time exceeds opaque + fadeout. Drawn, its opacity a is 1 up to opaque_time (and for a fade-out shorter than
0.001 s), then 1 - (time - opaque) / fadeout, clamped to [0, 1]; the eased s = (3 - 2a)a^2, clamped; the alpha byte
trunc(255 s). "@@ message <case>": one line per update, "<alpha byte>\\t<rise in pixels>", and "removed" for the
update that removes it.

The banner: only the head ages; after the update in which its time exceeds 0.6 + 1.0 + 3.0 the next text is the head,
from time 0. Its opacity is time / 0.6 below 0.6, 1 up to 1.6, then 1 - (time - 1.6) / 3, clamped, eased as above;
the box's alpha byte trunc(255 clamp(0.65 s)), the text's trunc(255 clamp(s)). "@@ banner <case>": one line per
update of the three-text queue, "<head index>\\t<box alpha>\\t<text alpha>", "empty" once the queue is.

The configuration record's text form, from the documented writer: "@@ input <case>" a text configuration to load,
"@@ text <case>" what the record loaded from it writes: "kt_NotificationConfig", "{", an empty line, then per style
a block "style" at four spaces with its nine members at eight, in table order, "name:s", "font:s", "color:c",
"animation:s" and the five floats "name:n = value" (printed by "%.6f", trailing zeros and then a trailing point
removed); texts in double quotes, a backslash before each double quote of the font and animation; the colour as "#"
and eight hexadecimal digits red, green, blue, alpha. Loading keeps at most 8 styles, 27 characters of a name and 59
of a font or animation; members a block does not name keep their defaults."""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---- placement ----

def placements(count):
    s0, s1, s2 = 0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE
    out = []
    for _ in range(count):
        out.append(s1)
        u = (s0 + s1 + s2) & 0xFFFFFFFF
        t = (2 * u + (1 if u & 0x70000000 else 0)) & 0xFFFFFFFF
        s0, s1, s2 = s1, s2, t
    return out


def offsets(d, count):
    return [-d + 2.0 * d * ((r % 10000) / 10000.0) for r in placements(count)]


# ---- opacity ----

def clamp(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def eased(a):
    return clamp(f32(f32(f32(3.0 - f32(2.0 * a)) * a) * a))


def alpha_byte(s):
    return int(f32(255.0 * s))


def message(dt, opaque, fadeout, speed, updates):
    dt, opaque, fadeout, speed = f32(dt), f32(opaque), f32(fadeout), f32(speed)
    life = f32(opaque + fadeout)
    time = f32(0.0)
    rise = 0.0
    lines = []
    for _ in range(updates):
        time = f32(time + dt)
        rise += f32(speed * dt)
        if time > life:
            lines.append("removed")
            return lines
        if time <= opaque or fadeout < f32(0.001):
            a = 1.0
        else:
            a = clamp(f32(1.0 - f32(f32(time - opaque) / fadeout)))
        lines.append("%d\t%r" % (alpha_byte(eased(a)), rise))
    return lines


FADE_IN, HOLD, FADE_OUT = f32(0.6), f32(1.0), f32(3.0)
HELD_UNTIL = f32(FADE_IN + HOLD)
LIFE = f32(HELD_UNTIL + FADE_OUT)


def banner(dt, texts, updates):
    dt = f32(dt)
    head, time = 0, f32(0.0)
    lines = []
    for _ in range(updates):
        if head < texts:
            time = f32(time + dt)
            if time > LIFE:
                head, time = head + 1, f32(0.0)
        if head >= texts:
            lines.append("empty")
            return lines
        if time < FADE_IN:
            a = clamp(f32(time / FADE_IN))
        elif not time > HELD_UNTIL:
            a = 1.0
        else:
            a = clamp(f32(1.0 - f32(f32(time - HELD_UNTIL) / FADE_OUT)))
        s = eased(a)
        box = int(f32(clamp(f32(f32(0.65) * s)) * 255.0))
        text = int(f32(clamp(f32(1.0 * s)) * 255.0))
        lines.append("%d\t%d\t%d" % (head, box, text))
    return lines


# ---- the record's text ----

DEFAULTS = {"name": "", "font": "", "color": 0xFFFFFFFF, "animation": "", "opaque_time": 1.0, "fadeout_time": 1.0,
            "speed": 10.0, "pos_deviation": 0.0, "height": 0.02}
FLOATS = ["opaque_time", "fadeout_time", "speed", "pos_deviation", "height"]


def number(value):
    text = "%.6f" % f32(value)
    return text.rstrip("0").rstrip(".")


def record_text(styles):
    out = "kt_NotificationConfig\n{\n\n"
    for given in styles[:8]:
        style = dict(DEFAULTS, **given)
        c = style["color"]
        out += "    style\n    {\n"
        out += '        name:s = "%s"\n' % style["name"][:27]
        out += '        font:s = "%s"\n' % style["font"][:59].replace('"', '\\"')
        out += "        color:c = #%02X%02X%02X%02X\n" % (c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, c >> 24 & 0xFF)
        out += '        animation:s = "%s"\n' % style["animation"][:59].replace('"', '\\"')
        for name in FLOATS:
            out += "        %s:n = %s\n" % (name, number(style[name]))
        out += "    }\n"
    return out + "}\n"


def record_input(styles):
    out = "kt_NotificationConfig {\n"
    for style in styles:
        fields = []
        for name, value in style.items():
            if name == "color":
                fields.append("color = #%02X%02X%02X%02X" % (value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF,
                                                             value >> 24 & 0xFF))
            elif isinstance(value, str):
                fields.append('%s = "%s"' % (name, value.replace('"', '\\"')))
            else:
                fields.append("%s = %r" % (name, value))
        out += "    style { %s }\n" % " ".join(fields)
    return out + "}"


def section(name, lines):
    print("@@ " + name)
    for line in lines:
        print(line)


def main():
    section("placement 20", ["%r" % v for v in offsets(20.0, 16)])
    section("message 0.125", message(0.125, 1.0, 1.0, 10.0, 40))
    section("message 0.016", message(0.016, 1.0, 1.0, 10.0, 200))
    section("message no-fade", message(0.1, 0.5, 0.0, 10.0, 40))
    section("banner 0.1", banner(0.1, 3, 200))

    section("text none", [record_text([])[:-1]])
    nine = [{"name": "style%u" % i, "font": "font'notification.normal", "color": 0xFF000000 | (i * 0x1F2F3F),
             "speed": 5.0 * i, "height": 0.01 * i} for i in range(1, 10)]
    section("input nine", [record_input(nine)])
    section("text nine", [record_text(nine)[:-1]])
    cut = [{"name": "n" * 30, "font": "f" * 40 + '"quoted"' + "f" * 20, "animation": "config/anim/" + "a" * 60,
            "opaque_time": 0.3333333, "fadeout_time": 0.0005, "pos_deviation": 12.5},
           {"name": "only"}]
    section("input cut", [record_input(cut)])
    section("text cut", [record_text(cut)[:-1]])


if __name__ == "__main__":
    main()
