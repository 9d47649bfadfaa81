#!/usr/bin/python3
"""The Wizard's Lair as a player reaches and plays it, by the keys and the mouse or by the pad: the program runs
headless (SDL's offscreen driver, Mesa's llvmpipe, OpenAL's null driver), retail (no developer file), in a fresh copy
of the data folder whose user folder holds the save a player has after finishing Forest Path, Old Grove and Forest
Run by play (written by the save file's rules, savedata_ref.py: those three levels recorded, the lair the current
level), at a fixed step of 20 ms a frame, in the small window (e2e_support.SMALL_WINDOW, the player's display
settings), since no check reads what it draws, driven by an input script this file writes: Enter on the main menu's
PLAY, Enter on the map (the current level), then only W and the mouse, or the pad. What each run logs is checked
against expectations computed here from the level sources and the rules (never from the program's output):

  mouse   a fighter who strikes from the lair's first frame: W north towards the wizard for a second and a
          quarter, the cursor at the window's centre, then the middle button every half second and no more steering;
  pad     the same fighter on the pad: the left stick forward in the place of W and X in the place of the button.
          For both, his ward (config/scripts/wizard.lua) lets one hit a round through, so a perfect fighter needs
          ceil(hp / the largest hit) rounds, the first ending with his first shock wave, the others no shorter
          than a round without his summons (the clips of hero/make_hero.py his actions play, his Rest): the wizard
          stands through 45 s of the lair and until each spell (noted in the log as he casts it) has been cast
          twice, falls no sooner than that perfect fighter fells him and within the road's two and a half minutes,
          and the level's results are the scoring's (finished_ref.py), its achievements unlocked and the save
          records the lair.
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


def lua_number(text, name):
    return float(re.search(r"local %s = ([0-9.]+)" % name, text).group(1))


def clip_seconds(data, action):
    """The length of the clip an action of config/action plays, by the hero's clip maker (hero/make_hero.py)."""
    clip = re.search(r'rc_name = "hero/(\w+)"', read(data, "config/action/%s.tc" % action)).group(1)
    maker = read(data, "hero/make_hero.py")
    if clip == "melee":
        return float(re.search(r"^MELEE_D = ([0-9.]+)", maker, re.M).group(1))
    return float(re.search(r"def %s\(\):\n(?:    .*\n)*?    return ([0-9.]+)," % clip, maker).group(1))


def fight_figures(data):
    """The earliest a perfect fighter fells the wizard, in seconds of the level from the wizard's first sight of the
    hero (at the start, in his sight): his ward lets one hit a round through, the first as his first shock wave ends,
    so with the largest hit the hero has (the swing's damage of scripts/ktw1-rules.lua, his fireball's of
    config/actor/fireball-hero.tc) it takes ceil(hp / hit) rounds, each at least as long as a round without his
    summons (the push, the hurl and the shock wave, each its clip, and the cannon ball, each followed by his Rest of
    config/scripts/wizard.lua). Returns the spells, the rounds, and the earliest fall."""
    hp, swing = wizard_numbers(data)
    shot = float(re.search(r'name = "damage"\s+value = ([0-9.]+)',
                           read(data, "config/actor/fireball-hero.tc")).group(1))
    script = read(data, "config/scripts/wizard.lua")
    rest = lua_number(script, "Rest")
    spells = re.findall(r'"(\w+)"', re.search(r"local Spells = \{([^}]*)\}", script).group(1))
    length = {s: (clip_seconds(data, "wizard_" + s) if s != "drop" else 0.0) for s in spells}
    rounds = int(math.ceil(hp / max(swing, shot)))
    first = sum(length[s] + rest for s in spells[:spells.index("shockwave")]) + length["shockwave"]
    shortest = sum(length[s] + rest for s in spells if s != "summon")
    return spells, rounds, first + (rounds - 1) * shortest


def mission_frame(text):
    """The frame the lair's mission segment starts in: that of the last stamped line before it."""
    head = text[:text.find('{%d} start segment "mission"' % LAIR)]
    return int(re.findall(r"^(\d{4})\[", head, re.M)[-1])


