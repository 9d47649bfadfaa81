#!/usr/bin/python3
"""The character action record's tables, texts and random action files, laid out from their documented rules.

The record "game3d.Character.Action" (table "cfg_CharacterAction") holds type, name, four flags, the records motion
(with blend_in, its damping_rise, blend_out and up to 16 "node" elements), physics (with impulsive_torque and its
torque) and interrupt (with its window "time_range"), and the arrays time_range, time_point and collision_phase
(8 each; a phase with target_event, source_event and up to 8 "prop" elements). Texts follow the rules of
derived_prototype_ref.py and descriptor_ref.py: four blanks per level, an empty line before every embedded record
and array, floats "%.6f" stripped of trailing zeros and point, names and strings quoted and escaped, enums bare.

Sections, each opened by a line "@@ <name>" (the "text", "input" and "record" sections in the forms of
derived_prototype_ref.py, so that its readers serve them):
  tables: one line per member of the seventeen tables in registration order, fields separated by tabs: table id,
          table name, registry name, member, kind number, type name, default ("%g" for floats), semantics, comment,
          options, nested table name, capacity ("-" for none).
  text reset: the exact lines save_text_file writes for a reset action.
  record reset: a reset action, one line per member.
  input action-<i>: a random action file (fixed seed): random keys and blocks, some missing, arrays up to one
          element past their capacities, names and strings past their lengths, tag lists with unknown tags.
  record action-<i>: what a reset action loaded from that input holds (names: the kept text, the lookup2 hash of
          the text read and of the kept text; tag sets: the mask on the registered bits; arrays: their counts).
  text action-<i>: the exact lines save_text_file writes for it.
  tag-text: the tag list written for the tags "right", "attack", "hand" and "left" (in the order of the tag table's
          slots, from the tags' lookup2 hashes), its mask in hexadecimal on the next line.
  print two-phases: the log lines of a reset action holding two collision phases of one property each, printed at
          level 0 (two blanks per level; names with their hash, enums with their value, tag sets with their mask).
  hashes: "<name>\t<lookup2 hash, 8 hexadecimal digits>" for the names the tests store actions under.
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import derived_prototype_ref as dp  # noqa: E402

d = dp.d
own = dp.own
INT, FLOAT, BOOL, STRING, NAME, ENUM, TAG_SET, STRUCT, ARRAY = (d.INT, d.FLOAT, d.BOOL, d.STRING, d.NAME, d.ENUM,
                                                                d.TAG_SET, d.STRUCT, d.ARRAY)
NONE = d.NONE

ACTION_TYPE = "game3d.Character.ActionType"
MOTION_TYPE = "game3d.Character.Action.MotionType"
MOTION_NODE = "game3d.Character.Action.MotionNode"
EVENT_TYPE = "game3d.Character.Action.EventType"
TAGS = "Character.CollisionTag"

# The items the character module registers, by value order.
d.ENUM_ITEMS[ACTION_TYPE] = ["Primary", "Secondary", "Additive"]
d.ENUM_ITEMS[MOTION_TYPE] = ["None", "Animation", "Physics"]
d.ENUM_ITEMS[MOTION_NODE] = ["Animation", "AnimationByVelocity", "AnimationByParam1", "DirectionalBlendXZ",
                             "VelocityBlendXZ", "Param1Blend", "ParamXBlend"]
d.ENUM_ITEMS[EVENT_TYPE] = ["None", "GameEvent", "BehaviourEvent", "SpawnEffect", "SpawnTargetedEffect", "SetTag",
                            "ClearTag", "ActivateRepresentationPart", "DeactivateRepresentationPart",
                            "HideRepresentationPart", "DeactivateRepresentationPartDelayed"]


def event():
    return [own("type", ENUM, "None", EVENT_TYPE), own("name", NAME, "", semantics="DynList")]


# (table id, table name, registry name, members) in registration order; ids tell apart the two "time_range" tables.
TABLES = [
    ("cfg_CharacterAction", "cfg_CharacterAction", "game3d.Character.Action", [
        own("type", ENUM, "Primary", ACTION_TYPE), own("name", NAME, ""), own("is_continuous", BOOL, False),
        own("hold_last_pose", BOOL, False), own("is_attack", BOOL, False), own("is_locomotion", BOOL, False),
        own("motion", STRUCT, nested="motion"), own("physics", STRUCT, nested="physics"),
        own("interrupt", STRUCT, nested="interrupt"), own("time_range", ARRAY, nested="time_range", capacity=8),
        own("time_point", ARRAY, nested="time_point", capacity=8),
        own("collision_phase", ARRAY, nested="collision_phase", capacity=8)]),
    ("motion", "motion", "motion", [
        own("type", ENUM, "None", MOTION_TYPE), own("ani_root_motion_x", BOOL, True),
        own("ani_root_motion_y", BOOL, False), own("ani_root_motion_z", BOOL, True),
        own("blend_in", STRUCT, nested="blend_in"), own("blend_out", STRUCT, nested="blend_out"),
        own("node", ARRAY, nested="node", capacity=16)]),
    ("blend_in", "blend_in", "blend_in", [
        own("is_enabled", BOOL, False), own("time", FLOAT, 0.25), own("damping_rise", STRUCT, nested="damping_rise")]),
    ("damping_rise", "damping_rise", "damping_rise", [
        own("is_enabled", BOOL, False), own("duration", FLOAT, 0.25, comment="in seconds"),
        own("initial_k", FLOAT, 0.0, comment="K is fraction of default damping in range 0-1")]),
    ("blend_out", "blend_out", "blend_out", [
        own("lin_damping", FLOAT, -1.0, comment="set negative value to use default character's damping"),
        own("lin_damping_k", FLOAT, 1.0), own("velocity_threshold", FLOAT, 0.05)]),
    ("node", "node", "node", [
        own("type", ENUM, "Animation", MOTION_NODE), own("index", INT, 0), own("parent_i", INT, -1),
        own("sync_i", INT, -1), own("rc_name", STRING, "", semantics="Resource", options="rc_class=Animation2;")]),
    ("physics", "physics", "physics", [own(f, FLOAT, 0.0) for f in (
        "forward_force", "backward_force", "left_force", "right_force", "up_force", "down_force", "impulse")] + [
        own("impulsive_torques_enabled", BOOL, True), own("impulsive_torque", STRUCT, nested="impulsive_torque")]),
    ("impulsive_torque", "impulsive_torque", "impulsive_torque", [
        own("time", FLOAT, 0.0), own("torque", STRUCT, nested="torque")]),
    ("torque", "torque", "torque", [own(axis, FLOAT, 0.0) for axis in "xyz"]),
    ("interrupt", "interrupt", "interrupt", [
        own("is_enabled", BOOL, True), own("any_time", BOOL, True),
        own("time_range", STRUCT, nested="time_range", table="window")]),
    ("window", "time_range", "time_range", [own("begin", FLOAT, 0.0), own("end", FLOAT, 1.0)]),
    ("time_range", "time_range", "time_range", [
        own("usage", NAME, "", comment="An ID used to match time-range with collision-phase"),
        own("begin", FLOAT, 0.0), own("end", FLOAT, 1.0)]),
    ("time_point", "time_point", "time_point", [
        own("event_type", ENUM, "None", EVENT_TYPE), own("event_name", NAME, "", semantics="DynList"),
        own("event_param", FLOAT, 0.0), own("time", FLOAT, 0.0)]),
    ("collision_phase", "collision_phase", "collision_phase", [
        own("usage", NAME, "", comment="An ID used to get matching time-range"),
        own("is_single_contact", BOOL, True, comment="if TRUE, only one event will be fired (on very first collision)"),
        own("source_part_tags", TAG_SET, "", TAGS), own("target_part_tags", TAG_SET, "", TAGS),
        own("target_event", STRUCT, nested="target_event"), own("source_event", STRUCT, nested="source_event"),
        own("prop", ARRAY, nested="prop", capacity=8)]),
    ("target_event", "target_event", "target_event", event()),
    ("source_event", "source_event", "source_event", event()),
    ("prop", "prop", "prop", [own("name", NAME, "", semantics="DynList"), own("value", FLOAT, 0.0)]),
]
TABLE_NAMES = {t[0]: t[1] for t in TABLES}

# The family joins derived_prototype_ref's readers and writers.
dp.KIND_TABLES["action"] = [(t[0], t[3]) for t in TABLES]
ROOT = ("action", "cfg_CharacterAction")


def default_text(x):
    if x["kind"] == FLOAT:
        return "%g" % x["default"]
    return d.default_text(x)


def table_lines():
    for table_id, name, registry, members in TABLES:
        for x in members:
            nested = TABLE_NAMES[x["table"]] if x["kind"] in (STRUCT, ARRAY) else NONE
            yield "\t".join([table_id, name, registry, x["name"], str(x["kind"]), x["type"], default_text(x),
                             x["semantics"], x["comment"], x["options"], nested, str(x["capacity"])])


def reset():
    return dp.defaults(*ROOT)


def text(content):
    lines = []
    dp.write_block("cfg_CharacterAction", ROOT, content, 0, lines)
    return lines


def record(content):
    out = []
    dp.flatten(*ROOT, content, "", out)
    return out


def random_action(rng):
    """(input lines, content after loading into a reset action)."""
    content = reset()
    lines = ["cfg_CharacterAction", "{"]
    dp.random_fill(rng, *ROOT, content, 1, lines, p_key=0.7)
    lines.append("}")
    return lines, content


# The values of the items, where they do not count from 0.
FIRST_VALUE = {ACTION_TYPE: 1, MOTION_NODE: 1}


def print_lines(record, content, level, out):
    """The log lines of AttributeTable::print: embedded records one level deeper, arrays with their count and each
    element's index."""
    indent = "  " * level
    for x in dp.members_of("action", record):
        name, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == INT:
            out.append("%s%s = %i" % (indent, name, value))
        elif kind == FLOAT:
            out.append("%s%s = %f" % (indent, name, d.f32(value)))
        elif kind == BOOL:
            out.append("%s%s = %s" % (indent, name, "true" if value else "false"))
        elif kind == STRING:
            out.append("%s%s = \"%s\"" % (indent, name, value[:59]))
        elif kind == NAME:
            out.append("%s%s = \"%s\" [%08X]" % (indent, name, value[:27], dp.lookup2(value.encode("latin-1"))))
        elif kind == ENUM:
            item = d.item_name(x["type"], value)
            number = d.ENUM_ITEMS[x["type"]].index(item) + FIRST_VALUE.get(x["type"], 0)
            out.append("%s%s = %s (%u, %08X)" % (indent, name, item, number, number))
        elif kind == TAG_SET:
            out.append("%s%s = %s (%08X)" % (indent, name, dp.tag_text(x["type"], value), value))
        elif kind == STRUCT:
            out.append("%s%s :" % (indent, name))
            print_lines(x["table"], value, level + 1, out)
        elif kind == ARRAY:
            out.append("%s%s (%u) :" % (indent, name, len(value)))
            for i, element in enumerate(value):
                out.append("%s%s[%u] :" % ("  " * (level + 1), x["nested"], i))
                print_lines(x["table"], element, level + 2, out)
        else:
            raise ValueError(kind)


