#!/usr/bin/python3
"""The game's configuration records laid out from their documented schemas and text rules.

Sections, each opened by a line "@@ <name>":
  schema: one line per member, fields separated by tabs: family, record, member, kind, default ("-" for records
          and arrays; a colour as eight hexadecimal digits ARGB), nested record or "-", capacity or "-", comment,
          semantics, enum type.
  text <name>: the exact lines of a record's text block:
          <family>.<table>-defaults for each table (the record at its defaults, written as a file of one block),
          game-changed (the game settings at their defaults with dbg_pos x 2.5 and a test_spawn_cls holding a
          quote and a line feed),
          levelgroup-listing (a group with one level at its defaults, as the level groups' documentation lists it;
          the script checks that the rules give the same lines).
          savedata-one-profile (the save data reset, with one profile in use),
          profile-ann (the profile blocks that the save data's application writer gives for the profile "Ann" the
          save data's documentation lists; the script checks the listing), profile-ann-levels (the same with three
          level results, the first two those the documentation lists), profile-full (three level results, three
          item lists, a Cyrillic name, volumes 0.2 and 1), race-listing (a race record with one tracker, as the
          text writer's documentation lists it; the script checks the rules give it), char-changed (the character
          controller with two trackers, quotes, a line feed and a carriage return in two texts and the writer's
          float cases), cursor-changed (the cursor with max_scale 2, a grab hotspot (3, -4) and an attack image).
  floats controller: (float bits, text) rows of the writer's float cases.
  input <file>: the .tc source of a level-group file of the fixture set, which the test compiles to .tcb.
  log <name>: the start-up log of the level groups, one recorded line each: "raw|<text>", "error|KTW1|<text>" or
          "assert|<expression>"; fixture-set for the inputs above (found in the order 3, 1, 2, 5: an empty
          group 5, a level uid in two groups, a level uid 0, a group name longer than 128 bytes of UTF-8),
          program-data for the program's data/levelgroup-1000.tc; race-dump: the dump of a race record with two
          trackers (spine on X, neck on none), "raw|<text>" lines.

The text rules: a block is its name and "{" on two lines and "}" after its members, four spaces of indent per
level, member lines four spaces deeper than the braces; an empty line before every embedded record and before
an array's blocks; floats "%.6f" without trailing zeros and then without a trailing point; ints "%i"; bools
true or false; strings in double quotes with a quote written \\" and a line feed \\n (carriage returns
dropped); names in double quotes, escaped as strings are so that they read back (the documented writer leaves them
as they are; the texts here hold no quote or line feed); wide strings between [[ and ]] in UTF-8.
"""
import random
import struct
import sys

NONE = "-"
INT, FLOAT, BOOL, COLOR, STRING, LONG_STRING, WSTRING, NAME, ENUM, STRUCT, ARRAY = 0, 1, 2, 3, 4, 7, 8, 10, 11, 13, 14

# The enumerations the records name: type, then (value, item name) in registration order.
ENUMS = {"kt.Comics.CharacterPosition": [(1, "Left"), (2, "Center"), (3, "Right")],
         "Axis": [(0, "X"), (1, "Y"), (2, "Z"), (4, "none")]}


def m(name, kind, default=None, nested=NONE, capacity=NONE, comment="", semantics="", type_name=""):
    return dict(name=name, kind=kind, default=default, nested=nested, capacity=capacity, comment=comment,
                semantics=semantics, type_name=type_name)


def name_of(key):
    """A table's name: its key up to an "@", which tells apart two tables of one name in a family."""
    return key.split("@")[0]


def struct_of(key, semantics=""):
    return m(name_of(key), STRUCT, nested=key, semantics=semantics)


def array_of(name, capacity):
    return m(name, ARRAY, nested=name, capacity=capacity)


def floats(names, value):
    return [m(n, FLOAT, value) for n in names]


def tracker():
    return [m("bone_name", STRING, "spine"), m("axis", ENUM, "X", type_name="Axis"),
            m("max_angle", FLOAT, 45.0, comment="in degrees"), m("time", FLOAT, 0.1), m("blend_time", FLOAT, 0.1)]


def style():
    return [m("font", NAME, ""), m("margin_top", FLOAT, 0.0), m("margin_bottom", FLOAT, 0.0)]


