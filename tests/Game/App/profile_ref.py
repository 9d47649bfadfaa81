#!/usr/bin/python3
"""The profile operations and the developer unlock commands as a model, independently of the program: the test's
level groups and item packs, each sequence of operations run on the model, and what it leaves.

Usage: profile_ref.py OUT_DIR

Writes into OUT_DIR:
  levelgroup-1000.tc, levelgroup-2000.tc   the level groups (1000: 1010, 1020; 2000: 2010)
  config/items/*.tc                        item packs in name order: two for "CinderBoy", one for another
                                           character, one file without a pack
  <sequence>.bin                           the save file after the sequence (savedata_ref.py's writer)
  <sequence>.log                           the raw lines the sequence logs, in order
Sequences: progress, last-group, items, budget, reset (each over a fresh first profile named "Tester").
"""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import savedata_ref  # noqa: E402

U32 = 0xFFFFFFFF

GROUPS = [
    (1000, "Forest", [(1010, "Forest Path", "level-Forest01.tc"), (1020, "Old Grove", "level-Forest02.tc")]),
    (2000, "Hills", [(2010, "Ember Hills", "Levels\\level-Hills01.tc")]),
]
# (file, target characters, items (guid, item_type, decor_subclass, skin_name, display_name, cost, unlock_cost))
PACKS = [
    ("a-first.tc", ["CinderBoy"], [
        (1, "hat", "CapA", "base", "Cap", 10, 0),
        (2, "shirt", "ShirtA", "base", "Shirt", 20, 1),
        (3, "scarf", "ScarfA", "red", "Scarf", 30, 2),
        (4, "shirt_long", "ShirtB", "base", "Long Shirt", 40, 3),
        (5, "shorts", "ShortsA", "base", "Shorts", 50, 4),
        (6, "tophat", "HatB", "base", "Top Hat", 60, 10),
    ]),
    ("b-second.tc", ["CinderGirl", "CinderBoy"], [
        (11, "boots", "BootsA", "base", "Boots", 5, 0),
        (12, "hat", "CapC", "base", "Second Cap", 5, 3),
        (13, "gloves", "GlovesA", "base", "Gloves", 5, 7),
        (14, "belt", "BeltA", "base", "Belt", 5, 0),
    ]),
    ("c-other.tc", ["CinderGirl"], [(21, "hat", "GirlHat", "base", "Girl Hat", 5, 0)]),
]
BROKEN = "d-broken.tc"


class RandomAdditive:
    def __init__(self):
        self.s = [0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE]

    def next(self):
        s0, s1, s2 = self.s
        t = (s0 + s1 + s2) & U32
        out = s1
        self.s = [s1, s2, ((2 * t) & U32) + (1 if t & 0x70000000 else 0)]
        return out & U32


