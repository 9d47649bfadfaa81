#!/usr/bin/python3
"""The actor base prototype's schema and .tc texts, laid out from their documented rules.

Sections, each opened by a line "@@ <name>":
  schema: one line per member of the fifteen tables in their order, fields separated by tabs: record, member,
          kind, type name, default, semantics, comment, options, nested record, capacity ("-" for none).
  text <name>: the exact lines save_text_file writes for that content:
          reset (a reset BasePrototype: its visual descriptor and five blocks), vars-example (a vars record with
          the number variable speed 2.5 and the boolean variable locked true), tracks (two representation
          tracks, the first one's rc_name holding a quote, a carriage return and a line feed), pivot-signs
          (pivot 1e-7, -1e-7, 0.25), random-<i> (what a reset prototype loaded from input random-<i> writes).
  input random-<i>: a random description block "BasePrototype" (fixed seed): some blocks missing, some keys left
          to their element defaults, lists up to one element past their capacities, names with quotes.

The text rules are the descriptors' (descriptor_ref.py): an embedded record is a block headed by its key, an array
one block per element headed by the element type's name, each after an empty line; a visual descriptor is written
with the descriptor's own members.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import descriptor_ref as d  # noqa: E402

m, NONE = d.m, d.NONE
FLOAT, BOOL, STRING, LONG_STRING, NAME, TAG_SET, STRUCT, ARRAY = (d.FLOAT, d.BOOL, d.STRING, d.LONG_STRING, d.NAME,
                                                                 d.TAG_SET, d.STRUCT, d.ARRAY)

TRACK = [m("rc_name", LONG_STRING, ""), m("auto_start", BOOL, True), m("looped", BOOL, False),
         m("random_start_time", BOOL, True)]

# (table name, members); "visual" is the visual descriptor's table (built elsewhere), whose handler is named by
# its key.
TABLES = [
    ("BasePrototype", [
        m("subclass", NAME, ""), m("tags", TAG_SET, "", "game3d.Actor.Tags"), m("default_behaviour", STRING, ""),
        m("default_visual_skin", STRING, ""), m("visual", STRUCT, nested="visual"),
        m("pivot", STRUCT, semantics="vector3f", comment="relative to collision-object",
          options="custom_cmd1=\"Set at Bottom (of Collision-Shape)\";", nested="pivot"),
        m("representation_animation", STRUCT, nested="representation_animation"),
        m("actor_animation", STRUCT, nested="actor_animation"), m("vars", STRUCT, nested="vars"),
        m("animation_alias", STRUCT, nested="animation_alias")]),
    ("pivot", [m(a, FLOAT, 0.0) for a in ("x", "y", "z")]),
    ("representation_animation", [m("track", ARRAY, nested="track", capacity=8)]),
    ("track", TRACK),
    ("actor_animation", [m("track", ARRAY, nested="track", capacity=8)]),
    ("track", TRACK),
    ("vars", [m("number", STRUCT, nested="number"), m("boolean", STRUCT, nested="boolean"),
              m("string", STRUCT, nested="string")]),
    ("number", [m("var", ARRAY, nested="var", capacity=8)]),
    ("var", [m("name", STRING, ""), m("value", FLOAT, 0.0)]),
    ("boolean", [m("var", ARRAY, nested="var", capacity=8)]),
    ("var", [m("name", STRING, ""), m("value", BOOL, False)]),
    ("string", [m("var", ARRAY, nested="var", capacity=8)]),
    ("var", [m("name", STRING, ""), m("value", STRING, "")]),
    ("animation_alias", [m("entry", ARRAY, nested="entry", capacity=16)]),
    ("entry", [m("alias", STRING, ""), m("name", STRING, "")]),
]

# Each nested type by its owner (the var tables are told apart by their owners).
OWNED = {"number": 8, "boolean": 10, "string": 12}


def table(name, owner=None):
    if name == "var":
        return TABLES[OWNED[owner]][1]
    for t, members in TABLES:
        if t == name:
            return members
    raise KeyError(name)


def defaults(name, owner=None):
    if name == "visual":
        return d.defaults(d.VISUAL, "Descriptor")
    out = {}
    for x in table(name, owner):
        if x["kind"] == STRUCT:
            out[x["name"]] = defaults(x["nested"], name)
        elif x["kind"] == ARRAY:
            out[x["name"]] = []
        else:
            out[x["name"]] = x["default"]
    return out


def write_record(name, owner, content, level, lines):
    indent = " " * (4 * level)
    for x in table(name, owner):
        key, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == FLOAT:
            lines.append("%s    %s:n = %s" % (indent, key, d.float_text(value)))
        elif kind == BOOL:
            lines.append("%s    %s:b = %s" % (indent, key, "true" if value else "false"))
        elif kind in (STRING, LONG_STRING, NAME, TAG_SET):
            lines.append("%s    %s:s = \"%s\"" % (indent, key, d.escaped(value)))
        elif kind == STRUCT:
            lines.append("")
            write_block(key, x["nested"], name, value, level + 1, lines)
        elif kind == ARRAY:
            lines.append("")
            for element in value:
                write_block(x["nested"], x["nested"], name, element, level + 1, lines)


def write_block(block, name, owner, content, level, lines):
    indent = " " * (4 * level)
    lines.append(indent + block)
    lines.append(indent + "{")
    if name == "visual":
        d.write_record(d.VISUAL, "Descriptor", content, level, lines)
    else:
        write_record(name, owner, content, level, lines)
    lines.append(indent + "}")


def text(name, content):
    lines = []
    write_block(name, name, None, content, 0, lines)
    return lines


def schema_lines():
    for record, members in TABLES:
        for x in members:
            yield "\t".join([record, x["name"], str(x["kind"]), x["type"], d.default_text(x), x["semantics"],
                             x["comment"], x["options"], x["nested"], str(x["capacity"])])


def vars_example():
    v = defaults("vars")
    v["number"]["var"] = [{"name": "speed", "value": 2.5}]
    v["boolean"]["var"] = [{"name": "locked", "value": True}]
    return text("vars", v)


def tracks():
    b = defaults("BasePrototype")
    first = defaults("track")
    first["rc_name"] = "clips/say \"hi\"\r\nnow"
    second = defaults("track")
    second.update(rc_name="clips/idle", auto_start=False, looped=True)
    b["representation_animation"]["track"] = [first, second]
    return text("BasePrototype", b)


def pivot_signs():
    b = defaults("BasePrototype")
    b["pivot"] = {"x": 1e-7, "y": -1e-7, "z": 0.25}
    return text("BasePrototype", b)


def random_text(rng, n):
    # The text format reads an escaped quote only from the third character of a value on: no text opens with one.
    alphabet = "abcxyz019_ \""
    text = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, n)))
    # A quoted text of digits alone reads as a number, not as this text: none is made.
    if text.startswith("\""):
        text = "x" + text[1:]
    return "a" + text if text and text.isdigit() else text


def quoted(text):
    return "\"" + text.replace("\"", "\\\"") + "\""


def random_description(rng):
    """(input lines, content after loading into a reset prototype)."""
    b = defaults("BasePrototype")
    lines = ["BasePrototype", "{"]
    for key, n in (("subclass", 27), ("default_behaviour", 59), ("default_visual_skin", 59)):
        if rng.random() < 0.7:
            b[key] = random_text(rng, n).replace("\"", "") if key == "subclass" else random_text(rng, n)
            lines.append("    %s = %s" % (key, quoted(b[key])))
    if rng.random() < 0.6:
        lines.append("    pivot {")
        for axis in "xyz":
            if rng.random() < 0.7:
                b["pivot"][axis] = rng.randint(-4000, 4000) / 16.0
                lines.append("        %s = %r" % (axis, b["pivot"][axis]))
        lines.append("    }")
    for key in ("representation_animation", "actor_animation"):
        if rng.random() < 0.7:
            lines.append("    %s {" % key)
            for i in range(rng.randint(0, 9)):
                t = defaults("track")
                lines.append("        track {")
                if rng.random() < 0.8:
                    t["rc_name"] = random_text(rng, 80)
                    lines.append("            rc_name = %s" % quoted(t["rc_name"]))
                for flag in ("auto_start", "looped", "random_start_time"):
                    if rng.random() < 0.5:
                        t[flag] = rng.random() < 0.5
                        lines.append("            %s = %s" % (flag, "true" if t[flag] else "false"))
                lines.append("        }")
                if i < 8:
                    b[key]["track"].append(t)
            lines.append("    }")
    if rng.random() < 0.7:
        lines.append("    vars {")
        for kind in ("number", "boolean", "string"):
            if rng.random() < 0.7:
                lines.append("        %s {" % kind)
                for i in range(rng.randint(0, 9)):
                    v = defaults("var", kind)
                    v["name"] = random_text(rng, 20)
                    if kind == "number":
                        v["value"] = rng.randint(-9000, 9000) / 4.0
                        value = repr(v["value"])
                    elif kind == "boolean":
                        v["value"] = rng.random() < 0.5
                        value = "true" if v["value"] else "false"
                    else:
                        v["value"] = random_text(rng, 30)
                        value = quoted(v["value"])
                    lines.append("            var { name = %s value = %s }" % (quoted(v["name"]), value))
                    if i < 8:
                        b["vars"][kind]["var"].append(v)
                lines.append("        }")
        lines.append("    }")
    if rng.random() < 0.7:
        lines.append("    animation_alias {")
        for i in range(rng.randint(0, 17)):
            e = {"alias": random_text(rng, 20), "name": random_text(rng, 20)}
            lines.append("        entry { alias = %s name = %s }" % (quoted(e["alias"]), quoted(e["name"])))
            if i < 16:
                b["animation_alias"]["entry"].append(e)
        lines.append("    }")
    lines.append("}")
    return lines, b


RANDOM_COUNT = 24


def main():
    print("@@ schema")
    for line in schema_lines():
        print(line)
    for name, lines in (("reset", text("BasePrototype", defaults("BasePrototype"))), ("vars-example", vars_example()),
                        ("tracks", tracks()), ("pivot-signs", pivot_signs())):
        print("@@ text " + name)
        for line in lines:
            print(line)
    rng = random.Random(119)
    for i in range(RANDOM_COUNT):
        lines, content = random_description(rng)
        print("@@ input random-%d" % i)
        for line in lines:
            print(line)
        print("@@ text random-%d" % i)
        for line in text("BasePrototype", content):
            print(line)


if __name__ == "__main__":
    main()