# The cursor's six pointers in the order of its members; each has a table of its own and a "hotspot" table of its own.
CURSOR_POINTERS = ["default_pointer", "attack_pointer", "grab_pointer", "grabbed_pointer", "grabbed_move_pointer",
                   "interaction_pointer"]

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
]), ("levelgroup", [
    ("ktw1_LevelGroup", [m("uid", INT, 0), m("name", WSTRING, ""), array_of("level", 32)]),
    ("level", [m("uid", INT, 0), m("name", WSTRING, ""), m("config", LONG_STRING, ""), struct_of("gameplay"),
               struct_of("ui")]),
    ("gameplay", [m("best_time", FLOAT, 600.0, comment="in seconds")]),
    ("ui", floats(["map_pos_x", "map_pos_y"], 0.0)),
]), ("savedata", [
    ("ktw1_SaveData", [m("cur_profile_i", INT, 0), array_of("profile", 8)]),
    ("profile", [m("is_used", BOOL, False), m("name", WSTRING, ""), m("cur_level_group", INT, 0),
                 m("cur_adventure_level_uid", INT, -1), m("cur_arena_level_uid", INT, -1),
                 m("cur_difficulty", INT, 1), struct_of("gold"), struct_of("star"), array_of("level_group_info", 16),
                 array_of("level_info", 128), struct_of("character"), struct_of("settings")]),
    ("gold", [m("collected", INT, 0), m("available", INT, 0)]),
    ("star", [m("collected", INT, 0), m("available", INT, 0)]),
    ("level_group_info", [m("uid", INT, 0)]),
    ("level_info", [m(n, INT, 0) for n in ("uid", "available_gold", "collected_gold", "available_stars",
                                           "collected_stars", "best_rank")]),
    ("character", [m("subcls", STRING, "CinderBoy"), m("strength_level", INT, 1), m("vitality_level", INT, 1),
                   m("agility_level", INT, 1), array_of("unlocked_item", 32), array_of("purchased_item", 32),
                   array_of("equipped_item", 8)]),
    ("unlocked_item", [m("guid", INT, 0)]),
    ("purchased_item", [m("guid", INT, 0)]),
    ("equipped_item", [m("guid", INT, 0)]),
    ("settings", [m("language", STRING, "RU"), struct_of("display"), struct_of("audio"), struct_of("input")]),
    ("display", [m("width", INT, 1280), m("height", INT, 720), m("mode", INT, 0)]),
    ("audio", [m("sfx_volume", FLOAT, 0.5), m("music_volume", FLOAT, 0.2)]),
    ("input", [m("mouse_sensitivity", FLOAT, 0.5), m("gamepad_dead_zone", FLOAT, 0.3)]),
]), ("itempack", [
    ("kt_ItemPackConfig", [m("name", STRING, "", comment="used just for debug"), m("package", STRING, ""),
                           array_of("target_character", 4), array_of("item", 128)]),
    ("target_character", [m("subclass_name", NAME, "")]),
    ("item", [m("guid", INT, 0, comment="muas be unique across ALL the char.items"), m("item_type", NAME, ""),
              m("decor_subclass", NAME, ""), m("skin_name", STRING, "base"),
              m("display_name", STRING, "", comment="string displayed in shop"),
              m("cost", INT, 0, comment="cost, gold pieces"), m("unlock_cost", INT, 0, comment="unlocking cost, stars")]),
]), ("comics", [
    # The dialog box's text area is "text_area", a balloon's "text_area@balloon"; the balloon's origin is
    # "origin@balloon", that of a balloon's text area "origin@text_area".
    ("kt_ComicsConfig", [m("font", NAME, ""), m("text_color", COLOR, 0xFFFF0000), m("emotion_blend_duration", FLOAT, 0.5),
                         struct_of("text_area"), array_of("character", 8), array_of("balloon", 4)]),
    ("text_area", [m("bg_image", STRING, ""), m("click_icon", STRING, ""), struct_of("frame")]),
    ("frame", [m("corner", STRING, ""), m("htile", STRING, ""), m("vtile", STRING, "")]),
    ("character", [m("uid", NAME, ""), m("text_color", COLOR, 0xFFFFFFFF), array_of("icon", 16)]),
    ("icon", [m("emotion", NAME, ""), m("image", STRING, ""), m("sound", LONG_STRING, "emotion--default")]),
    ("balloon", [m("image", STRING, ""), struct_of("origin@balloon", "vector2f"), struct_of("text_area@balloon")]),
    ("origin@balloon", floats("xy", 0.0)),
    ("text_area@balloon", [struct_of("origin@text_area", "vector2f"), struct_of("size", "vector2f")]),
    ("origin@text_area", floats("xy", 0.0)),
    ("size", floats("xy", 0.0)),
]), ("dialog", [
    ("kt_ComicsDialogConfig", [m("uid", NAME, ""), array_of("line", 16)]),
    ("line", [m("character", NAME, "", comment="defined in Comics-config"),
              m("emotion", NAME, "default", comment="defined in Comics-config"),
              m("position", ENUM, "left", type_name="kt.Comics.CharacterPosition"), m("text", LONG_STRING, "")]),
]), ("race", [
    ("kt_RacePlayerController", [struct_of("targetting"), array_of("tracker", 4)]),
    ("targetting", [m("torque", FLOAT, 80.0), m("look_ahead", FLOAT, 50.0)]),
    ("tracker", tracker()),
]), ("char", [
    ("kt_CharPlayerController", [m("sidestep_allowed", BOOL, False), m("instant_turning", BOOL, False)] + [
        m(n, FLOAT, d) for n, d in (("target_lookat_period", 1.0), ("wall_normal_max_angle", 30.0),
                                    ("wall_slide_max_angle", 30.0), ("walk_velocity_boost", 0.0),
                                    ("walk_damping", 0.01), ("idle_damping", 0.94), ("walk_max_velocity", 5.0),
                                    ("poisoned_slowdown_k", 0.5))] + [
        struct_of(n) for n in ("mouse", "targetting", "guide", "point_and_click", "ranged_attack", "melee_attack",
                               "grab")] + [array_of("tracker", 4)]),
    ("mouse", [m("sensitivity", FLOAT, 1.0), m("horz_move_threshold", FLOAT, 0.1),
               m("vert_move_threshold", FLOAT, 0.1)]),
    ("targetting", [m("use_torque", BOOL, True), m("torque", FLOAT, 100.0), m("velocity", FLOAT, 180.0)]),
    ("guide", [m("threshold", FLOAT, 0.5, comment="in seconds")]),
    ("point_and_click", [m("enabled", BOOL, True), m("height_diff_threshold", FLOAT, 0.5),
                         m("waypoint_threshold", FLOAT, 2.0), m("waypoint_force", FLOAT, 600.0),
                         m("clipmesh_tag", STRING, "Ground")]),
    ("ranged_attack", [m("targetting_torque", FLOAT, 100.0), m("targetting_velocity", FLOAT, 360.0),
                       m("angle_threshold", FLOAT, 18.0, comment="degrees"), m("lockon_timeout", FLOAT, 1.0),
                       m("auto_repeat_enabled", BOOL, False), m("instant_fire", BOOL, False)]),
    ("melee_attack", [m("is_enabled", BOOL, False), m("min_distance", FLOAT, 2.0),
                      m("angle_threshold", FLOAT, 15.0, comment="degrees"), m("targetting_torque", FLOAT, 100.0),
                      m("targetting_velocity", FLOAT, 360.0), m("lockon_timeout", FLOAT, 0.3)] + [
        m(n, LONG_STRING, "melee-attack1") for n in ("action_name", "strong_action_name", "fast_action_name")]),
    ("grab", [m("distance", FLOAT, 0.5), m("vert_offset", FLOAT, 0.4),
              m("offset", FLOAT, 0.6, comment="offset from character to object, to match hands position"),
              m("align_duration", FLOAT, 0.5), struct_of("drag")]),
    ("drag", [m("sfx_velocity_threshold", FLOAT, 0.3), m("sfx_part_name", NAME, "drag")]),
    ("tracker", tracker()),
]), ("cursor", [
    ("kt_Cursor", floats(["min_scale"], 0.3) + floats(["max_scale"], 1.2) + floats(["min_target_distance"], 1.0) +
     floats(["max_target_distance"], 500.0) + [struct_of(n) for n in CURSOR_POINTERS] + [struct_of("waypoint_icon")])]
    + [t for n in CURSOR_POINTERS for t in (
        (n, [m("image", STRING, ""), m("animation_fps", FLOAT, 0.0), struct_of("hotspot@" + n)]),
        ("hotspot@" + n, [m("x", INT, 0), m("y", INT, 0)]))]
    + [("waypoint_icon", [m("image", STRING, ""), m("animation_fps", FLOAT, 0.0), m("fadeout_time", FLOAT, 1.0),
                          m("min_extent", FLOAT, 0.3), m("max_extent", FLOAT, 1.0)])]),
]
SCHEMA = {family: dict(tables) for family, tables in FAMILIES}
assert all(len(SCHEMA[family]) == len(tables) for family, tables in FAMILIES), "table keys are unique in a family"


