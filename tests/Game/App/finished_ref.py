#!/usr/bin/python3
"""The mission finished stage's scoring and its progress as a model, independently of the program.

Usage: finished_ref.py OUT_DIR

Writes into OUT_DIR:
  levelgroup-1000.tc, levelgroup-2000.tc   the level groups with their target times (1010: 240 s, 1020: 300 s)
  cases.txt      one scored result set a line: minutes, seconds, gold, max gold, re-spawns, par, then the rank and
                 the raw log text with "|" for each line end (the fixed cases first, then 1,000 random ones)
  forest-path.bin   the save file after a completed Forest Path (gold 30 of 32, rank 3, savedata_ref.py's writer)
  before.bin        the save file before it (the first profile "Tester" on level 1010)
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import profile_ref  # noqa: E402

PAR = {1010: 240, 1020: 300}


def score(minutes, seconds, gold, max_gold, respawns, par):
    log = ["level complete\n  gold : %u / %u\n  time : %u:%02u / %u:%02u\n  resp : %u\n"
           % (gold, max_gold, minutes, seconds, par // 60, par % 60, respawns), "scoring:\n"]
    rank = 0
    if gold > max_gold // 2:
        log.append("  half-gold bonus\n")
        rank = 1
    if gold > int(max_gold * 0.75):
        log.append("  3/4-gold bonus\n")
        rank += 1
    if gold == max_gold:
        log.append("  all-gold bonus\n")
        rank += 1
    if minutes * 60 + seconds < par:
        log.append("  time bonus\n")
        rank += 1
    if respawns == 0:
        log.append("  no-respawn bonus\n")
        rank += 1
    assert rank <= 5
    log.append("rank = %u\n" % rank)
    return rank, "".join(log)


FIXED = [
    (2, 5, 11, 20, 2, 120),
    (2, 5, 15, 20, 2, 120),
    (2, 5, 16, 20, 2, 120),
    (1, 59, 20, 20, 0, 120),
    (2, 5, 2, 3, 2, 120),
    (2, 5, 0, 0, 2, 120),
]


def cases():
    rng = random.Random(195)
    out = list(FIXED)
    for _ in range(1000):
        max_gold = rng.choice([0, 1, 2, 3, 4, 5, 7, 20, 32, 50, 99, 1000, 12345])
        gold = rng.randint(0, max_gold)
        out.append((rng.randint(0, 20), rng.randint(0, 59), gold, max_gold, rng.choice([0, 0, 1, 2, 7]),
                    rng.choice([0, 59, 60, 120, 240, 300, 600])))
    return out


def group_text(uid, name, levels):
    lines = ["ktw1_LevelGroup {", "    uid = %d" % uid, "    name = [[%s]]" % name]
    for luid, lname, config in levels:
        lines += ["    level {", "        uid = %d" % luid, "        name = [[%s]]" % lname,
                  '        config = "%s"' % config.replace("\\", "\\\\")]
        if luid in PAR:
            lines += ["        gameplay {", "            best_time = %d" % PAR[luid], "        }"]
        lines += ["    }"]
    return "\n".join(lines + ["}"]) + "\n"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for uid, name, levels in profile_ref.GROUPS:
        with open(os.path.join(out, "levelgroup-%d.tc" % uid), "w") as f:
            f.write(group_text(uid, name, levels))
    with open(os.path.join(out, "cases.txt"), "w") as f:
        for c in cases():
            rank, log = score(*c)
            f.write("\t".join(str(v) for v in c) + "\t%d\t%s\n" % (rank, log.replace("\n", "|")))
    m = profile_ref.Model()
    m.select_profile(0)
    with open(os.path.join(out, "before.bin"), "wb") as f:
        f.write(m.save())
    # Forest Path completed at 3:10 of 4:00 with 30 of its 32 gold and one re-spawn: half, 3/4 and time, rank 3.
    rank, _ = score(3, 10, 30, 32, 1, PAR[1010])
    assert rank == 3
    m.record_gold(32, 30)
    m.record_rank(rank)
    m.advance()
    assert m.adventure_level == "level-Forest02.tc"
    with open(os.path.join(out, "forest-path.bin"), "wb") as f:
        f.write(m.save())


if __name__ == "__main__":
    main()
