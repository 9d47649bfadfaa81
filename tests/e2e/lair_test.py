#!/usr/bin/python3
"""The Wizard's Lair as a keyboard-and-mouse player reaches and plays it: the program runs headless (SDL's offscreen
driver, Mesa's llvmpipe, OpenAL's null driver), retail (no developer file), in a fresh copy of the data folder whose
user folder holds the save a player has after finishing Forest Path, Old Grove and Forest Run by play (written by the
save file's rules, savedata_ref.py: those three levels recorded, the lair the current level), at a fixed step of 20
ms a frame, in the small window (e2e_support.SMALL_WINDOW, the player's display settings), since no check reads what it
draws, driven by an input script this file writes: Enter on the main menu's PLAY, Enter on the map (the current
level), then only W and the mouse. What each run logs is checked against expectations computed here from the level
sources and the rules (never from the program's output):

  defeat  W north from the start over the lair's coin to the wizard, then the left button with the cursor on his
          body, again and again: the strikes take the swing's damage (scripts/ktw1-rules.lua) off his hit points
          (config/actor/wizard.tc), so he falls after ceil(hp / damage) of them; his death sets "FinalBossDefeated"
          and unlocks "TROPHY__LANTERNS_BURN_LOW"; the level is finished with the results the scoring gives
          (finished_ref.py) for the gold, time and re-spawns logged, the level's gold that of its spawn points, the
          save file records the lair, "TROPHY__FOREST4_FINISHED" is unlocked (and "TROPHY__FOREST4_COMPLETED" at rank
          5); Enter on the results goes to the main menu, whose credits roll.
  retry   S from the start south off the ground's edge (the hero's death by a fall), then Enter on the death
          menu's first button (the boss level offers its restart alone): the lair is loaded again and played anew.
  still   no key after Enter on the map: the hero stands at the start, in the wizard's sight (the start and the
          wizard's place of forest/markers-04.tc and spawn-points-04.tc, Sight of config/scripts/wizard.lua), and
          his spells and summons fell him within 45 s of the level's clock (the segment's stamps), while the
          wizard stands.

The lair's minimap picture (the build's level/minimap-04.dds, read by ImageMagick) shows the lair: the pixel of the
wizard's spawn point is not the grass of the level's other pictures.

Usage: lair_test.py PROGRAM DATA-DIR BUILD-DATA-DIR [WORK-DIR] [ROAD...]
"""
import math
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Game", "App"))
import play_test  # noqa: E402
import savedata_ref  # noqa: E402
from e2e_support import (STEP_MS, check, check_exit, check_small_window, finish, run_program,  # noqa: E402
                          small_window_settings, work_folder)

RUN_TIMEOUT = 400
LAIR = 1040
# Forest Path, Old Grove and Forest Run: uid, spawn points, the rank a player left them with.
EARLIER = [(1010, "forest/spawn-points.tc", 3), (1020, "forest/spawn-points-02.tc", 3),
           (1030, "forest/spawn-points-race01.tc", 3)]
# Main menu, PLAY (Enter), the map's first frames, Enter on the current level: the lair's fade-in has ended by 260.
MENU_TO_LAIR = ["60 key down Return", "64 key up Return", "160 key down Return", "164 key up Return"]
PLAY_FROM = 260


def read(data, name):
    with open(os.path.join(data, name), encoding="utf-8") as f:
        return f.read()


def save_folder(folder):
    return os.path.join(folder, "xdg", "Brightfold", "KTW1R-steam")


def player_save(data):
    """The save of a player who finished the lair's three earlier levels: each recorded with all of its gold and
    the rank left, the lair unlocked and current."""
    p = savedata_ref.program_first_profile()
    # The roads' checks read no pixels: the player's window is the small one (mode 1, a window of that size).
    small_window_settings(p)
    p["cur_adventure_level_uid"] = LAIR
    p["level_info"] = []
    total = 0
    for uid, points, rank in EARLIER:
        gold = play_test.level_gold(data, points)
        total += gold
        p["level_info"].append(savedata_ref.level(uid, gold, gold, 0, 0, rank))
    p["level_info"].append(savedata_ref.level(LAIR, 0, 0, 0, 0, 0))
    p["gold"] = {"collected": total, "available": total}
    return savedata_ref.save_text(0, [p])