def enum_item(type_name, item):
    """The registered name of an item, found without regard to case."""
    for _, name in ENUMS[type_name]:
        if name.lower() == item.lower():
            return name
    raise KeyError(item)


def default_text(member):
    d = member["default"]
    if d is None:
        return NONE
    if member["kind"] == BOOL:
        return "1" if d else "0"
    if member["kind"] == COLOR:
        return "%08X" % d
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
        elif x["kind"] == ENUM:
            out[x["name"]] = enum_item(x["type_name"], x["default"])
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
        elif kind == COLOR:
            lines.append("%s    %s:c = #%02X%02X%02X%02X" % (indent, name, value >> 16 & 0xFF, value >> 8 & 0xFF,
                                                           value & 0xFF, value >> 24 & 0xFF))
        elif kind == ENUM:
            lines.append("%s    %s:s = %s" % (indent, name, value))
        elif kind in (STRING, LONG_STRING, NAME):
            lines.append("%s    %s:s = \"%s\"" % (indent, name, escaped(value)))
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
    lines.append(indent + name_of(record))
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


# ---- level groups ----

# A group with one level at its defaults, as the documentation of the level groups' text form lists it.
LEVEL_GROUP_LISTING = """ktw1_LevelGroup
{
    uid:n = 0
    name:w = [[]]

    level
    {
        uid:n = 0
        name:w = [[]]
        config:s = ""

        gameplay
        {
            best_time:n = 600
        }

        ui
        {
            map_pos_x:n = 0
            map_pos_y:n = 0
        }
    }
}""".split("\n")


def level(uid, name, config, best_time=None, pos=None):
    return dict(uid=uid, name=name, config=config, best_time=best_time, pos=pos)


def group(uid, name, levels):
    return dict(uid=uid, name=name, levels=levels)


