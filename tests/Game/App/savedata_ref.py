#!/usr/bin/python3
"""Save-data files written by the save file's line rules, independently of the program.

Usage: savedata_ref.py OUT_DIR

Writes into OUT_DIR, each a whole "savedata.bin" text:
  first-start.bin        what the first start without a save writes (one profile named after the login user, "EN")
  program-first-start.bin  the same after the program's start-up: the profile selected, its first level and
                         the program's free items unlocked
  two.bin                two profiles with level and item records, a Cyrillic name, volumes 0.2 and 1
  big.bin                eight profiles full of level records, over 16 KiB
  nine.bin               nine profiles; nine-loaded.bin: the first eight, as the program writes them back
  sparse.bin             members left out and members the schema does not know; sparse-loaded.bin: the defaults
  bad-index.bin          cur_profile_i 5 with two profiles; bad-index-loaded.bin: profile 0 selected
  empty-lists.bin        a profile whose level_info block list is empty and whose character lists are empty
"""
import copy
import os
import pwd
import struct
import sys

GOLD = [("collected", "n", 0), ("available", "n", 0)]
LEVEL_GROUP_INFO = [("uid", "n", 0)]
LEVEL_INFO = [(name, "n", 0) for name in
              ("uid", "available_gold", "collected_gold", "available_stars", "collected_stars", "best_rank")]
ITEM = [("guid", "n", 0)]
CHARACTER = [("subcls", "s", "CinderBoy"), ("strength_level", "n", 1), ("vitality_level", "n", 1),
             ("agility_level", "n", 1), ("unlocked_item", "array", ITEM), ("purchased_item", "array", ITEM),
             ("equipped_item", "array", ITEM)]
SETTINGS = [("language", "s", "RU"),
            ("display", "record", [("width", "n", 1280), ("height", "n", 720), ("mode", "n", 0)]),
            ("audio", "record", [("sfx_volume", "f", 0.5), ("music_volume", "f", 0.2)]),
            ("input", "record", [("mouse_sensitivity", "f", 0.5), ("gamepad_dead_zone", "f", 0.3)])]
PROFILE = [("is_used", "b", False), ("name", "w", ""), ("cur_level_group", "n", 0),
           ("cur_adventure_level_uid", "n", -1), ("cur_arena_level_uid", "n", -1), ("cur_difficulty", "n", 1),
           ("gold", "record", GOLD), ("star", "record", GOLD), ("level_group_info", "array", LEVEL_GROUP_INFO),
           ("level_info", "array", LEVEL_INFO), ("character", "record", CHARACTER), ("settings", "record", SETTINGS)]


def defaults(schema):
    out = {}
    for name, kind, value in schema:
        if kind == "record":
            out[name] = defaults(value)
        elif kind == "array":
            out[name] = []
        else:
            out[name] = value
    return out


def element_schema(schema, name):
    for n, kind, value in schema:
        if n == name:
            return value
    raise KeyError(name)


def float_text(value):
    value = struct.unpack("<f", struct.pack("<f", value))[0]
    text = ("%.6f" % value)[:14]
    text = text.rstrip("0")
    return text[:-1] if text.endswith(".") else text


def escaped(text):
    return text.replace("\r", "").replace('"', '\\"').replace("\n", "\\n")


def member_lines(schema, content, depth, out):
    indent = " " * (4 * depth)
    for name, kind, value in schema:
        v = content[name]
        if kind == "n":
            out.append("%s    %s:n = %i\n" % (indent, name, v))
        elif kind == "f":
            out.append("%s    %s:n = %s\n" % (indent, name, float_text(v)))
        elif kind == "b":
            out.append("%s    %s:b = %s\n" % (indent, name, "true" if v else "false"))
        elif kind == "s":
            out.append('%s    %s:s = "%s"\n' % (indent, name, escaped(v)))
        elif kind == "w":
            out.append("%s    %s:w = [[%s]]\n" % (indent, name, v))
        elif kind == "record":
            out.append("\n")
            block(name, value, v, depth + 1, out)
        elif kind == "array":
            out.append("\n")
            for element in v:
                block(name, value, element, depth + 1, out)


def block(name, schema, content, depth, out):
    indent = " " * (4 * depth)
    out.append("%s%s\n%s{\n" % (indent, name, indent))
    member_lines(schema, content, depth, out)
    out.append("%s}\n" % indent)


def save_text(cur_profile_i, profiles):
    out = ["ktw1_SaveData\r\n{\r\n", "    cur_profile_i:n = %i\n" % cur_profile_i, "\n"]
    for p in profiles:
        block("profile", PROFILE, p, 1, out)
    out.append("}\r\n")
    return "".join(out).encode("utf-8")