class Model:
    """The application's profile state: the save data's current profile and the current levels."""

    def __init__(self, adventure_group=1000):
        self.adventure_group = adventure_group
        self.log = []
        self.random = RandomAdditive()
        p = savedata_ref.profile(name="Tester")
        p["settings"]["language"] = "EN"
        self.profiles = [p]
        self.cur = 0
        self.adventure_level = ""
        self.arena_level = ""
        self.game_mode = 1

    @property
    def p(self):
        return self.profiles[self.cur]

    # ---- levels ----
    def level_by_uid(self, uid):
        for _, _, levels in GROUPS:
            for level in levels:
                if level[0] == uid:
                    return level
        return None

    @staticmethod
    def same_path(a, b):
        norm = lambda s: s.replace("\\", "/").lower().rstrip("/")  # noqa: E731
        return norm(a) == norm(b)

    def uid_of_config(self, path):
        for _, _, levels in GROUPS:
            for uid, _, config in levels:
                if self.same_path(config, path):
                    return uid
        return -1

    def record(self, uid):
        for r in self.p["level_info"]:
            if r["uid"] == uid:
                return r
        return None

    def unlock_level(self, uid):
        if self.record(uid) is None and len(self.p["level_info"]) < 128:
            self.p["level_info"].append(savedata_ref.level(uid, 0, 0, 0, 0, 0))
            level = self.level_by_uid(uid)
            self.log.append('unlocked level {%u} "%s"\n' % (uid & U32, level[1] if level else ""))

    def open_group(self, uid):
        if {"uid": uid} not in self.p["level_group_info"]:
            self.p["level_group_info"].append({"uid": uid})

    def set_current_levels(self):
        for _, _, levels in GROUPS:
            for uid, _, config in levels:
                if uid == self.p["cur_adventure_level_uid"]:
                    self.adventure_level = config
                if uid == self.p["cur_arena_level_uid"]:
                    self.arena_level = config

    def select_profile(self, i):
        self.cur = i if i < len(self.profiles) else 0
        p = self.p
        if p["cur_level_group"] == 0:
            p["cur_level_group"] = self.adventure_group
            for uid, _, levels in GROUPS:
                if uid == self.adventure_group:
                    p["cur_adventure_level_uid"] = levels[0][0]
                    break
        self.open_group(self.adventure_group)
        if p["cur_adventure_level_uid"] != -1:
            self.unlock_level(p["cur_adventure_level_uid"])
        self.set_current_levels()

    def current_record(self):
        level = self.adventure_level if self.game_mode == 1 else self.arena_level if self.game_mode == 2 else None
        uid = self.uid_of_config(level) if level is not None else -1
        if uid == -1:
            return None
        if self.record(uid) is None:
            self.p["level_info"].append(savedata_ref.level(uid, 0, 0, 0, 0, 0))
        return self.record(uid)

    def record_gold(self, available, collected):
        r = self.current_record()
        if r is None or collected <= r["collected_gold"]:
            return 0
        g = collected - r["collected_gold"]
        r["available_gold"], r["collected_gold"] = available, collected
        self.p["gold"]["collected"] += g
        self.p["gold"]["available"] += g
        return g

    def record_rank(self, rank):
        r = self.current_record()
        if r is not None and rank > r["best_rank"]:
            r["best_rank"] = rank

    def advance(self):
        uid = self.uid_of_config(self.adventure_level)
        groups = [g for g in GROUPS if g[0] == self.p["cur_level_group"]]
        if not groups:
            return
        j = GROUPS.index(groups[0])
        uids = [level[0] for level in groups[0][2]]
        if uid not in uids:
            return
        i = uids.index(uid)
        if i + 1 < len(uids):
            nxt = groups[0][2][i + 1]
        elif j + 1 < len(GROUPS):
            self.open_group(GROUPS[j + 1][0])
            nxt = GROUPS[j + 1][2][0]
        else:
            return
        self.unlock_level(nxt[0])
        self.adventure_level = nxt[2]

    def reset(self):
        self.profiles[self.cur] = savedata_ref.profile()
        self.set_current_levels()
        self.unlock_items_within_stars()
        self.select_profile(self.cur)

    def set_difficulty(self, level):
        self.p["cur_difficulty"] = max(0, min(2, level))

    # ---- items ----
    @staticmethod
    def items(patterns=("",)):
        """The hero's items in store order: every pack serving "CinderBoy", each item whose type holds a pattern."""
        out = []
        for _, targets, items in PACKS:
            if "CinderBoy" in targets:
                out += [item for item in items if any(t in item[1] for t in patterns)]
        return out

    def unlocked(self, guid):
        return {"guid": guid} in self.p["character"]["unlocked_item"]

    def unlock_item(self, item):
        if len(self.p["character"]["unlocked_item"]) < 32:
            self.p["character"]["unlocked_item"].append({"guid": item[0]})
            self.log.append('unlocked item [%u] "%s"\n' % (item[0], item[4]))

    def unlock_items_within_stars(self):
        budget = self.p["star"]["collected"]
        for item in self.items():
            if not self.unlocked(item[0]) and item[6] <= budget:
                self.unlock_item(item)

    def dbg_unlock_all_levels(self):
        for _, _, levels in GROUPS:
            for level in levels:
                self.unlock_level(level[0])
        self.log.append("dbg: all levels unlocked\n")

    def dbg_unlock_all_items(self):
        for item in self.items():
            if not self.unlocked(item[0]):
                self.unlock_item(item)
        self.log.append("dbg: all items unlocked\n")

    def dbg_unlock_random_items(self):
        for item in self.items():
            if self.random.next() % 100 % 2 == 1 and not self.unlocked(item[0]):
                self.unlock_item(item)
        self.log.append("dbg: some (random) items unlocked\n")

    def dbg_add_gold(self, n):
        self.p["gold"]["collected"] += n
        self.p["gold"]["available"] += n
        self.log.append("dbg: %u gold added\n" % n)

    def save(self):
        return savedata_ref.save_text(self.cur, self.profiles)