# The fixture set, in the order the file system lists its files.
FIXTURE_SET = [
    ("levelgroup-a.tc", group(3, "Third", [level(301, "Cave", "level-Cave.tc", 120, (0.1, 0.2)),
                                           level(302, "Cliff", "level-Cliff.tc", 90.9, (0.3, 0.4))])),
    ("levelgroup-b.tc", group(1, "First", [level(101, "Meadow", "level-Meadow.tc"),
                                           level(0, "Zero", "level-Zero.tc", 60)])),
    ("levelgroup-c.tc", group(2, "\u041b\u0435\u0441" * 24, [level(201, "Hill \u20ac", "levels\\Hill.tc", 200, (0.5, 0.5)),
                                                     level(101, "Meadow again", "level-Meadow2.tc")])),
    ("levelgroup-d.tc", group(5, "Empty", [])),
]

# The program's group, data/levelgroup-1000.tc.
PROGRAM_GROUP = group(1000, "Forest", [level(1010, "Forest Path", "level-Forest01.tc", 240, (0.42, 0.7)),
                                       level(1020, "Old Grove", "level-Forest02.tc", 300, (0.72, 0.5)),
                                       level(1030, "Forest Run", "level-Race01.tc", 20, (1.02, 0.42)),
                                       level(1040, "Wizard's Lair", "level-Forest04.tc", 120, (1.32, 0.26))])


def group_source(g):
    """The group as a text configuration file: numbers plain, names wide, configuration files quoted."""
    lines = ["ktw1_LevelGroup {", "    uid = %i" % g["uid"], "    name = [[%s]]" % g["name"]]
    for x in g["levels"]:
        lines += ["    level {", "        uid = %i" % x["uid"], "        name = [[%s]]" % x["name"],
                  "        config = \"%s\"" % x["config"].replace("\\", "\\\\")]
        if x["best_time"] is not None:
            lines.append("        gameplay { best_time = %s }" % repr(x["best_time"]))
        if x["pos"] is not None:
            lines.append("        ui { map_pos_x = %s map_pos_y = %s }" % x["pos"])
        lines.append("    }")
    lines.append("}")
    return lines


def logged_name(name):
    """The name in UTF-8, cut before the first character that no longer fits 128 bytes with the terminator."""
    out = b""
    for c in name:
        b = c.encode("utf-8")
        if len(out) + len(b) + 1 > 128:
            break
        out += b
    return out.decode("utf-8")


def startup_log(groups):
    lines = ["raw|%u level-groups found:" % len(groups)]
    ordered = sorted(groups, key=lambda g: g["uid"])
    for g in ordered:
        lines.append("raw|  {%i} \"%s\"  %u levels" % (g["uid"], logged_name(g["name"]), len(g["levels"])))
        for i, x in enumerate(g["levels"]):
            lines.append("raw|    [%02u]  {%u} \"%s\"" % (i, x["uid"] & 0xFFFFFFFF, logged_name(x["name"])))
    if not groups:
        return lines + ["error|KTW1|no level-groups found, there must be at least one!",
                        "assert|_level_group.count()"]
    valid = True
    for g in ordered:
        if not g["levels"]:
            lines.append("error|KTW1|level-group {%u} has no levels, must have at least one" % (g["uid"] & 0xFFFFFFFF))
            valid = False
    seen = set()
    for g in ordered:
        for x in g["levels"]:
            if x["uid"] == 0 or x["uid"] in seen:
                lines.append("error|KTW1|duplicate level-uid detected (%u), level-uid must be unique" % x["uid"])
                valid = False
            else:
                seen.add(x["uid"])
    if not valid:
        lines.append("assert|lg_valid")
    return lines


# ---- save data ----

# One profile of the save-data file, as the save data's documentation lists it.
ANN_LISTING = """    profile
    {
        is_used:b = true
        name:w = [[Ann]]
        cur_level_group:n = 0
        cur_adventure_level_uid:n = -1
        cur_arena_level_uid:n = -1
        cur_difficulty:n = 1

        gold
        {
            collected:n = 10
            available:n = 25
        }

        star
        {
            collected:n = 2
            available:n = 9
        }

        level_group_info
        {
            uid:n = 3
        }
        level_group_info
        {
            uid:n = 4
        }


        character
        {
            subcls:s = "CinderBoy"
            strength_level:n = 1
            vitality_level:n = 1
            agility_level:n = 2

            unlocked_item
            {
                guid:n = 7
            }


            equipped_item
            {
                guid:n = 7
            }
        }

        settings
        {
            language:s = "RU"

            display
            {
                width:n = 1280
                height:n = 720
                mode:n = 0
            }

            audio
            {
                sfx_volume:n = 0.5
                music_volume:n = 0.2
            }

            input
            {
                mouse_sensitivity:n = 0.5
                gamepad_dead_zone:n = 0.3
            }
        }
    }""".split("\n")

# The level results of a profile at indent level 1 as the documentation lists them, from the empty line before them
# to the head of the character block.
LEVEL_INFO_LISTING = """
        level_info
        {
            uid:n = 12
            available_gold:n = 40
            collected_gold:n = 35
            available_stars:n = 3
            collected_stars:n = 2
            best_rank:n = 1
        }
        level_info
        {
            uid:n = 13
            available_gold:n = 25
            collected_gold:n = 0
            available_stars:n = 3
            collected_stars:n = 0
            best_rank:n = 0
        }

        character
        {""".split("\n")


