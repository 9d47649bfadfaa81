#!/usr/bin/python3
"""Writes the reference files of the achievement tests into the folder given as the argument, from the table
of the game's 29 achievements:

- ids.txt: the ids by trophy uid, one a line;
- state-<uids>.txt: the stand-in's state file once those uids are unlocked (the unlocked ids, one a line, in
  the order of the uids; "none" for no uid): the file a start reads back and StoreStats writes;
- listing-<uids>.txt: the raw lines the start-up writes for the achievements when those uids are unlocked,
  "<id>  (unlocked)" or "<id>  (locked)" for every achievement in the order of the uids."""
import os
import sys

# trophy_uid: id
TROPHIES = [
    "TROPHY__FIRST_TREASURE",
    "TROPHY__FIRST_MONSTER",
    "TROPHY__FOREST1_FINISHED",
    "TROPHY__FOREST1_COMPLETED",
    "TROPHY__FOREST2_FINISHED",
    "TROPHY__FOREST2_COMPLETED",
    "TROPHY__FOREST3_FINISHED",
    "TROPHY__FOREST3_COMPLETED",
    "TROPHY__FOREST4_FINISHED",
    "TROPHY__FOREST4_COMPLETED",
    "TROPHY__FOREST5_FINISHED",
    "TROPHY__FOREST5_COMPLETED",
    "TROPHY__FOREST6_FINISHED",
    "TROPHY__FOREST6_COMPLETED",
    "TROPHY__RUINS1_FINISHED",
    "TROPHY__RUINS1_COMPLETED",
    "TROPHY__RUINS2_FINISHED",
    "TROPHY__RUINS2_COMPLETED",
    "TROPHY__RUINS3_FINISHED",
    "TROPHY__RUINS3_COMPLETED",
    "TROPHY__RUINS4_FINISHED",
    "TROPHY__RUINS4_COMPLETED",
    "TROPHY__RUINS5_FINISHED",
    "TROPHY__RUINS5_COMPLETED",
    "TROPHY__RUINS6_FINISHED",
    "TROPHY__RUINS6_COMPLETED",
    "TROPHY__LANTERNS_BURN_LOW",
    "TROPHY__CURIOUS",
    "TROPHY__PATIENT",
]

# The sets of unlocked uids the tests need.
UNLOCKED_SETS = [(), (2,), (27,), (2, 27)]


def name(uids):
    return "-".join(str(u) for u in uids) if uids else "none"


def write(folder, file, text):
    with open(os.path.join(folder, file), "w", newline="") as f:
        f.write(text)


def main():
    assert len(TROPHIES) == 29 and len(set(TROPHIES)) == 29
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(folder, "ids.txt", "".join(t + "\n" for t in TROPHIES))
    for uids in UNLOCKED_SETS:
        write(folder, "state-%s.txt" % name(uids), "".join(TROPHIES[u] + "\n" for u in sorted(uids)))
        write(folder, "listing-%s.txt" % name(uids),
              "".join("%s  (%s)\n" % (t, "unlocked" if u in uids else "locked") for u, t in enumerate(TROPHIES)))


if __name__ == "__main__":
    main()
