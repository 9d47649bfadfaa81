#!/usr/bin/python3
"""The game's configuration records laid out from their documented schemas and text rules.

Sections, each opened by a line "@@ <name>":
  schema: one line per member, fields separated by tabs: family, record, member, kind, default ("-" for records
          and arrays), nested record or "-", capacity or "-".
  text <name>: the exact lines of a record's text block:
          <family>.<table>-defaults for each table (the record at its defaults, written as a file of one block),
          game-changed (the game settings at their defaults with dbg_pos x 2.5 and a test_spawn_cls holding a
          quote and a line feed).

The text rules: a block is its name and "{" on two lines and "}" after its members, four spaces of indent per
level, member lines four spaces deeper than the braces; an empty line before every embedded record and before
an array's blocks; floats "%.6f" without trailing zeros and then without a trailing point; ints "%i"; bools
true or false; strings in double quotes with a quote written \\" and a line feed \\n (carriage returns
dropped); names in double quotes as they are; wide strings between [[ and ]] in UTF-8.
"""
import struct
import sys

NONE = "-"
INT, FLOAT, BOOL, STRING, LONG_STRING, WSTRING, NAME, STRUCT, ARRAY = 0, 1, 2, 4, 7, 8, 10, 13, 14


def m(name, kind, default=None, nested=NONE, capacity=NONE):
    return dict(name=name, kind=kind, default=default, nested=nested, capacity=capacity)


def struct_of(name):
    return m(name, STRUCT, nested=name)


def array_of(name, capacity):
    return m(name, ARRAY, nested=name, capacity=capacity)


def floats(names, value):
    return [m(n, FLOAT, value) for n in names]


def style():
    return [m("font", NAME, ""), m("margin_top", FLOAT, 0.0), m("margin_bottom", FLOAT, 0.0)]


# The families' record tables in registration order: family, then (record, members) in table order.
FAMILIES = [("param", [
    ("ktw1_Param", [struct_of("ui")]),
    ("ui", [m("button_height", FLOAT, 0.1), struct_of("style_default"), struct_of("style_comics"),
            struct_of("style_info")]),
    ("style_default", style()),
    ("style_comics", style()),
    ("style_info", style()),
]), ("game", [
    # Twelve flags, then the nested records.
    ("ktw1_Game", [m(n, BOOL, d) for n, d in (
        ("profiling_enabled", False), ("stresstest_mode", False), ("dev_mode", True), ("bypass_menu", False),
        ("escape_menu", True), ("dont_finish_mission", False), ("dont_show_dialogs", False),
        ("draw_visual", True), ("draw_hud", True), ("draw_debug", False), ("draw_clipping", False),
        ("draw_ai", False))] + [struct_of(n) for n in ("posteffect", "dbg_pos", "dbg_q", "dbg")]),
    ("posteffect", [m("enabled", BOOL, True)]),
    ("dbg_pos", floats("xyz", 0.0)),
    ("dbg_q", floats("xyz", 0.0) + [m("w", FLOAT, 1.0)]),
    ("dbg", [m("test_spawn_cls", STRING, ""), m("test_spawn_subcls", STRING, "")]),
])]
SCHEMA = {family: dict(tables) for family, tables in FAMILIES}


def default_text(member):
    d = member["default"]
    if d is None:
        return NONE
    if member["kind"] == BOOL:
        return "1" if d else "0"
    return str(d)


# ---- record content and its text ----

def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def float_text(value):
    text = "%.6f" % f32(value)
    if len(text) > 13:
        return text[:13]
    text = text.rstrip("0")
    return text[:-1] if text.endswith(".") else text


def escaped(text):
    return text.replace("\r", "").replace("\"", "\\\"").replace("\n", "\\n")


def defaults(family, record):
    """A record's content as its table's defaults give it: arrays empty, embedded records at their defaults."""
    out = {}
    for x in SCHEMA[family][record]:
        if x["kind"] == STRUCT:
            out[x["name"]] = defaults(family, x["nested"])
        elif x["kind"] == ARRAY:
            out[x["name"]] = []
        else:
            out[x["name"]] = x["default"]
    return out


def write_record(family, record, content, level, lines):
    indent = " " * (4 * level)
    for x in SCHEMA[family][record]:
        name, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == INT:
            lines.append("%s    %s:n = %i" % (indent, name, value))
        elif kind == FLOAT:
            lines.append("%s    %s:n = %s" % (indent, name, float_text(value)))
        elif kind == BOOL:
            lines.append("%s    %s:b = %s" % (indent, name, "true" if value else "false"))
        elif kind in (STRING, LONG_STRING):
            lines.append("%s    %s:s = \"%s\"" % (indent, name, escaped(value)))
        elif kind == NAME:
            lines.append("%s    %s:s = \"%s\"" % (indent, name, value))
        elif kind == WSTRING:
            lines.append("%s    %s:w = [[%s]]" % (indent, name, value))
        elif kind == STRUCT:
            lines.append("")
            write_block(family, x["nested"], value, level + 1, lines)
        elif kind == ARRAY:
            lines.append("")
            for element in value:
                write_block(family, x["nested"], element, level + 1, lines)


def write_block(family, record, content, level, lines):
    indent = " " * (4 * level)
    lines.append(indent + record)
    lines.append(indent + "{")
    write_record(family, record, content, level, lines)
    lines.append(indent + "}")


def block(family, record, content, level=0):
    lines = []
    write_block(family, record, content, level, lines)
    return lines


def game_changed():
    g = defaults("game", "ktw1_Game")
    g["dbg_pos"]["x"] = 2.5
    g["dbg"]["test_spawn_cls"] = "say \"hi\"\nnow"
    return block("game", "ktw1_Game", g)


def sections():
    yield "schema", ["\t".join([family, record, x["name"], str(x["kind"]), default_text(x), x["nested"],
                                str(x["capacity"])])
                     for family, tables in FAMILIES for record, members in tables for x in members]
    for family, tables in FAMILIES:
        for record, _ in tables:
            yield "text %s.%s-defaults" % (family, record), block(family, record, defaults(family, record))
    yield "text game-changed", game_changed()


def main():
    out = sys.stdout
    for name, lines in sections():
        out.write("@@ %s\n" % name)
        for line in lines:
            out.write(line + "\n")


if __name__ == "__main__":
    main()