def saved(record):
    return defaults("savedata", record)


def level_result(uid, available_gold, collected_gold, available_stars, collected_stars, best_rank):
    return dict(uid=uid, available_gold=available_gold, collected_gold=collected_gold,
                available_stars=available_stars, collected_stars=collected_stars, best_rank=best_rank)


def items(guids):
    return [dict(guid=g) for g in guids]


def profile_ann():
    p = saved("profile")
    p.update(is_used=True, name="Ann")
    p["gold"].update(collected=10, available=25)
    p["star"].update(collected=2, available=9)
    p["level_group_info"] = [dict(uid=3), dict(uid=4)]
    p["character"]["agility_level"] = 2
    p["character"]["unlocked_item"] = items([7])
    p["character"]["equipped_item"] = items([7])
    return p


def profile_ann_levels():
    p = profile_ann()
    p["level_info"] = [level_result(12, 40, 35, 3, 2, 1), level_result(13, 25, 0, 3, 0, 0),
                       level_result(14, 10, 10, 1, 1, 2)]
    return p


def profile_full():
    p = saved("profile")
    p.update(is_used=True, name="\u0410\u043d\u043d\u0430 \u041f\u0435\u0442\u0440\u043e\u0432\u043d\u0430",
             cur_level_group=1000, cur_adventure_level_uid=1010, cur_arena_level_uid=-1, cur_difficulty=2)
    p["gold"].update(collected=120, available=300)
    p["star"].update(collected=5, available=12)
    p["level_group_info"] = [dict(uid=1000)]
    p["level_info"] = [level_result(1010, 50, 45, 3, 3, 1), level_result(1020, 60, 12, 3, 1, 3),
                       level_result(1030, 0, 0, 0, 0, 0)]
    p["character"].update(subcls="CinderGirl", strength_level=3, vitality_level=2, agility_level=4)
    p["character"]["unlocked_item"] = items([101, 102, 103])
    p["character"]["purchased_item"] = items([102])
    p["character"]["equipped_item"] = items([102, 103])
    p["settings"]["language"] = "EN"
    p["settings"]["display"].update(width=1920, height=1080, mode=1)
    p["settings"]["audio"].update(sfx_volume=0.2, music_volume=1.0)
    p["settings"]["input"].update(mouse_sensitivity=0.75, gamepad_dead_zone=0.125)
    return p


def profile_blocks(profiles):
    lines = []
    for p in profiles:
        write_block("savedata", "profile", p, 1, lines)
    return lines


def one_profile():
    d = saved("ktw1_SaveData")
    p = saved("profile")
    p["is_used"] = True
    d["profile"] = [p]
    return block("savedata", "ktw1_SaveData", d)


def check_listing():
    g = defaults("levelgroup", "ktw1_LevelGroup")
    g["level"] = [defaults("levelgroup", "level")]
    assert block("levelgroup", "ktw1_LevelGroup", g) == LEVEL_GROUP_LISTING, "the rules give the listing"
    assert profile_blocks([profile_ann()]) == ANN_LISTING, "the rules give the profile's listing"
    two = profile_ann()
    two["level_info"] = profile_ann_levels()["level_info"][:2]
    assert "\n".join(LEVEL_INFO_LISTING) in "\n".join(profile_blocks([two])), "the rules give the results' listing"

# ---- the records' own interfaces: level results, UI parameters and profiles; item packs ----

# A level result as the documentation of the record interfaces lists its file.
LEVEL_INFO_EXAMPLE = """level_info
{
    uid:n = 7
    available_gold:n = 120
    collected_gold:n = 95
    available_stars:n = 3
    collected_stars:n = 2
    best_rank:n = 1
}""".split("\n")

# The UI parameters at their defaults, as the same documentation lists their file.
PARAM_LISTING = """ktw1_Param
{

    ui
    {
        button_height:n = 0.1

        style_default
        {
            font:s = ""
            margin_top:n = 0
            margin_bottom:n = 0
        }

        style_comics
        {
            font:s = ""
            margin_top:n = 0
            margin_bottom:n = 0
        }

        style_info
        {
            font:s = ""
            margin_top:n = 0
            margin_bottom:n = 0
        }
    }
}""".split("\n")

# A pack with one target character and one item at its defaults, as the item packs' documentation lists it.
ITEMPACK_EXAMPLE = """kt_ItemPackConfig
{
    name:s = ""
    package:s = ""

    target_character
    {
        subclass_name:s = "CinderBoy"
    }

    item
    {
        guid:n = 0
        item_type:s = ""
        decor_subclass:s = ""
        skin_name:s = "base"
        display_name:s = ""
        cost:n = 0
        unlock_cost:n = 0
    }
}""".split("\n")

# The float texts of the UI parameters' margins: (value, text) by the documented rule.
MARGIN_FLOATS = [0.5, 1.0, 100.0, 0.0, -0.0, -0.25, 0.2, 1234567.5]


