#!/usr/bin/python3
"""The effect and weapon prototype records' tables, texts, dumps and random records, laid out from their documented
rules.

The effect prototype "game3d.Effect.Prototype" (table "Prototype") holds class_name, life_time, fade_out, the visual
descriptor "representation" and the record "representation_animation". The weapon prototype
"game3d.ItemWeapon.Prototype" is the actor base prototype (prototype_ref.py) followed by the record "weapon" with its
tree: firing (single, burst and automatic modes, the last two with an "inaccuracy" list of at most four "shot"
elements) and the shot effect "shot". Texts follow the rules of derived_prototype_ref.py and descriptor_ref.py.

Sections, each opened by a line "@@ <name>" (the "text", "input" and "record" sections in the forms of
derived_prototype_ref.py, so that its readers serve them):
  tables: one line per member of the thirteen tables in registration order (the effect's two, then the weapon's
          eleven), fields separated by tabs: table id, table name, registry name, member, kind number, type name,
          default, semantics, comment, options, nested table name, capacity ("-" for none).
  text <name>: the exact lines save_text_file writes: effect-reset, weapon-reset, blaster (the reset prototype
          loaded from input blaster, the data folder's blaster), effect-<i> (for input effect-<i>).
  print burst-two: the log lines of a reset burst_mode record with the shots (0.2, 0) and (1, 0.2), printed at
          level 0.
  input weapon-<i>, effect-<i>: random descriptions (fixed seeds): an "actor" of the class "Weapon" with base keys
          and random weapon blocks, some missing, lists up to one element past their capacity, names past their
          length; an "effect" entry with random keys, representation parts and animation.
  record <name>: what a reset prototype loaded from the input holds, one line per member (derived_prototype_ref.py's
          form); record weapon-reset and effect-reset: a reset prototype.
  input blaster: the data folder's blaster description, as the file holds it.
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import derived_prototype_ref as dp  # noqa: E402

d = dp.d
own = dp.own
INT, FLOAT, BOOL, STRING, LONG_STRING, NAME, ENUM, STRUCT, ARRAY = (d.INT, d.FLOAT, d.BOOL, d.STRING, d.LONG_STRING,
                                                                    d.NAME, d.ENUM, d.STRUCT, d.ARRAY)
NONE = d.NONE

SHOT = [own("value", FLOAT, 0.0), own("deviation", FLOAT, 0.0)]

# (table id, table name, registry name, members); ids tell apart the tables of equal names.
EFFECT_TABLES = [
    ("Prototype", "Prototype", "game3d.Effect.Prototype", [
        own("class_name", STRING, ""), own("life_time", FLOAT, 0.0, comment="in seconds, zero means 'infinite life'"),
        own("fade_out", BOOL, False),
        own("representation", STRUCT, nested="representation", table="Descriptor", family="visual"),
        own("representation_animation", STRUCT, nested="representation_animation")]),
    ("representation_animation", "representation_animation", "representation_animation", [
        own("enabled", BOOL, False), own("rc_name", LONG_STRING, "")]),
]
WEAPON_TABLES = [
    ("Prototype", "Prototype", "game3d.ItemWeapon.Prototype", [own("weapon", STRUCT, nested="weapon")]),
    ("weapon", "weapon", "weapon", [
        own("missile_cls", NAME, ""), own("missile_subcls", NAME, ""), own("firing", STRUCT, nested="firing"),
        own("shot", STRUCT, nested="shot", table="shot_effect")]),
    ("firing", "firing", "firing", [
        own("fire_straight_forward", BOOL, False), own("single_mode", STRUCT, nested="single_mode"),
        own("burst_mode", STRUCT, nested="burst_mode"), own("auto_mode", STRUCT, nested="auto_mode")]),
    ("single_mode", "single_mode", "single_mode", [own("available", BOOL, True), own("min_interval", FLOAT, 0.1)]),
    ("burst_mode", "burst_mode", "burst_mode", [
        own("available", BOOL, False), own("min_interval", FLOAT, 0.1), own("count", INT, 3),
        own("inaccuracy", STRUCT, nested="inaccuracy", table="burst_inaccuracy")]),
    ("burst_inaccuracy", "inaccuracy", "inaccuracy", [own("shot", ARRAY, nested="shot", table="burst_shot",
                                                          capacity=4)]),
    ("burst_shot", "shot", "shot", SHOT),
    ("auto_mode", "auto_mode", "auto_mode", [
        own("available", BOOL, False), own("min_interval", FLOAT, 0.1),
        own("inaccuracy", STRUCT, nested="inaccuracy", table="auto_inaccuracy")]),
    ("auto_inaccuracy", "inaccuracy", "inaccuracy", [own("shot", ARRAY, nested="shot", table="auto_shot",
                                                         capacity=4)]),
    ("auto_shot", "shot", "shot", SHOT),
    ("shot_effect", "shot", "shot", [own("effect", NAME, "")]),
]
TABLE_NAMES = {"Descriptor": "Descriptor"}
for _id, _name, _registry, _members in EFFECT_TABLES + WEAPON_TABLES:
    TABLE_NAMES.setdefault(_id, _name)

# The two families join derived_prototype_ref's readers and writers.
dp.KIND_TABLES["effect"] = [(t[0], t[3]) for t in EFFECT_TABLES]
dp.KIND_TABLES["weapon"] = [(t[0], t[3]) for t in WEAPON_TABLES]
dp.CLASS_NAMES["weapon"] = "Weapon"


def table_lines():
    for family, tables in (("effect", EFFECT_TABLES), ("weapon", WEAPON_TABLES)):
        for table_id, name, registry, members in tables:
            for x in members:
                nested = TABLE_NAMES[x["table"]] if x["kind"] in (STRUCT, ARRAY) else NONE
                yield "\t".join([family + "." + table_id, name, registry, x["name"], str(x["kind"]), x["type"],
                                 d.default_text(x), x["semantics"], x["comment"], x["options"], nested,
                                 str(x["capacity"])])


# ---- the effect ----

def effect_reset():
    return dp.defaults("effect", "Prototype")


def effect_text(content):
    lines = ["Prototype", "{"]
    dp.write_record("effect", "Prototype", content, 0, lines)
    lines.append("}")
    return lines


def effect_record(content):
    out = []
    dp.flatten("effect", "Prototype", content, "", out)
    return out


def random_part(rng, lines, indent):
    """A random visual part block: (lines appended, the part's content)."""
    part = dp.defaults("visual", "part")
    lines.append(indent + "part {")
    for x in dp.members_of("visual", "part"):
        if x["name"] not in ("uid", "type", "rc_name", "life_time", "initially_visible") or rng.random() < 0.4:
            continue
        if x["kind"] == ENUM:
            value = dp.random_case(rng, rng.choice(d.ENUM_ITEMS[x["type"]]))
            text = value
        else:
            text, value = dp.random_value(rng, x)
        lines.append("%s    %s = %s" % (indent, x["name"], text))
        part[x["name"]] = value
    lines.append(indent + "}")
    return part


def random_effect(rng):
    """(input lines, content after loading into a reset prototype)."""
    content = effect_reset()
    lines = ["effect", "{"]
    for x in dp.members_of("effect", "Prototype")[:3]:
        if rng.random() < 0.7:
            text, value = dp.random_value(rng, x)
            lines.append("    %s = %s" % (x["name"], text))
            content[x["name"]] = value
    if rng.random() < 0.6:
        rep = content["representation"]
        lines.append("    representation {")
        if rng.random() < 0.5:
            rep["base_priority"] = rng.randint(-5, 5)
            lines.append("        base_priority = %d" % rep["base_priority"])
        for _ in range(rng.randint(0, 3)):
            rep["part"].append(random_part(rng, lines, " " * 8))
        lines.append("    }")
    if rng.random() < 0.6:
        lines.append("    representation_animation {")
        dp.random_fill(rng, "effect", "representation_animation", content["representation_animation"], 2, lines)
        lines.append("    }")
    lines.append("}")
    return lines, content


# ---- the weapon ----

BLASTER = os.path.join(HERE, "..", "..", "..", "data", "config", "weapons", "blaster.tc")


def blaster():
    """The data folder's blaster as the reset prototype loaded from it holds it (laid out here from its keys)."""
    content = dp.reset("weapon")
    content["base"]["subclass"] = "blaster"
    part = d.defaults(d.VISUAL, "part")
    part.update(uid="blaster", type="StaticMesh", rc_name="items/blaster")
    content["base"]["visual"]["part"] = [part]
    w = content["own"]["weapon"]
    w.update(missile_cls="Projectile", missile_subcls="bolt")
    w["shot"]["effect"] = "sparks"
    f = w["firing"]
    f["single_mode"].update(available=True, min_interval=0.25)
    f["burst_mode"].update(available=True, min_interval=0.12, count=3)
    f["burst_mode"]["inaccuracy"]["shot"] = [{"value": 0.2, "deviation": 0.0}, {"value": 1.0, "deviation": 0.2}]
    f["auto_mode"].update(available=True, min_interval=0.1)
    f["auto_mode"]["inaccuracy"]["shot"] = [{"value": 0.5, "deviation": 0.2}]
    return content


def print_lines(family, record, content, level, out):
    """The log lines of AttributeTable::print: two blanks per level, embedded records one level deeper, arrays with
    their count and each element's index."""
    indent = "  " * level
    for x in dp.members_of(family, record):
        name, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == INT:
            out.append("%s%s = %i" % (indent, name, value))
        elif kind == FLOAT:
            out.append("%s%s = %f" % (indent, name, d.f32(value)))
        elif kind == BOOL:
            out.append("%s%s = %s" % (indent, name, "true" if value else "false"))
        elif kind == STRUCT:
            out.append("%s%s :" % (indent, name))
            print_lines(*dp.child_of(family, record, x), value, level + 1, out)
        elif kind == ARRAY:
            out.append("%s%s (%u) :" % (indent, x["nested"], len(value)))
            for i, element in enumerate(value):
                out.append("%s%s[%u] :" % ("  " * (level + 1), x["nested"], i))
                print_lines(*dp.child_of(family, record, x), element, level + 2, out)
        else:
            raise ValueError(kind)


def burst_two():
    burst = dp.defaults("weapon", "burst_mode")
    burst["inaccuracy"]["shot"] = [{"value": 0.2, "deviation": 0.0}, {"value": 1.0, "deviation": 0.2}]
    out = []
    print_lines("weapon", "burst_mode", burst, 0, out)
    return out


RANDOM_COUNT = 100


def section(name, lines):
    print("@@ " + name)
    for line in lines:
        print(line)


def main():
    section("tables", table_lines())
    section("text effect-reset", effect_text(effect_reset()))
    section("record effect-reset", effect_record(effect_reset()))
    section("text weapon-reset", dp.prototype_text("weapon", dp.reset("weapon")))
    section("record weapon-reset", dp.record_lines("weapon", dp.reset("weapon")))
    with open(BLASTER) as f:
        section("input blaster", f.read().splitlines())
    section("text blaster", dp.prototype_text("weapon", blaster()))
    section("record blaster", dp.record_lines("weapon", blaster()))
    section("print burst-two", burst_two())
    rng = random.Random(2702)
    for i in range(RANDOM_COUNT):
        lines, content = dp.random_description(rng, "weapon")
        section("input weapon-%d" % i, lines)
        section("record weapon-%d" % i, dp.record_lines("weapon", content))
    rng = random.Random(2701)
    for i in range(RANDOM_COUNT):
        lines, content = random_effect(rng)
        section("input effect-%d" % i, lines)
        section("record effect-%d" % i, effect_record(content))
        section("text effect-%d" % i, effect_text(content))


if __name__ == "__main__":
    main()