def run(program, data, work, name, lines):
    folder = os.path.join(work, name)
    shutil.copytree(data, folder)
    for leftover in ("kitewing01.tc", "Kitewing01-dev.tc"):
        if os.path.exists(os.path.join(folder, leftover)):
            os.remove(os.path.join(folder, leftover))
    os.makedirs(save_folder(folder))
    with open(os.path.join(save_folder(folder), "savedata.bin"), "wb") as f:
        f.write(player_save(data))
    script = os.path.join(folder, name + ".script")
    lines = sorted(lines, key=lambda l: int(l.split()[0]))
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    frames = os.path.join(folder, "frames")
    os.makedirs(frames)
    rc, text = run_program(program, folder, script, frames, os.path.join(folder, name + ".out"), RUN_TIMEOUT)
    check_exit(rc, name)
    check_small_window(text, name)
    asserts = [line for line in text.splitlines() if "Assert failure" in line]
    check(not asserts, "%s: no assertion fails%s" % (name, (" (" + asserts[0] + ")") if asserts else ""))
    check("ignoring unknown action" not in text and "layer/action type mismatch" not in text,
          "%s: every action played exists on its layer" % name)
    return text, folder


def wizard_numbers(data):
    hp = float(re.search(r'name = "max_hp"\s+value = ([0-9.]+)', read(data, "config/actor/wizard.tc")).group(1))
    swing = float(re.search(r"hero_melee = ([0-9.]+)", read(data, "scripts/ktw1-rules.lua")).group(1))
    return hp, swing


def unlocked(folder):
    path = os.path.join(folder, "xdg", "Brightfold", "steam-standin", "Kitewing01", "achievements.txt")
    if not os.path.exists(path):
        return set()
    with open(path) as f:
        return set(f.read().split())


