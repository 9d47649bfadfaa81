#!/usr/bin/python3
"""The road's checks catch a road gone wrong: road_test.py's checks of the log and of what the road leaves in the user
folder run over made-up outputs, never the program's. The outputs of a road as road_ref.py expects it pass them; the
same outputs with a wrong rank planted (the results and the save say rank 4), with a pickup lost (30 of the 32 gold,
scored and saved as such) or with the save skipped each fail them, on the checks that name the fault.

Usage: road_checks_test.py PICTURES
  PICTURES  the folder of the interface's PNG pictures the build writes (ui/, ui-back/), which road_ref.py reads
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import road_ref  # noqa: E402
import road_test  # noqa: E402
import finished_ref  # noqa: E402  (road_ref puts its folder on the path)


def road_log(results):
    """A log of the road as the program writes it, with the results' lines given ("|" for each line end)."""
    lines = ['0000[i] ParticleSystem  > 5 "ktw1\'HitSplash" PS pre-allocated',
             '0000[i] ParticleSystem  > 5 "ktw1\'FireBall" PS pre-allocated',
             '{111} start segment "main-menu"', '{222} start segment "world-map"',
             '{1010} start segment "mission"', '{111} start segment "mission-finished"']
    lines += [line for line in results.split("|") if line]
    lines += ["unlocked level {1020} \"Old Grove\"", '{222} start segment "world-map"',
              '{111} start segment "main-menu"', "0100[i] KTW1            > quit to OS"]
    return "\n".join(lines) + "\n"


def save_of(gold, rank):
    """The save file after the road with that gold and rank, by road_ref.py's models."""
    m = road_ref.save_after_road(road_ref.level_gold())
    m.record_gold(gold, road_ref.level_gold())
    m.record_rank(rank)
    m.advance()
    return m.save()


def lay_out(work, ref, log, save):
    """The user folder and log of a road: the save (none when None), the settings and the achievements of ref."""
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "xdg", "Brightfold")
    os.makedirs(os.path.join(folder, "KTW1R-steam"))
    os.makedirs(os.path.join(folder, "steam-standin", "Kitewing01"))
    if save is not None:
        with open(road_test.save_path(work), "wb") as f:
            f.write(save)
    shutil.copy(os.path.join(ref, "kitewing01.tc"), os.path.join(work, "kitewing01.tc"))
    shutil.copy(os.path.join(ref, "achievements.txt"),
                os.path.join(folder, "steam-standin", "Kitewing01", "achievements.txt"))
    return log


def failures_of(work, ref, log):
    road_test.failures.clear()
    road_test.check_road_log(log, ref)
    road_test.check_stores(work, ref)
    return list(road_test.failures)


def main():
    pictures = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="kt-road-checks-")
    ref = os.path.join(top, "ref")
    subprocess.run([sys.executable, os.path.join(HERE, "road_ref.py"), ref, os.path.join(HERE, "road.script"),
                    pictures], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(ref, "results.txt")) as f:
        results, rank, gold, longest = f.read().split("\n")[:4]
    rank, gold = int(rank), int(gold)
    minutes, seconds = (int(v) for v in longest.split(":"))
    par = finished_ref.PAR[road_ref.LEVEL]
    with open(os.path.join(ref, "savedata.bin"), "rb") as f:
        saved = f.read()
    work = os.path.join(top, "work")
    bad = []

    def expect(name, log, save, faults):
        got = failures_of(work, ref, lay_out(work, ref, log, save))
        print("%s: %d checks fail%s" % (name, len(got), "".join("\n    " + g for g in got)))
        for fault in faults:
            if not any(fault in g for g in got):
                bad.append("%s: no failing check names \"%s\"" % (name, fault))
        if not faults and got:
            bad.append("%s: the expected road fails %d checks" % (name, len(got)))

    # The road as expected: its save equals the models' own (a check of this test's make-up).
    if save_of(gold, rank) != saved:
        bad.append("the save made up for the expected road differs from road_ref.py's")
    expect("the expected road", road_log(results), saved, [])
    # A wrong rank planted: the results log rank 4 and the save holds it.
    expect("a wrong rank", road_log(results.replace("rank = %d" % rank, "rank = %d" % (rank - 1))),
           save_of(gold, rank - 1), ["rank = %d" % rank, "the save file"])
    # A lost pickup: 30 of the gold, scored and saved as the program would.
    lost_rank, lost_log = finished_ref.score(minutes, seconds, gold - 2, gold, 0, par)
    expect("a lost pickup", road_log(lost_log.replace("\n", "|")), save_of(gold - 2, lost_rank),
           ["all %d gold is collected" % gold, "the save file"])
    # A skipped save: the results as expected, no save file.
    expect("a skipped save", road_log(results), None, ["the save file"])

    shutil.rmtree(top, ignore_errors=True)
    for b in bad:
        print("FAILED: " + b)
    print("road checks: %s" % ("%d faults" % len(bad) if bad else "passed"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