def two_phases():
    content = reset()
    first = dp.defaults("action", "collision_phase")
    first.update(usage="strike", source_part_tags=dp.mask_of(TAGS, "hand"))
    first["target_event"].update(type="GameEvent", name="hit")
    first["prop"] = [{"name": "damage", "value": 10.0}]
    second = dp.defaults("action", "collision_phase")
    second.update(usage="block", is_single_contact=False, target_part_tags=dp.mask_of(TAGS, "head,left"))
    second["prop"] = [{"name": "push", "value": 0.5}]
    content["collision_phase"] = [first, second]
    out = []
    print_lines("cfg_CharacterAction", content, 0, out)
    return out


RANDOM_COUNT = 60


def section(name, lines):
    print("@@ " + name)
    for line in lines:
        print(line)


def main():
    section("tables", table_lines())
    section("text reset", text(reset()))
    section("record reset", record(reset()))
    mask = dp.mask_of(TAGS, "right,attack,hand,left")
    section("tag-text", [dp.tag_text(TAGS, mask), "%08x" % mask])
    section("print two-phases", two_phases())
    section("hashes", ["%s\t%08X" % (n, dp.lookup2(n.encode("latin-1")))
                       for n in ("kick", "t_cfg_reload", "t_cfg_renamed")])
    rng = random.Random(2601)
    for i in range(RANDOM_COUNT):
        lines, content = random_action(rng)
        section("input action-%d" % i, lines)
        section("record action-%d" % i, record(content))
        section("text action-%d" % i, text(content))


if __name__ == "__main__":
    main()