# The sequences, step for step as the C++ test runs them.
def progress():
    m = Model()
    m.select_profile(0)
    m.select_profile(0)
    assert [m.record_gold(40, 30), m.record_gold(40, 25), m.record_gold(40, 40)] == [30, 0, 10]
    m.record_rank(5)
    m.record_rank(3)
    m.advance()
    assert m.adventure_level == "level-Forest02.tc"
    assert m.record_gold(100, 60) == 60
    m.advance()
    m.adventure_level = "level-Forest02.tc"
    m.advance()
    m.adventure_level = "level-Unknown.tc"
    assert m.record_gold(10, 5) == 0
    m.record_rank(4)
    m.dbg_add_gold(100)
    m.set_difficulty(7)
    return m


def last_group():
    m = Model()
    m.p["cur_level_group"] = 2000
    m.p["cur_adventure_level_uid"] = 2010
    m.select_profile(0)
    m.advance()
    m.dbg_unlock_all_levels()
    m.dbg_unlock_all_levels()
    m.set_difficulty(-3)
    return m


def items():
    m = Model()
    m.unlock_items_within_stars()
    for _ in range(3):
        m.dbg_unlock_random_items()
    m.dbg_unlock_all_items()
    return m


def budget():
    m = Model()
    m.p["star"]["collected"] = 3
    m.unlock_items_within_stars()
    m.unlock_items_within_stars()
    return m


def reset():
    m = Model()
    m.p["star"]["collected"] = 12
    m.p["gold"] = {"collected": 70, "available": 90}
    m.select_profile(0)
    m.dbg_unlock_all_levels()
    m.log = []
    m.reset()
    return m


def level_group_text(uid, name, levels):
    lines = ["ktw1_LevelGroup {", "    uid = %d" % uid, "    name = [[%s]]" % name]
    for luid, lname, config in levels:
        lines += ["    level {", "        uid = %d" % luid, "        name = [[%s]]" % lname,
                  '        config = "%s"' % config.replace("\\", "\\\\"), "    }"]
    return "\n".join(lines + ["}"]) + "\n"


def pack_text(name, targets, items):
    lines = ["kt_ItemPackConfig {", '    name = "%s"' % name]
    for t in targets:
        lines += ["    target_character {", '        subclass_name = "%s"' % t, "    }"]
    for guid, item_type, decor, skin, display, cost, unlock_cost in items:
        lines += ["    item {", "        guid = %d" % guid, '        item_type = "%s"' % item_type,
                  '        decor_subclass = "%s"' % decor, '        skin_name = "%s"' % skin,
                  '        display_name = "%s"' % display, "        cost = %d" % cost,
                  "        unlock_cost = %d" % unlock_cost, "    }"]
    return "\n".join(lines + ["}"]) + "\n"


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "config", "items"), exist_ok=True)
    for uid, name, levels in GROUPS:
        with open(os.path.join(out, "levelgroup-%d.tc" % uid), "w") as f:
            f.write(level_group_text(uid, name, levels))
    for file, targets, items_ in PACKS:
        with open(os.path.join(out, "config", "items", file), "w") as f:
            f.write(pack_text(file[:-3], targets, items_))
    with open(os.path.join(out, "config", "items", BROKEN), "w") as f:
        f.write("kt_SomethingElse {\n    x = 1\n}\n")
    for name, run in (("progress", progress), ("last-group", last_group), ("items", items), ("budget", budget),
                      ("reset", reset)):
        m = run()
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(m.save())
        with open(os.path.join(out, name + ".log"), "w") as f:
            f.write("".join(m.log))


if __name__ == "__main__":
    main()