def shop_item(guid, item_type, decor_subclass, skin_name, display_name, cost, unlock_cost):
    return dict(guid=guid, item_type=item_type, decor_subclass=decor_subclass, skin_name=skin_name,
                display_name=display_name, cost=cost, unlock_cost=unlock_cost)


# The program's pack, data/config/items/cinderboy-basic.tc: the hero's hat and scarf unlock at 0 stars, the shirt at
# 3, the second hat at 10.
DEMO_PACK = dict(name="cinderboy-basic", package="", target_character=[dict(subclass_name="CinderBoy")], item=[
    shop_item(101, "hat", "CinderBoyCap", "base", "Ember Cap", 40, 0),
    shop_item(102, "scarf", "CinderBoyScarf", "base", "Red Scarf", 60, 0),
    shop_item(103, "shirt", "CinderBoy-Shirt01", "base", "Forest Shirt", 120, 3),
    shop_item(104, "hat", "CinderBoyStrawHat", "straw", "Straw Hat", 250, 10)])


def itempack_example():
    pack = defaults("itempack", "kt_ItemPackConfig")
    pack["target_character"] = [dict(subclass_name="CinderBoy")]
    pack["item"] = [defaults("itempack", "item")]
    return block("itempack", "kt_ItemPackConfig", pack)


def check_record_listings():
    result = level_result(7, 120, 95, 3, 2, 1)
    assert block("savedata", "level_info", result) == LEVEL_INFO_EXAMPLE, "the rules give the level result's file"
    assert block("param", "ktw1_Param", defaults("param", "ktw1_Param")) == PARAM_LISTING, "and the parameters'"
    assert itempack_example() == ITEMPACK_EXAMPLE, "and the item pack's"
    # A profile without level results: one empty line for each empty list and one before the character.
    profile = "\n".join(block("savedata", "profile", defaults("savedata", "profile")))
    assert "        available:n = 0\n    }\n\n\n\n    character\n" in profile, "three empty lines after star"
    assert [float_text(v) for v in MARGIN_FLOATS] == ["0.5", "1", "100", "0", "-0", "-0.25", "0.2", "1234567.50000"]


# ---- comics ----

# The comics configuration at its defaults with one element in each array, as the comics' documentation lists it.
COMICS_LISTING = """kt_ComicsConfig
{
    font:s = ""
    text_color:c = #FF0000FF
    emotion_blend_duration:n = 0.5

    text_area
    {
        bg_image:s = ""
        click_icon:s = ""

        frame
        {
            corner:s = ""
            htile:s = ""
            vtile:s = ""
        }
    }

    character
    {
        uid:s = ""
        text_color:c = #FFFFFFFF

        icon
        {
            emotion:s = ""
            image:s = ""
            sound:s = "emotion--default"
        }
    }

    balloon
    {
        image:s = ""

        origin
        {
            x:n = 0
            y:n = 0
        }

        text_area
        {

            origin
            {
                x:n = 0
                y:n = 0
            }

            size
            {
                x:n = 0
                y:n = 0
            }
        }
    }
}""".split("\n")


def comics_listing():
    config = defaults("comics", "kt_ComicsConfig")
    character = defaults("comics", "character")
    character["icon"] = [defaults("comics", "icon")]
    config["character"] = [character]
    config["balloon"] = [defaults("comics", "balloon")]
    return block("comics", "kt_ComicsConfig", config)


def comics_no_icons():
    config = defaults("comics", "kt_ComicsConfig")
    character = defaults("comics", "character")
    character["uid"] = "mute"
    config["character"] = [character]
    return block("comics", "kt_ComicsConfig", config)


def speaker(uid, text_color):
    icons = [dict(emotion=e, image="comics.%s-%s" % (uid, e), sound="emotion--%s-1, emotion--%s-2" % (uid, uid))
             for e in ("default", "happy", "angry")]
    return dict(uid=uid, text_color=text_color, icon=icons)


def point(x, y):
    return dict(x=x, y=y)


# The program's comics configuration, data/config/comics.tc: remarks in black, the dialog box's images, the two
# speakers and the one balloon shape (a 256 x 128 image whose tail tip is its anchor).
DEMO_COMICS = dict(
    font="font'hud", text_color=0xFF000000, emotion_blend_duration=0.4,
    text_area=dict(bg_image="comics.box-bg", click_icon="comics.click",
                   frame=dict(corner="comics.frame-corner", htile="comics.frame-h", vtile="comics.frame-v")),
    character=[speaker("cinder", 0xFFFFFFFF), speaker("panda", 0xFFFFF4B0)],
    balloon=[dict(image="comics.balloon", origin=point(40, 124),
                  text_area=dict(origin=point(20, 14), size=point(216, 84)))])


def line(character, emotion, position, text):
    return dict(character=character, emotion=emotion, position=position, text=text)


