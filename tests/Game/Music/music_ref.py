#!/usr/bin/python3
"""The music player's linear cross-fade in single precision, from its documented rules, for the player's tests.

Each update adds dt x 0.001 seconds (dt in milliseconds) to the fade's time; while the time is below the fade's
length the outgoing track gets gain 1 - t and the incoming track gain t, t = time / length; otherwise the fade ends
and the incoming track gets gain 1. Every operation rounds to single precision, as the player's floats do.

Prints one section per case, "@@ fade <case>", with one line per update of the fade: "<outgoing>\\t<incoming>" for
a running fade, "end" for the update that ends it (the line after which the case stops). A case of the frame loop
also gives the real milliseconds that had passed when the fade ended, "@@ real-ms <case>".

The configuration record's text form, from the documented writer: "@@ input <case>" a text configuration to load,
"@@ text <case>" what the record loaded from it writes. A block "kt_MusicPlayerConfig", then "{", the members in
table order one level deeper (four spaces a level, then four more), an empty line for the array and a block "track"
per element at the next level;
numbers "name:n = value" printed by "%.6f" with trailing zeros and then a trailing point removed, texts
"name:s = \"value\"" with a backslash before each double quote in the file (not in the name). Loading keeps at
most 8 tracks, 27 characters of a semantics name and 59 of a file name.

The frame loop: each frame takes real_ms of real time; the accumulator becomes accumulator + real_ms x scale
(at most max_ms); when it exceeds min_ms an update of dt = the accumulator's whole milliseconds runs, which is then
taken off the accumulator. A frozen frame adds its time as well but runs no update of the player."""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


MS = f32(0.001)


def fade(length, dts):
    """The lines of a fade of the length (seconds) over the updates' dt (milliseconds)."""
    length = f32(length)
    time = f32(0.0)
    lines = []
    for dt in dts:
        time = f32(time + f32(f32(dt) * MS))
        if length > time:
            t = f32(time / length)
            lines.append("%r\t%r" % (f32(1.0 - t), t))
        else:
            lines.append("end")
            return lines
    return lines


def frame_loop(length, real_ms, scale, frozen_frames=(), min_ms=5.0, max_ms=100.0):
    """The fade's lines over the frame loop, and the real milliseconds when it ended."""
    length = f32(length)
    time = f32(0.0)
    accumulator = f32(0.0)
    lines = []
    frame = 0
    while True:
        frame += 1
        # The loop keeps its accumulator in single precision and sums in double.
        accumulator = f32(min(accumulator + real_ms * f32(scale), max_ms))
        if accumulator <= min_ms:
            continue
        dt = float(int(accumulator))
        accumulator = f32(accumulator - dt)
        if frame in frozen_frames:
            continue
        time = f32(time + f32(f32(dt) * MS))
        if length > time:
            t = f32(time / length)
            lines.append("%r\t%r" % (f32(1.0 - t), t))
        else:
            lines.append("end")
            return lines, frame * real_ms


def number(value):
    text = "%.6f" % f32(value)
    # The writer prints into 14 bytes; the values here fit.
    assert len(text) < 14
    return text.rstrip("0").rstrip(".")


def record_text(crossfade, tracks):
    # The array's record writes a line feed of its own before the elements' blocks (none for no element).
    out = "kt_MusicPlayerConfig\n{\n    crossfade_duration:n = %s\n\n" % number(crossfade)
    for semantics, file, fadein in tracks[:8]:
        out += "    track\n    {\n"
        out += '        semantics:s = "%s"\n' % semantics[:27]
        out += '        file:s = "%s"\n' % file[:59].replace('"', '\\"')
        out += "        fadein_duration:n = %s\n" % number(fadein)
        out += "    }\n"
    return out + "}\n"


def record_input(crossfade, tracks):
    out = "kt_MusicPlayerConfig {\n    crossfade_duration = %r\n" % crossfade
    for semantics, file, fadein in tracks:
        out += '    track { semantics = "%s" file = "%s" fadein_duration = %r }\n' % (
            semantics, file.replace('"', '\\"'), fadein)
    return out + "}"


def section(name, lines):
    print("@@ " + name)
    for line in lines:
        print(line)


def main():
    section("fade 2s-100ms", fade(2.0, [100.0] * 40))
    section("fade 2s-16ms", fade(2.0, [16.0] * 200))
    section("fade 1.5s-33ms", fade(1.5, [33.0] * 100))
    section("fade 0.001s-16ms", fade(0.001, [16.0] * 4))
    lines, real = frame_loop(2.0, 20.0, 0.5)
    section("fade scale-0.5", lines)
    section("real-ms scale-0.5", ["%r" % real])
    # Frames 11 to 60 frozen: the fade holds for one second of real time.
    lines, real = frame_loop(2.0, 20.0, 1.0, frozen_frames=range(11, 61))
    section("fade frozen", lines)
    section("real-ms frozen", ["%r" % real])

    section("text defaults", [record_text(0.8, [])[:-1]])
    nine = [("bgm%u" % i, "music/loop-%u.ogg" % i, 0.25 * i) for i in range(1, 10)]
    section("input nine", [record_input(2.0, nine)])
    section("text nine", [record_text(2.0, nine)[:-1]])
    cut = [("s" * 30, "music/" + "x" * 60 + ".ogg", 0.0005), ("tense", 'music/a "quoted" name.ogg', 1.5),
           ("", "", 12.125)]
    section("input cut", [record_input(1.0 / 3.0, cut)])
    section("text cut", [record_text(1.0 / 3.0, cut)[:-1]])


if __name__ == "__main__":
    main()