def check_minimap(data, built):
    """The lair's picture at the wizard's spawn point and at a corner of grass, read by ImageMagick."""
    level = read(data, "level-Forest04.tc")
    name = re.search(r'minimap_texture = "([^"]*)"', level).group(1)
    check(name != "level/minimap", "the lair's minimap picture is its own (%s)" % name)
    view = re.search(r"aabb_extent \{ x = ([0-9.]+)", level)
    half = float(view.group(1))
    dds = os.path.join(built, name + ".dds")
    if not check(os.path.exists(dds), "the build writes %s" % dds):
        return
    at = [float(v) for v in re.search(r'subclass = "Wizard"\s+position = "([^"]*)"',
                                      read(data, "forest/spawn-points-04.tc")).group(1).split()]
    size = int(subprocess.run(["identify", "-format", "%w", dds], capture_output=True, text=True).stdout)

    def pixel(x, z):
        i, j = int((x + half) / (2 * half) * size), int((half - z) / (2 * half) * size)
        out = subprocess.run(["convert", dds, "-crop", "1x1+%d+%d" % (i, j), "-depth", "8", "txt:-"],
                             capture_output=True, text=True).stdout
        return tuple(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", out).groups())

    grass = pixel(-half + 1, half - 1)
    here = pixel(at[0], at[2])
    check(sum(abs(a - b) for a, b in zip(grass, here)) > 60,
          "the minimap shows the lair at the wizard's place (%s there, grass %s)" % (here, grass))


def road_defeat(program, data, work):
    hp, swing = wizard_numbers(data)
    strikes = int(math.ceil(hp / swing))
    lines = list(MENU_TO_LAIR)
    # W from the frame the hero can walk, north over the lair's coin to the wizard four units ahead, let go as the
    # two bodies meet; the left button every 0.8 s with the cursor where it stays, at the window's centre, on the
    # wizard's body in the lair's camera.
    lines += ["166 key down W", "262 key up W"]
    presses = list(range(250, 570, 40))
    for f in presses:
        lines += ["%d mouse down left" % f, "%d mouse up left" % (f + 10)]
    # The results after the defeat's fade: Enter on their focused Next, then the main menu's credits.
    lines += ["720 key down Return", "724 key up Return", "900 quit"]
    text, folder = run(program, data, work, "defeat", lines)
    m = re.search(r"^(\d{4})\[i\] steam +> unlocked achievement \"TROPHY__LANTERNS_BURN_LOW\"", text, re.M)
    check(m is not None, "defeat: the mouse's strikes defeat the wizard (his achievement is unlocked)")
    if m:
        check(int(m.group(1)) > presses[strikes - 1],
              "defeat: after the %d strikes his %g hit points take at %g each (frame %s, press %d at %d)"
              % (strikes, hp, swing, m.group(1), strikes, presses[strikes - 1]))
    check('player death by' not in text and "re-spawning" not in text, "defeat: the hero lives through the fight")
    got = play_test.check_results("defeat", text, data, LAIR, "forest/spawn-points-04.tc")
    have = unlocked(folder)
    check("TROPHY__FOREST4_FINISHED" in have, "defeat: the lair's finish achievement is unlocked (%s)" % sorted(have))
    if got:
        rank = got[0]
        check(("TROPHY__FOREST4_COMPLETED" in have) == (rank == 5),
              "defeat: the lair's rank-5 achievement is unlocked exactly at rank 5 (rank %d)" % rank)
        save = open(os.path.join(save_folder(folder), "savedata.bin"), "rb").read().decode("utf-8", "replace")
        record = re.search(r"uid:n = %d\s+available_gold:n = (\d+)\s+collected_gold:n = (\d+)\s+"
                           r"available_stars:n = \d+\s+collected_stars:n = \d+\s+best_rank:n = (\d+)" % LAIR, save)
        check(record is not None and int(record.group(3)) == rank,
              "defeat: the save records the lair's rank %d (%s)" % (rank, record.groups() if record else None))
    after = text[text.find('start segment "mission-finished"'):] if 'start segment "mission-finished"' in text else ""
    check('start segment "main-menu"' in after, "defeat: the results lead to the main menu, which rolls the credits")


def road_retry(program, data, work):
    # S from the start off the ground's south edge; Enter on the death menu's first button, its restart.
    lines = list(MENU_TO_LAIR) + ["166 key down S", "1450 key up S", "1700 key down Return", "1704 key up Return",
                                  "1850 quit"]
    text, folder = run(program, data, work, "retry", lines)
    first = text.find('start segment "mission"')
    stop = text.find('stop segment "mission"', first)
    check(first >= 0 and stop > first, "retry: the hero's fall ends the lair's first try")
    again = text[stop:] if stop >= 0 else ""
    m = re.search(r'^(\d{4})\[i\] ktw1::Game +> loading "level-Forest04.tc"', again, re.M)
    check(m is not None and int(m.group(1)) >= 1700,
          "retry: Enter on the death menu restarts the lair (frame %s)" % (m.group(1) if m else None))
    check(again.count('start segment "mission"') == 1 and 'start segment "world-map"' not in again,
          "retry: the restarted lair is played again, not left for the map")
    check('unlocked achievement "TROPHY__LANTERNS_BURN_LOW"' not in text, "retry: the wizard stands")


def segment_seconds(stamp):
    """A segment line's stamp "MM:SS'TT" in seconds (its last field counts tenths)."""
    m = re.match(r"(\d+):(\d+)'(\d+)$", stamp)
    return int(m.group(1)) * 60 + int(m.group(2)) + int(m.group(3)) / 10.0


def road_still(program, data, work):
    start = [float(v) for v in re.search(r'name = "start"\s+id = \d+\s+group = "player"\s+position = "([^"]*)"',
                                         read(data, "forest/markers-04.tc")).group(1).split()]
    at = [float(v) for v in re.search(r'subclass = "Wizard"\s+position = "([^"]*)"',
                                      read(data, "forest/spawn-points-04.tc")).group(1).split()]
    sight = float(re.search(r"local Sight = ([0-9.]+)", read(data, "config/scripts/wizard.lua")).group(1))
    apart = math.hypot(start[0] - at[0], start[2] - at[2])
    check(apart < sight, "still: the hero starts %.1f units from the wizard, within his sight of %g" % (apart, sight))
    least = 45.0
    lines = list(MENU_TO_LAIR) + ["%d quit" % (PLAY_FROM + int(60 * 1000 / STEP_MS))]
    text, folder = run(program, data, work, "still", lines)
    m = re.search(r"^\{%d\} (\d+:\d+'\d+)  player death by \"([^\"]+)\"" % LAIR, text, re.M)
    check(m is not None, "still: the hero who stands still dies in the lair")
    if m:
        when = segment_seconds(m.group(1))
        check(when < least, "still: he falls at %.1f s of the level's clock (by %s), within %g s"
              % (when, m.group(2), least))
    check('unlocked achievement "TROPHY__LANTERNS_BURN_LOW"' not in text, "still: the wizard stands")


ROADS = {"defeat": road_defeat, "retry": road_retry, "still": road_still}


def main():
    program, data, built = (os.path.abspath(a) for a in sys.argv[1:4])
    kept = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] not in ROADS else None
    work = work_folder(kept, "kt-lair-")
    names = [a for a in sys.argv[4:] if a in ROADS] or list(ROADS)
    check_minimap(data, built)
    for name in names:
        ROADS[name](program, data, work)
    return finish("lair", work, kept)


if __name__ == "__main__":
    sys.exit(main())