# The program's dialogs, data/config/dialog-forest.tc.
DEMO_DIALOGS = [
    dict(uid="forest-intro", line=[line("cinder", "default", "Left", "$dlg-forest-intro-1"),
                                   line("panda", "happy", "Right", "$dlg-forest-intro-2"),
                                   line("cinder", "angry", "Center", "$dlg-forest-intro-3"),
                                   line("panda", "default", "Right", "$dlg-forest-intro-4")]),
    dict(uid="forest-end", line=[line("panda", "happy", "Right", "$dlg-forest-end-1"),
                                 line("cinder", "happy", "Left", "$dlg-forest-end-2")]),
    dict(uid="forest-gate", line=[line("panda", "default", "Right", "$dlg-forest-gate-1"),
                                  line("cinder", "default", "Left", "$dlg-forest-gate-2")]),
]


def check_comics_listings():
    assert comics_listing() == COMICS_LISTING, "the rules give the comics configuration's listing"
    assert "        text_color:c = #FFFFFFFF\n\n    }" in "\n".join(comics_no_icons()), "an empty icon list's line"


# ---- player controllers ----

# Capacities of the texts: a string, a long string, a name.
TEXT_CAPACITY = {STRING: 59, LONG_STRING: 251, NAME: 27}
TEXT_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-. "
AXIS_SPELLINGS = ["X", "Y", "Z", "none", "x", "y", "z", "NONE", "None"]


def random_value(rng, member):
    """A value for a member as the source text writes it, and the content the record then holds."""
    kind = member["kind"]
    if kind == BOOL:
        value = rng.random() < 0.5
        return ("true" if value else "false"), value
    if kind == FLOAT:
        form = rng.randrange(3)
        if form == 0:
            text = str(rng.randint(-1000, 1000))
        elif form == 1:
            text = "%.3f" % rng.uniform(-100000.0, 100000.0)
        else:
            text = "%.4f" % rng.uniform(0.0, 1.0)
        return text, f32(float(text))
    if kind == ENUM:
        text = rng.choice(AXIS_SPELLINGS)
        return '"%s"' % text, enum_item(member["type_name"], text)
    text = "".join(rng.choice(TEXT_CHARACTERS) for _ in range(rng.randrange(TEXT_CAPACITY[kind] + 12)))
    return '"%s"' % text, text[:TEXT_CAPACITY[kind]]


def random_block(rng, family, record, content, level, lines):
    """The members of a block in random order, each present at random, into the source and the content."""
    indent = "    " * (level + 1)
    members = list(SCHEMA[family][record])
    rng.shuffle(members)
    for x in members:
        if rng.random() < 0.3:
            continue
        if x["kind"] == STRUCT:
            lines.append(indent + x["name"] + " {")
            random_block(rng, family, x["nested"], content[x["name"]], level + 1, lines)
            lines.append(indent + "}")
        elif x["kind"] == ARRAY:
            for _ in range(rng.choice([0, 1, 2, 3, 4, 4, 5, 6])):
                element = defaults(family, x["nested"])
                lines.append(indent + x["name"] + " {")
                random_block(rng, family, x["nested"], element, level + 1, lines)
                lines.append(indent + "}")
                content[x["name"]].append(element)
            del content[x["name"]][x["capacity"]:]
        else:
            text, value = random_value(rng, x)
            lines.append("%s%s = %s" % (indent, x["name"], text))
            content[x["name"]] = value


def random_controllers(count, seed=154):
    """count records, race and character controllers at random, as one source file and as the texts their loads
    over a reset record write, one block after another."""
    rng = random.Random(seed)
    source, texts = [], []
    for _ in range(count):
        family, record = rng.choice([("race", "kt_RacePlayerController"), ("char", "kt_CharPlayerController")])
        content = defaults(family, record)
        source.append(record + " {")
        random_block(rng, family, record, content, 0, source)
        source.append("}")
        texts += block(family, record, content)
    return source, texts


# A race record with one tracker at the defaults, as the text writer's documentation lists its file.
RACE_LISTING = """kt_RacePlayerController
{

    targetting
    {
        torque:n = 80
        look_ahead:n = 50
    }

    tracker
    {
        bone_name:s = "spine"
        axis:s = X
        max_angle:n = 45
        time:n = 0.1
        blend_time:n = 0.1
    }
}""".split("\n")

# The float texts of the controllers' writer: (value, text) by the documented rule.
CONTROLLER_FLOATS = [45.0, 0.25, 1e-7, -2.5, 1234567.5]
# A text with quotes, a line feed and a carriage return.
ODD_TEXT = 'say "hi"\nnow\rthen'


def race_one_tracker():
    r = defaults("race", "kt_RacePlayerController")
    r["tracker"].append(defaults("race", "tracker"))
    return r


def char_changed():
    """The character record at its defaults with two trackers (head and spine), the odd text as its clipmesh tag
    and its melee action, and a few floats of the writer's cases."""
    c = defaults("char", "kt_CharPlayerController")
    c["walk_max_velocity"] = 1234567.5
    c["mouse"]["sensitivity"] = 1e-7
    c["guide"]["threshold"] = -2.5
    c["point_and_click"]["clipmesh_tag"] = ODD_TEXT
    c["melee_attack"]["action_name"] = ODD_TEXT
    c["grab"]["drag"]["sfx_part_name"] = "scrape"
    for bone in ("head", "spine"):
        t = defaults("char", "tracker")
        t["bone_name"] = bone
        c["tracker"].append(t)
    return c