def profile(**changes):
    p = defaults(PROFILE)
    for key, value in changes.items():
        p[key] = value
    return p


def level(uid, gold_available, gold, stars_available, stars, rank):
    return {"uid": uid, "available_gold": gold_available, "collected_gold": gold, "available_stars": stars_available,
            "collected_stars": stars, "best_rank": rank}


def first_start():
    user = pwd.getpwuid(os.geteuid()).pw_name
    p = profile(name=user[:124])
    p["settings"]["language"] = "EN"
    return save_text(0, [p])


def program_first_start():
    """What the program's first start writes: the first profile selected in the adventure group 1000 of the
    program's level groups (its first level 1010 unlocked) and the items of unlock cost 0 of the program's pack
    config/items/cinderboy-basic.tc (101, 102) unlocked within its 0 stars."""
    return save_text(0, [program_first_profile()])


def program_first_profile():
    """The profile of program_first_start."""
    user = pwd.getpwuid(os.geteuid()).pw_name
    p = profile(name=user[:124], cur_level_group=1000, cur_adventure_level_uid=1010)
    p["settings"]["language"] = "EN"
    p["level_group_info"] = [{"uid": 1000}]
    p["level_info"] = [level(1010, 0, 0, 0, 0, 0)]
    p["character"]["unlocked_item"] = [{"guid": 101}, {"guid": 102}]
    return p


def two_profiles():
    a = profile(is_used=True, name="Аня Ветрова", cur_level_group=1000, cur_adventure_level_uid=1001,
                cur_difficulty=2)
    a["gold"] = {"collected": 350, "available": 1200}
    a["star"] = {"collected": 7, "available": 30}
    a["level_group_info"] = [{"uid": 1000}, {"uid": 2000}]
    a["level_info"] = [level(1001, 400, 350, 3, 3, 1), level(1002, 800, 0, 3, 0, 0)]
    a["character"]["unlocked_item"] = [{"guid": 11}, {"guid": 12}]
    a["character"]["purchased_item"] = [{"guid": 11}]
    a["character"]["equipped_item"] = [{"guid": 11}]
    a["settings"]["audio"] = {"sfx_volume": 1.0, "music_volume": 0.2}
    a["settings"]["display"] = {"width": 1024, "height": 768, "mode": 2}
    b = profile(is_used=True, name='Quote "Q" Tester', cur_arena_level_uid=3001)
    b["settings"]["language"] = "EN"
    b["settings"]["audio"] = {"sfx_volume": 0.2, "music_volume": 1.0}
    b["character"]["subcls"] = "CinderGirl"
    return save_text(1, [a, b])


def big():
    profiles = []
    for i in range(8):
        p = profile(is_used=True, name="Player %d" % i, cur_difficulty=i % 3)
        p["level_info"] = [level(1000 * i + j, 100 + j, j, 3, j % 4, j % 3) for j in range(12)]
        profiles.append(p)
    text = save_text(3, profiles)
    assert len(text) > 16384, len(text)
    return text


def nine():
    profiles = [profile(is_used=True, name="P%d" % i, cur_level_group=i) for i in range(9)]
    return save_text(0, profiles), save_text(0, profiles[:8])


def sparse():
    # One profile that names only a few members, with keys the schema does not know at three depths.
    text = ("ktw1_SaveData\r\n{\r\n    shoe_size:n = 44\n\n    profile\n    {\n        is_used:b = true\n"
            "        favourite:s = \"tea\"\n\n        settings\n        {\n            language:s = \"DE\"\n\n"
            "            display\n            {\n                width:n = 800\n                depth:n = 32\n"
            "            }\n        }\n\n        mystery\n        {\n            x:n = 1\n        }\n    }\n}\r\n")
    p = profile(is_used=True)
    p["settings"]["language"] = "DE"
    p["settings"]["display"]["width"] = 800
    return text.encode("utf-8"), save_text(0, [p])


def bad_index():
    profiles = [profile(is_used=True, name="A"), profile(is_used=True, name="B")]
    return save_text(5, profiles), save_text(0, profiles)


def empty_lists():
    p = profile(is_used=True, name="Empty")
    p["level_group_info"] = [{"uid": 1000}]
    return save_text(0, [p])


def main():
    out_dir = sys.argv[1]
    files = {"first-start.bin": first_start(), "program-first-start.bin": program_first_start(),
             "two.bin": two_profiles(), "big.bin": big(), "empty-lists.bin": empty_lists()}
    files["nine.bin"], files["nine-loaded.bin"] = nine()
    files["sparse.bin"], files["sparse-loaded.bin"] = sparse()
    files["bad-index.bin"], files["bad-index-loaded.bin"] = bad_index()
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
