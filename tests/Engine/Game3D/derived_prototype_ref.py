#!/usr/bin/python3
"""The derived prototype records' schemas, texts and random descriptions, laid out from their documented rules.

A derived prototype is the actor base prototype (prototype_ref.py) followed by a kind's own members, written as one
text block "Prototype": the base members' lines, then the own ones, embedded records as nested blocks (the text
rules of descriptor_ref.py).

Sections, each opened by a line "@@ <name>":
  tags: the tags the tests register, one line "<tag-set type>\t<tag>" each, in bit order (bit 0 first); the
          character module registers "Character.CollisionTag" itself.
  schema: one line per own member of each record, fields separated by tabs: kind, record, member, kind number,
          type name, default, semantics, comment, options, nested record, capacity ("-" for none). A record
          without members has the one line "<kind>\tPrototype\t-".
  text <kind>-<name>: the exact lines save_text_file writes: reset (a reset prototype), subclass (a reset
          prototype loaded from a description holding only class and sub-class "coin"); decoration-shapes (a reset
          decoration with a "Box" shape at offset (1, 2, 3) of extent (1, 1, 1) and a default shape);
          character-parts (a reset character with two collision parts and three action aliases, tags in the order
          of the tag table's slots).
  input <kind>-<i>: a random actor description "actor" of the kind (fixed seed): the base keys of prototype_ref's
          random descriptions with random tags, and random own keys and blocks, some missing, lists up to one
          element past their capacities, texts past their lengths.
  record <kind>-<i>: what a reset prototype loaded from that input holds, one line per member, fields separated by
          tabs: path, kind number, then by kind: float (f32 in hexadecimal), int, bool (0 or 1), string, enum
          (the registered item name), name (the kept text, the hash of the text read, the hash of the kept text),
          tag set (the mask on the registered tags' bits and those bits, hexadecimal); kind 14 is an array's count.
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "reference"))
import descriptor_ref as d  # noqa: E402
import prototype_ref as p  # noqa: E402
from string_hash_table import lookup2  # noqa: E402

m, NONE = d.m, d.NONE
INT, FLOAT, BOOL, COLOR, STRING, LONG_STRING, NAME, ENUM, TAG_SET, STRUCT, ARRAY = (
    d.INT, d.FLOAT, d.BOOL, d.COLOR, d.STRING, d.LONG_STRING, d.NAME, d.ENUM, d.TAG_SET, d.STRUCT, d.ARRAY)

# Characters kept by the text members: attrString 59, attrLongString 251, attrName 27.
KEPT = {STRING: 59, LONG_STRING: 251, NAME: 27}

# The tags the tests register, in bit order.
TAGS = {
    "CollisionGroup": ["ground", "actor", "water"],
    "game3d.Actor.Tags": ["enemy", "friend", "loot"],
}
# The tags the character module's start-up registers (the tests call it), in bit order.
MODULE_TAGS = {
    "Character.CollisionTag": ["hand", "foot", "head", "chest", "attack", "block", "unprotected", "left", "right"],
}
ALL_TAGS = dict(TAGS, **MODULE_TAGS)


def own(name, kind, default=None, type_name=NONE, semantics="", comment="", options="", nested=NONE,
        capacity=NONE, table=None, family=None):
    """A member; an embedded or array member names its record by table (default nested) in family (default its
    owner's)."""
    x = m(name, kind, default, type_name, semantics, comment, options, nested, capacity)
    x["table"] = table or nested
    x["family"] = family
    return x


# The kinds' own tables: (kind, [(record, members)]), each kind's first record "Prototype".
KINDS = [
    ("item", [("Prototype", [])]),
    ("pawn", [("Prototype", [own("physics", STRUCT, nested="physics", table="Descriptor", family="physical")])]),
    ("projectile", [
        ("Prototype", [own("effective_range", FLOAT, 1000.0), own("fade_by_range", BOOL, False),
                       own("fadein_duration", FLOAT, 0.01), own("collision", STRUCT, nested="collision")]),
        ("collision", [own("mask", TAG_SET, "*", "CollisionGroup"), own("length", FLOAT, 1.0),
                       own("object_event", NAME, ""), own("world_event", NAME, "")])]),
    ("decoration", [
        ("Prototype", [own("lifetime_limited", BOOL, False), own("lifetime", INT, 1000),
                       own("collision", STRUCT, nested="collision")]),
        ("collision", [
            own("groups", TAG_SET, "", "CollisionGroup"), own("mask", TAG_SET, "*", "CollisionGroup"),
            own("collide_objects", BOOL, False), own("cancel_collision", BOOL, False),
            own("die_on_collision", BOOL, False),
            own("single_collision", BOOL, False, comment="collision de-activated after first contact"),
            own("continous_collision", BOOL, False),
            own("action", ENUM, "None", "game3d.DecorationCollisionAction"),
            own("action_param", NAME, "None", semantics="DynList"),
            own("shape", ARRAY, nested="shape", capacity=4)]),
        ("shape", [own("type", ENUM, "sphere", "CollisionShape.Type"),
                   own("offset", STRUCT, semantics="vector3f", comment="used only for compound-shape", nested="offset"),
                   own("extent", STRUCT, semantics="vector3f", nested="extent")]),
        ("offset", [own(a, FLOAT, 0.0) for a in "xyz"]),
        ("extent", [own(a, FLOAT, 0.5) for a in "xyz"])]),
    ("area", [
        ("Prototype", [own("duration", FLOAT, 1.0, comment="in seconds"), own("collision", STRUCT, nested="collision")]),
        ("collision", [own("shape", ENUM, "sphere", "CollisionShape.Type"), own("mask", TAG_SET, "*", "CollisionGroup"),
                       own("min_extent", STRUCT, semantics="vector3f", nested="min_extent"),
                       own("max_extent", STRUCT, semantics="vector3f", nested="max_extent")]),
        ("min_extent", [own(a, FLOAT, 1.0) for a in "xyz"]),
        ("max_extent", [own(a, FLOAT, 1.0) for a in "xyz"])]),
    ("missile", [
        ("Prototype", [own("physics", STRUCT, nested="physics", table="Descriptor", family="physical"),
                       own("lock_on", STRUCT, nested="lock_on"), own("contact", STRUCT, nested="contact")]),
        ("lock_on", [own("enabled", BOOL, False), own("target_cd_mask", TAG_SET, "*", "CollisionGroup"),
                     own("target_tag", STRING, "")]),
        ("contact", [own("die_on_contact", BOOL, True), own("response_enabled", BOOL, True),
                     own("object_event", NAME, "MissileHitObject"), own("world_event", NAME, "MissileHitWorld")])]),
    ("character", [
        ("Prototype", [own("physics", STRUCT, nested="physics", table="Descriptor", family="physical"),
                       own("char_collision", STRUCT, nested="char_collision"),
                       own("char_physics", STRUCT, nested="char_physics"),
                       own("action_map", STRUCT, nested="action_map")]),
        ("char_collision", [
            own("max_wall_normal_y", FLOAT, 0.3), own("anti_cd_during_attack", BOOL, True),
            own("anti_cd_force", FLOAT, 5000.0), own("attack_cd_cylinder_scale", FLOAT, 0.3),
            own("nonattack_cd_cylinder_scale", FLOAT, 1.3), own("anti_cd_action", NAME, "walk"),
            own("body_width", FLOAT, 0.0), own("body_min_y", FLOAT, 0.0), own("body_max_y", FLOAT, 0.0),
            own("chest_min_y", FLOAT, 0.0), own("chest_max_y", FLOAT, 0.0),
            own("part", ARRAY, nested="part", capacity=16)]),
        ("part", [own("name", STRING, ""), own("tags", TAG_SET, "", "Character.CollisionTag"),
                  own("bone_name", STRING, "", semantics="Custom", options="custom_type=SkeletonBone;"),
                  own("primitive", STRUCT, nested="primitive")]),
        ("primitive", [own("type", ENUM, "Sphere", "Character.CollisionPartType"),
                       own("ext", STRUCT, semantics="vector3f", nested="ext"),
                       own("offset", STRUCT, semantics="vector3f", nested="offset")]),
        ("ext", [own(a, FLOAT, 1.0) for a in "xyz"]),
        ("offset", [own(a, FLOAT, 0.0) for a in "xyz"]),
        ("char_physics", [
            own("linear_velocity_threshold", FLOAT, 0.1), own("world_anti_cd_force", FLOAT, 100.0),
            own("world_anti_cd_voffset", FLOAT, 0.0), own("world_anti_cd_margin", FLOAT, 0.5),
            own("skidding_damping", STRUCT, nested="skidding_damping"), own("landing", STRUCT, nested="landing")]),
        ("skidding_damping", [
            own("enabled", BOOL, False),
            own("k", FLOAT, 0.0, comment="in range 0..1; when 1, lin.velocity always oriented by actor "
                                         "forward-direction"),
            own("velocity_threshold", FLOAT, 0.1)]),
        ("landing", [
            own("min_height", FLOAT, 0.2, comment="minimal distance to clipmesh when character considered 'grounded'"),
            own("min_normal_y", FLOAT, 0.3, comment="minimal clipmesh-face normal.y when it's considered 'ground'"),
            own("grounded_gravity", FLOAT, 0.0),
            own("airborn_gravity", FLOAT, -1.0, comment="set negative value to use default char.gravity"),
            own("event", STRUCT, nested="event")]),
        ("event", [own("enabled", BOOL, False), own("tag_mask", TAG_SET, "world", "CollisionGroup")]),
        ("action_map", [own("entry", ARRAY, nested="entry", capacity=64)]),
        ("entry", [own("alias", NAME, ""), own("name", NAME, "")])]),
]
KIND_TABLES = dict(KINDS)
CLASS_NAMES = {"item": "Item", "pawn": "Pawn", "projectile": "Projectile", "decoration": "Decoration",
               "area": "AreaDamage", "missile": "Missile", "character": "Character"}
# The collision actions the decoration module registers.
d.ENUM_ITEMS["game3d.DecorationCollisionAction"] = ["None", "GameEvent", "BehaviourEvent", "Script"]
# The collision-part shapes the character module registers (1 "Box", 2 "Sphere").
d.ENUM_ITEMS["Character.CollisionPartType"] = ["Box", "Sphere"]


# ---- the records of every family: ("base", (name, owner)), ("visual", name), ("physical", name), (kind, name) ----

def members_of(family, record):
    if family == "base":
        return p.table(*record)
    if family == "visual":
        return dict(d.VISUAL)[record]
    if family == "physical":
        return dict(d.PHYSICAL)[record]
    return dict(KIND_TABLES[family])[record]


def child_of(family, record, x):
    """The (family, record) of an embedded or array member."""
    if family == "base":
        return ("visual", "Descriptor") if x["nested"] == "visual" else ("base", (x["nested"], record[0]))
    return (x.get("family") or family, x.get("table") or x["nested"])


def block_name(x):
    # An array's elements are blocks of the element type's name, an embedded record a block of the member's name.
    return x["nested"] if x["kind"] == ARRAY else x["name"]


def mask_of(type_name, text):
    if text == "*":
        return 0xFFFFFFFF
    names = [n.lstrip(" ") for n in text.replace(";", ",").replace("|", ",").split(",")]
    mask = 0
    for n in names:
        if n in ALL_TAGS.get(type_name, []):
            mask |= 1 << ALL_TAGS[type_name].index(n)
    return mask


def declared(type_name):
    return (1 << len(ALL_TAGS.get(type_name, []))) - 1


def defaults(family, record):
    out = {}
    for x in members_of(family, record):
        if x["kind"] == STRUCT:
            out[x["name"]] = defaults(*child_of(family, record, x))
        elif x["kind"] == ARRAY:
            out[x["name"]] = []
        elif x["kind"] == TAG_SET:
            out[x["name"]] = mask_of(x["type"], x["default"])
        else:
            out[x["name"]] = x["default"]
    return out


# ---- text ----

def tag_slots(type_name):
    """The type's tags in the order of their slots: a table of 64, each tag at the first free slot from its name
    hash & 63 on, in registration order."""
    slots = [None] * 64
    for i, tag in enumerate(ALL_TAGS.get(type_name, [])):
        slot = lookup2(tag.encode("latin-1")) & 63
        while slots[slot] is not None:
            slot = (slot + 1) & 63
        slots[slot] = (i, tag)
    return [s for s in slots if s is not None]


def tag_text(type_name, mask):
    """The names of the set tags in slot order, separated by commas."""
    return ",".join(t for i, t in tag_slots(type_name) if mask & (1 << i))


def write_record(family, record, content, level, lines):
    indent = " " * (4 * level)
    for x in members_of(family, record):
        name, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == INT:
            lines.append("%s    %s:n = %i" % (indent, name, value))
        elif kind == FLOAT:
            lines.append("%s    %s:n = %s" % (indent, name, d.float_text(value)))
        elif kind == BOOL:
            lines.append("%s    %s:b = %s" % (indent, name, "true" if value else "false"))
        elif kind == COLOR:
            lines.append("%s    %s:c = #%02X%02X%02X%02X" % (indent, name, (value >> 16) & 255, (value >> 8) & 255,
                                                           value & 255, value >> 24))
        elif kind in (STRING, LONG_STRING, NAME):
            lines.append("%s    %s:s = \"%s\"" % (indent, name, d.escaped(value[:KEPT[kind]])))
        elif kind == TAG_SET:
            lines.append("%s    %s:s = \"%s\"" % (indent, name, tag_text(x["type"], value)))
        elif kind == ENUM:
            lines.append("%s    %s:s = %s" % (indent, name, d.item_name(x["type"], value)))
        elif kind == STRUCT:
            lines.append("")
            write_block(name, child_of(family, record, x), value, level + 1, lines)
        elif kind == ARRAY:
            lines.append("")
            for element in value:
                write_block(x["nested"], child_of(family, record, x), element, level + 1, lines)


def write_block(block, node, content, level, lines):
    indent = " " * (4 * level)
    lines.append(indent + block)
    lines.append(indent + "{")
    write_record(node[0], node[1], content, level, lines)
    lines.append(indent + "}")


BASE = ("base", ("BasePrototype", None))


def prototype_text(kind, content):
    lines = ["Prototype", "{"]
    write_record(*BASE, content["base"], 0, lines)
    write_record(kind, "Prototype", content["own"], 0, lines)
    lines.append("}")
    return lines


# ---- the expected record ----

def f32_hex(value):
    return struct.unpack("<f", struct.pack("<f", value))[0].hex()


def flatten(family, record, content, prefix, out):
    for x in members_of(family, record):
        path, kind, value = prefix + x["name"], x["kind"], content[x["name"]]
        if kind == FLOAT:
            out.append("%s\t%d\t%s" % (path, kind, f32_hex(value)))
        elif kind in (INT, COLOR):
            out.append("%s\t%d\t%d" % (path, kind, value))
        elif kind == BOOL:
            out.append("%s\t%d\t%d" % (path, kind, 1 if value else 0))
        elif kind in (STRING, LONG_STRING):
            out.append("%s\t%d\t%s" % (path, kind, value[:KEPT[kind]]))
        elif kind == NAME:
            kept = value[:27]
            out.append("%s\t%d\t%s\t%08x\t%08x" % (path, kind, kept, lookup2(value.encode("latin-1")),
                                                   lookup2(kept.encode("latin-1"))))
        elif kind == ENUM:
            out.append("%s\t%d\t%s" % (path, kind, d.item_name(x["type"], value)))
        elif kind == TAG_SET:
            bits = declared(x["type"])
            out.append("%s\t%d\t%08x\t%08x" % (path, kind, value & bits, bits))
        elif kind == STRUCT:
            flatten(*child_of(family, record, x), value, path + ".", out)
        elif kind == ARRAY:
            out.append("%s\t%d\t%d" % (path, kind, len(value)))
            for i, element in enumerate(value):
                flatten(*child_of(family, record, x), element, "%s[%d]." % (path, i), out)


def record_lines(kind, content):
    out = []
    flatten(*BASE, content["base"], "", out)
    flatten(kind, "Prototype", content["own"], "", out)
    return out


# ---- resets ----

def physics_reset():
    return {"part": [defaults("physical", "part")]}


def reset(kind):
    """The content a kind's reset leaves: the tables' defaults but where the reset differs from them."""
    content = {"base": defaults(*BASE), "own": defaults(kind, "Prototype")}
    if "physics" in content["own"]:
        content["own"]["physics"] = physics_reset()
    return content


# ---- random descriptions ----

def random_text(rng, n, alphabet="abcxyz019_ \""):
    # Opens with a letter: no text opens with a quote (which the text format does not read back), and none reads
    # as a number, also when cut to its kept length.
    return rng.choice("abcxyz") + "".join(rng.choice(alphabet) for _ in range(rng.randint(0, n - 1)))


def quoted(text):
    return "\"" + text.replace("\"", "\\\"") + "\""


def random_tags(rng, type_name):
    choice = rng.random()
    if choice < 0.15:
        return "*"
    if choice < 0.25:
        return ""
    names = ALL_TAGS.get(type_name, []) + ["rock", "Ground"]
    text = ""
    for i in range(rng.randint(1, 4)):
        if i:
            text += rng.choice(",;|") + rng.choice(["", " "])
        text += rng.choice(names)
    return text


def random_case(rng, text):
    return "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in text)


def random_value(rng, x):
    """(text in the description, value in the record)."""
    kind = x["kind"]
    if kind == FLOAT:
        v = rng.randint(-4000, 4000) / 16.0
        return repr(v), v
    if kind == INT:
        v = rng.randint(-100000, 100000)
        return str(v), v
    if kind == BOOL:
        v = rng.random() < 0.5
        return ("true" if v else "false"), v
    if kind in (STRING, LONG_STRING, NAME):
        v = random_text(rng, {STRING: 70, LONG_STRING: 80, NAME: 40}[kind])
        return quoted(v), v
    if kind == ENUM:
        v = random_case(rng, rng.choice(d.ENUM_ITEMS[x["type"]]))
        return v, v
    if kind == TAG_SET:
        text = random_tags(rng, x["type"])
        return quoted(text), mask_of(x["type"], text)
    raise ValueError(kind)


def random_fill(rng, family, record, content, level, lines, p_key=0.6):
    """Random keys and blocks of the record at the indent level over content (the record's values before)."""
    indent = " " * (4 * level)
    for x in members_of(family, record):
        kind = x["kind"]
        present = rng.random() < p_key
        if not present and kind != ARRAY:
            continue
        node = child_of(family, record, x) if kind in (STRUCT, ARRAY) else None
        if kind == STRUCT:
            lines.append("%s%s {" % (indent, block_name(x)))
            random_fill(rng, *node, content[x["name"]], level + 1, lines)
            lines.append(indent + "}")
        elif kind == ARRAY:
            # An array's blocks replace it whole, each element read over the element defaults; a record read
            # without them has none.
            capacity = int(x["capacity"])
            elements = []
            for i in range(rng.randint(0, capacity + 1) if present else 0):
                element = defaults(*node)
                lines.append("%s%s {" % (indent, block_name(x)))
                random_fill(rng, *node, element, level + 1, lines)
                lines.append(indent + "}")
                if i < capacity:
                    elements.append(element)
            content[x["name"]] = elements
        else:
            text, value = random_value(rng, x)
            lines.append("%s%s = %s" % (indent, x["name"], text))
            content[x["name"]] = value


def random_description(rng, kind):
    """(input lines, content after loading into a reset prototype)."""
    base_lines, base = p.random_description(rng)
    content = reset(kind)
    base["tags"] = 0
    content["base"] = base
    lines = ["actor", "{", "    class = \"%s\"" % CLASS_NAMES[kind]] + base_lines[2:-1]
    if rng.random() < 0.5:
        text = random_tags(rng, "game3d.Actor.Tags")
        lines.append("    tags = %s" % quoted(text))
        base["tags"] = mask_of("game3d.Actor.Tags", text)
    random_fill(rng, kind, "Prototype", content["own"], 1, lines, p_key=0.7)
    lines.append("}")
    return lines, content


def decoration_shapes():
    """A reset decoration with a box (offset (1, 2, 3), extent (1, 1, 1)) and a default shape."""
    content = reset("decoration")
    box = defaults("decoration", "shape")
    box.update(type="Box", offset={"x": 1.0, "y": 2.0, "z": 3.0}, extent={"x": 1.0, "y": 1.0, "z": 1.0})
    content["own"]["collision"]["shape"] = [box, defaults("decoration", "shape")]
    return content


def character_parts():
    """A reset character with two collision parts (a box on the left hand with its tags, extent and offset, a
    default part on the head) and three action aliases."""
    content = reset("character")
    hand = defaults("character", "part")
    hand.update(name="hand_l", tags=mask_of("Character.CollisionTag", "hand,left,attack"), bone_name="hand_l",
                primitive={"type": "Box", "ext": {"x": 0.1, "y": 0.2, "z": 0.3}, "offset": {"x": 0.0, "y": -0.05,
                                                                                        "z": 0.0}})
    head = defaults("character", "part")
    head.update(name="head", bone_name="head")
    content["own"]["char_collision"]["part"] = [hand, head]
    content["own"]["action_map"]["entry"] = [{"alias": a, "name": n} for a, n in
                                             (("idle", "hero_idle"), ("walk", "hero_walk"), ("run", "hero_run"))]
    return content


RANDOM_COUNT = 100


def schema_lines():
    for kind, tables in KINDS:
        for record, members in tables:
            if not members:
                yield "\t".join([kind, record, NONE])
            for x in members:
                yield "\t".join([kind, record, x["name"], str(x["kind"]), x["type"], d.default_text(x),
                                 x["semantics"], x["comment"], x["options"], x["nested"], str(x["capacity"])])


def main():
    print("@@ tags")
    for type_name, tags in TAGS.items():
        for tag in tags:
            print("%s\t%s" % (type_name, tag))
    print("@@ schema")
    for line in schema_lines():
        print(line)
    for kind, _ in KINDS:
        subclass = reset(kind)
        subclass["base"]["subclass"] = "coin"
        for name, content in (("reset", reset(kind)), ("subclass", subclass)):
            print("@@ text %s-%s" % (kind, name))
            for line in prototype_text(kind, content):
                print(line)
    print("@@ text decoration-shapes")
    for line in prototype_text("decoration", decoration_shapes()):
        print(line)
    print("@@ text character-parts")
    for line in prototype_text("character", character_parts()):
        print(line)
    for seed, (kind, _) in enumerate(KINDS):
        rng = random.Random(1340 + seed)
        for i in range(RANDOM_COUNT):
            lines, content = random_description(rng, kind)
            print("@@ input %s-%d" % (kind, i))
            for line in lines:
                print(line)
            print("@@ record %s-%d" % (kind, i))
            for line in record_lines(kind, content):
                print(line)


if __name__ == "__main__":
    main()