def cursor_changed():
    """The cursor at its defaults with max_scale 2, the grab pointer's hotspot (3, -4), an attack image at 12 fps."""
    c = defaults("cursor", "kt_Cursor")
    c["max_scale"] = 2.0
    c["grab_pointer"]["hotspot"]["x"] = 3
    c["grab_pointer"]["hotspot"]["y"] = -4
    c["attack_pointer"]["image"] = "ui.cursor-attack"
    c["attack_pointer"]["animation_fps"] = 12.0
    return c


def dump_record(family, record, content, level, lines):
    """The log lines of a record's dump: two spaces per level, headers for embedded records and arrays."""
    indent = "  " * level
    for x in SCHEMA[family][record]:
        name, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == FLOAT:
            lines.append("%s%s = %.6f" % (indent, name, f32(value)))
        elif kind == BOOL:
            lines.append("%s%s = %s" % (indent, name, "true" if value else "false"))
        elif kind in (STRING, LONG_STRING):
            lines.append('%s%s = "%s"' % (indent, name, value))
        elif kind == ENUM:
            number = [v for v, item in ENUMS[x["type_name"]] if item == value][0]
            lines.append("%s%s = %s (%u, %08X)" % (indent, name, value, number, number))
        elif kind == STRUCT:
            lines.append("%s%s :" % (indent, name))
            dump_record(family, x["nested"], value, level + 1, lines)
        elif kind == ARRAY:
            lines.append("%s%s (%u) :" % (indent, name, len(value)))
            for i, element in enumerate(value):
                lines.append("%s  %s[%u] :" % (indent, name, i))
                dump_record(family, x["nested"], element, level + 2, lines)
        else:
            raise ValueError(kind)


def race_two_trackers():
    r = defaults("race", "kt_RacePlayerController")
    for bone, axis in (("spine", "X"), ("neck", "none")):
        t = defaults("race", "tracker")
        t["bone_name"], t["axis"] = bone, axis
        r["tracker"].append(t)
    return r


def sections():
    check_listing()
    check_record_listings()
    check_comics_listings()
    yield "schema", ["\t".join([family, name_of(record), x["name"], str(x["kind"]), default_text(x),
                                name_of(x["nested"]), str(x["capacity"]), x["comment"], x["semantics"],
                                x["type_name"]])
                     for family, tables in FAMILIES for record, members in tables for x in members]
    for family, tables in FAMILIES:
        for record, _ in tables:
            yield "text %s.%s-defaults" % (family, record.replace("@", "-of-")), block(family, record,
                                                                                       defaults(family, record))
    yield "text game-changed", game_changed()
    assert block("race", "kt_RacePlayerController", race_one_tracker()) == RACE_LISTING, "the listing's rules"
    yield "text race-listing", RACE_LISTING
    yield "text char-changed", block("char", "kt_CharPlayerController", char_changed())
    yield "text cursor-changed", block("cursor", "kt_Cursor", cursor_changed())
    dump = []
    dump_record("race", "kt_RacePlayerController", race_two_trackers(), 0, dump)
    yield "log race-dump", ["raw|" + line for line in dump]
    yield "floats controller", ["%08X\t%s" % (struct.unpack("<I", struct.pack("<f", v))[0], float_text(v))
                                for v in CONTROLLER_FLOATS]
    yield "text levelgroup-listing", LEVEL_GROUP_LISTING
    yield "text savedata-one-profile", one_profile()
    yield "text profile-ann", profile_blocks([profile_ann()])
    yield "text profile-ann-levels", profile_blocks([profile_ann_levels()])
    yield "text profile-full", profile_blocks([profile_full()])
    yield "text level_info-example", LEVEL_INFO_EXAMPLE
    yield "text itempack-example", ITEMPACK_EXAMPLE
    yield "text itempack-demo", block("itempack", "kt_ItemPackConfig", DEMO_PACK)
    yield "text comics-listing", COMICS_LISTING
    yield "text comics-no-icons", comics_no_icons()
    yield "text comics-demo", block("comics", "kt_ComicsConfig", DEMO_COMICS)
    for dialog in DEMO_DIALOGS:
        yield "text dialog-" + dialog["uid"], block("dialog", "kt_ComicsDialogConfig", dialog)
    source, texts = random_controllers(200)
    yield "input random-controllers", source
    yield "text random-controllers", texts
    yield "floats margin", ["%08X\t%s" % (struct.unpack("<I", struct.pack("<f", v))[0], float_text(v))
                            for v in MARGIN_FLOATS]
    for name, group in FIXTURE_SET:
        yield "input " + name, group_source(group)
    yield "log fixture-set", startup_log([group for _, group in FIXTURE_SET])
    yield "log program-data", startup_log([PROGRAM_GROUP])


def main():
    out = []
    for name, lines in sections():
        out.append("@@ %s\n" % name)
        out += [line + "\n" for line in lines]
    sys.stdout.buffer.write("".join(out).encode("utf-8"))


if __name__ == "__main__":
    main()