def check_fight(name, text, data, until):
    """The fight of a run that played until the frame until: the wizard stands through 45 s of the level and until
    each of his spells has been cast twice, and never falls before the earliest a perfect fighter fells him; the
    casts are those his behaviour notes. Returns the frame of his fall, or None."""
    spells, rounds, earliest = fight_figures(data)
    check(earliest >= 45.0, "%s: %d rounds of his ward take a perfect fighter %.1f s, no sooner than 45 s"
          % (name, rounds, earliest))
    start = mission_frame(text)
    casts = [(int(f), s) for f, s in re.findall(r'^(\d{4})\[i\] Wizard +> casts "(\w+)"', text, re.M)]
    m = re.search(r'^(\d{4})\[i\] steam +> unlocked achievement "TROPHY__LANTERNS_BURN_LOW"', text, re.M)
    fall = int(m.group(1)) if m else None
    end = fall if fall is not None else until
    count = {s: sum(1 for f, c in casts if c == s and f <= end) for s in spells}
    check(all(count[s] >= 2 for s in spells) or fall is None,
          "%s: every spell is cast twice before the wizard falls (%s)" % (name, count))
    seconds = (end - start) * STEP_MS / 1000.0
    if fall is None:
        check(seconds >= 45.0, "%s: the run plays %.1f s of the lair, the wizard standing" % (name, seconds))
    else:
        check(seconds >= max(45.0, earliest), "%s: the wizard falls at %.1f s of the lair, no sooner than %.1f s"
              % (name, seconds, max(45.0, earliest)))
    return fall


def fight_lines(device, last):
    """A fighter who strikes from the lair's first frame: W (the pad's stick forward) north towards the wizard four
    units ahead for a second and a quarter, the cursor moved to the window's centre, and the strike every half second
    after that, the middle button or the pad's X; nothing steers him after his walk in."""
    lines = list(MENU_TO_LAIR)
    if device == "mouse":
        lines += ["166 key down W", "230 key up W", "250 mouse move 100 60", "252 mouse move 160 90"]
    else:
        lines += ["166 pad axis lefty -32767", "230 pad axis lefty 0"]
    for f in range(PLAY_FROM, last, 25):
        if device == "mouse":
            lines += ["%d mouse down middle" % f, "%d mouse up middle" % (f + 4)]
        else:
            lines += ["%d pad down x" % f, "%d pad up x" % (f + 4)]
    return lines


def road_fight(program, data, work, device):
    # Two and a half minutes of the lair, past the 45 s and past the earliest fall the fight allows.
    last = PLAY_FROM + int(150 * 1000 / STEP_MS)
    lines = fight_lines(device, last) + ["%d quit" % (last + 10)]
    text, folder = run(program, data, work, device, lines)
    fall = check_fight(device, text, data, last)
    check(fall is not None, "%s: the wizard falls within the road's %d frames" % (device, last - PLAY_FROM))
    if fall is None:
        return
    # His defeat ends the level: the results the scoring gives (finished_ref.py) for the gold, time and re-spawns
    # logged, the lair's achievements and its record in the save.
    got = play_test.check_results(device, text, data, LAIR, "forest/spawn-points-04.tc")
    have = unlocked(folder)
    check("TROPHY__FOREST4_FINISHED" in have,
          "%s: the lair's finish achievement is unlocked (%s)" % (device, sorted(have)))
    if got:
        save = open(os.path.join(save_folder(folder), "savedata.bin"), "rb").read().decode("utf-8", "replace")
        record = re.search(r"uid:n = %d\s+available_gold:n = (\d+)\s+collected_gold:n = (\d+)\s+"
                           r"available_stars:n = \d+\s+collected_stars:n = \d+\s+best_rank:n = (\d+)" % LAIR, save)
        check(record is not None and int(record.group(3)) == got[0],
              "%s: the save records the lair's rank %d (%s)" % (device, got[0], record.groups() if record else None))


def road_mouse(program, data, work):
    road_fight(program, data, work, "mouse")


def road_pad(program, data, work):
    road_fight(program, data, work, "pad")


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


ROADS = {"mouse": road_mouse, "pad": road_pad, "retry": road_retry, "still": road_still}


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
