#!/usr/bin/python3
"""Short roads a keyboard-and-mouse player takes through the levels, each a run of the program headless (SDL's
offscreen driver, Mesa's llvmpipe, OpenAL's null driver) in a fresh copy of the data folder with a developer file
(so that the developer dashboard opens the levels and Ctrl+F7 logs the hero's position), at a fixed step of 20 ms a
frame, driven by an input script this file writes. What each run logs is checked against expectations computed here
from the level sources (markers, graphs, triggers, spawn points, the ground's size, the controller's walk speed) and
the scoring rules (finished_ref.py), never from the program's output:

  walk    Forest Path, W held from the level's first frame: the logged positions stay on the ground and within reach
          of the path, and move along it away from the start at no less than half the walk speed.
  strike  Forest Path, W up the path to the first skeleton, then the left mouse button with the cursor moved down
          from the window's centre onto its body: the strikes kill the skeleton (the first monster's achievement), and the right button shoots
          without an unknown action.
  grove   Old Grove, W north and then W with D towards the end: the level is finished and the results log what the
          scoring gives for the gold, time and re-spawns logged, the level's gold that of its spawn points.
  race    Forest Run, no key at all (the race controllers run the hero): the race is finished with its results.
  retry   Forest Path, S off the ground's south edge, a wait in the death menu, then Enter on its first button,
          "Retry from checkpoint": the hero is re-spawned at the level's checkpoint 0, fights the first skeleton with
          the mouse, walks on with W and finishes the level with one re-spawn, the results as the scoring gives them.
  menus   The main menu: Down and Enter open Settings, Escape leaves it, and Enter alone then takes the button the
          menu shows focused, its first (the play button, to the world map), within a few frames; the program's
          output and errors, sent to one file, show each play-log line once.

Every check is run and reported; the test fails when any fails.

Usage: play_test.py PROGRAM DATA-DIR [WORK-DIR] [ROAD...]
  WORK-DIR  kept for a look afterwards when given (emptied first), else a temporary folder that goes
"""
import math
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Game", "App"))
import finished_ref  # noqa: E402
from e2e_support import STEP_MS, check, check_exit, finish, run_program, work_folder  # noqa: E402

RUN_TIMEOUT = 400


def read(data, name):
    with open(os.path.join(data, name), encoding="utf-8") as f:
        return f.read()


def numbers(text):
    return [float(v) for v in text.split()]


# ---- the level sources ----

def marker(data, path, name):
    for m in re.finditer(r'marker \{ name = "%s".*?position = "([^"]*)"' % name, read(data, path)):
        return numbers(m.group(1))
    return None


def graph_path(data, path, name="path"):
    """The polyline of the named graph: its edges' points in order."""
    text = read(data, path)
    block = re.search(r'name = "%s".*?\n(.*?)\n    \}' % name, text, re.S).group(1)
    points = []
    for m in re.finditer(r'points = "([^"]*)"', block):
        v = numbers(m.group(1))
        for i in range(0, len(v), 3):
            p = tuple(v[i:i + 3])
            if not points or points[-1] != p:
                points.append(p)
    return points


def ground_half_size(data):
    """The ground's half side: the square of make_level_models.py's description."""
    m = re.search(r"a square of (\d+) x (\d+) units at y = 0", read(data, "level/make_level_models.py"))
    return float(m.group(1)) / 2


def walk_speed(data):
    return float(re.search(r"walk_max_velocity = ([0-9.]+)", read(data, "config/player-controller.tc")).group(1))


def level_gold(data, spawn_points):
    """The gold of a level's spawn points: each spawner's subclass, the gold its actor file carries."""
    gold_of = {}
    actors = os.path.join(data, "config", "actor")
    for name in os.listdir(actors):
        text = read(actors, name)
        sub = re.search(r'subclass = "([^"]*)"', text)
        gold = re.search(r'name = "gold"\s*value = ([0-9.]+)', text)
        if sub and gold:
            gold_of[sub.group(1)] = int(float(gold.group(1)))
    return sum(gold_of.get(s, 0) for s in re.findall(r'subclass = "([^"]*)"', read(data, spawn_points)))


def par_time(data, uid):
    text = read(data, "levelgroup-1000.tc")
    block = re.search(r"uid = %d\b(.*?)best_time = (\d+)" % uid, text, re.S)
    return int(block.group(2))


def path_progress(points, p):
    """The distance along the polyline to the point nearest p (on the ground plane), and p's distance from it."""
    best, along, walked = None, 0.0, 0.0
    for a, b in zip(points, points[1:]):
        dx, dz = b[0] - a[0], b[2] - a[2]
        length = math.hypot(dx, dz)
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / (length * length)))
        off = math.hypot(a[0] + t * dx - p[0], a[2] + t * dz - p[2])
        if best is None or off < best:
            best, along = off, walked + t * length
        walked += length
    return along, best


# ---- the runs ----

def dashboard(index):
    """From the first start to a level of the developer dashboard: the language list's English, F1 opens the
    dashboard, L its level list (the files "level-*.tc" by name), the keypad's 2 steps down to the level and its 6
    plays it; the level loads on frame 114."""
    lines = ["20 key down Return", "24 key up Return", "40 key down F1", "44 key up F1", "50 key down L",
             "54 key up L"]
    for i in range(index):
        f = 60 + 10 * i
        lines += ["%d key down Keypad 2" % f, "%d key up Keypad 2" % (f + 4)]
    lines += ["110 key down Keypad 6", "114 key up Keypad 6"]
    return lines


def level_index(data, name):
    """The place of "level-<name>.tc" in the dashboard's level list: the data folder's "level-*.tc" by name."""
    return sorted(n for n in os.listdir(data) if n.startswith("level-") and n.endswith(".tc")).index(
        "level-%s.tc" % name)


def positions_every(first, last, every):
    lines = []
    for f in range(first, last, every):
        lines += ["%d key down Left Ctrl" % f, "%d key down F7" % (f + 1), "%d key up F7" % (f + 3),
                  "%d key up Left Ctrl" % (f + 3)]
    return lines


def run(program, data, work, name, lines):
    folder = os.path.join(work, name)
    shutil.copytree(data, folder)
    for leftover in ("kitewing01.tc",):
        if os.path.exists(os.path.join(folder, leftover)):
            os.remove(os.path.join(folder, leftover))
    open(os.path.join(folder, "Kitewing01-dev.tc"), "w").close()
    script = os.path.join(folder, name + ".script")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    rc, text = run_program(program, folder, script, os.path.join(folder, "frames"),
                           os.path.join(folder, name + ".out"), RUN_TIMEOUT)
    check_exit(rc, name)
    asserts = [line for line in text.splitlines() if "Assert failure" in line]
    check(not asserts, "%s: no assertion fails%s" % (name, (" (" + asserts[0] + ")") if asserts else ""))
    check("ignoring unknown action" not in text, "%s: every action played exists" % name)
    return text


def logged_positions(text):
    return [tuple(float(v) for v in m.groups())
            for m in re.finditer(r"dbg-pos set to \{(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\}", text)]


def check_results(name, text, data, uid, spawn_points):
    """The finished stage's results against the scoring rules for the gold, time and re-spawns it logs."""
    m = re.search(r"level complete\n  gold : (\d+) / (\d+)\n  time : (\d+):(\d+) / \d+:\d+\n  resp : (\d+)\n", text)
    if not check(m is not None, "%s: the level is finished and its results are logged" % name):
        return None
    gold, max_gold, minutes, seconds, respawns = (int(v) for v in m.groups())
    check(max_gold == level_gold(data, spawn_points),
          "%s: the level's gold is its spawn points' %d (logged %d)" % (name, level_gold(data, spawn_points), max_gold))
    rank, expected = finished_ref.score(minutes, seconds, gold, max_gold, respawns, par_time(data, uid))
    start = text.find("level complete\n")
    check(text[start:start + len(expected)] == expected, "%s: the results are the scoring's (rank %d)" % (name, rank))
    return rank, respawns


# ---- the roads ----

def road_walk(program, data, work):
    # W from the frame the level loads; the hero's position every 40 frames from the first frame it stands.
    first, last = 150, 950
    lines = dashboard(level_index(data, "Forest01")) + ["115 key down W"] + positions_every(first, last, 40)
    lines += ["%d quit" % last]
    text = run(program, data, work, "walk", lines)
    at = logged_positions(text)
    start = marker(data, "forest/markers.tc", "start")
    path = graph_path(data, "forest/graphs.tc")
    half = ground_half_size(data)
    if not check(len(at) == len(range(first, last, 40)), "walk: every position is logged (%d)" % len(at)):
        return
    check(start is not None and math.hypot(at[0][0] - start[0], at[0][2] - start[2]) < 1.5,
          "walk: the hero starts at the start marker %s (%s)" % (start, at[0]))
    check(all(abs(p[0]) < half and abs(p[2]) < half and abs(p[1]) < 0.1 for p in at),
          "walk: every position is on the ground (|x|, |z| < %g, y = 0)" % half)
    progress = [path_progress(path, p) for p in at]
    worst = max(off for _, off in progress)
    check(worst < 1.5, "walk: every position is within 1.5 m of the path (at most %.2f)" % worst)
    steps = [b[0] - a[0] for a, b in zip(progress, progress[1:])]
    check(min(steps) > 0.1, "walk: each position is farther along the path than the last (least step %.2f)"
          % min(steps))
    seconds = (len(at) - 1) * 40 * STEP_MS / 1000.0
    least = 0.5 * walk_speed(data) * seconds
    check(progress[-1][0] - progress[0][0] >= least, "walk: %.1f m along the path in %.1f s, at least %.1f"
          % (progress[-1][0] - progress[0][0], seconds, least))


def road_strike(program, data, work):
    # W up to the first skeleton, then left presses 0.2 s long every 0.8 s with the cursor on its body; a right press
    # first, far from any enemy. The cursor starts at the window's centre, over the skeleton's head once the hero has
    # turned to his first strike; a player moves it down onto the body: 60 pixels of mouse travel, as many of the
    # cursor's at the default mouse sensitivity, where it follows the mouse as the menus' pointer does.
    lines = dashboard(level_index(data, "Forest01"))
    lines += ["115 key down W", "300 mouse down right", "310 mouse up right", "940 key up W", "950 mouse move 0 60"]
    presses = list(range(960, 1260, 40))
    for f in presses:
        lines += ["%d mouse down left" % f, "%d mouse up left" % (f + 10)]
    lines += ["1300 quit"]
    text = run(program, data, work, "strike", lines)
    m = re.search(r"^(\d{4})\[i\] steam +> unlocked achievement \"TROPHY__FIRST_MONSTER\"", text, re.M)
    check(m is not None, "strike: the mouse's strikes kill the first skeleton (its achievement is unlocked)")
    if m:
        check(int(m.group(1)) > presses[0], "strike: after the first left press (frame %s)" % m.group(1))


def road_grove(program, data, work):
    # North with W along the path's first two edges, then W with D (45 degrees to the right of the camera's
    # heading) past the last checkpoint to below the end, and north again into it.
    lines = dashboard(level_index(data, "Forest02"))
    lines += ["115 key down W", "1430 key down D", "2400 key up D", "2600 key up W", "2800 quit"]
    text = run(program, data, work, "grove", lines)
    check_results("grove", text, data, 1020, "forest/spawn-points-02.tc")


def road_race(program, data, work):
    lines = dashboard(level_index(data, "Race01")) + ["1800 quit"]
    text = run(program, data, work, "race", lines)
    got = check_results("race", text, data, 1030, "forest/spawn-points-race01.tc")
    if got:
        check(got[1] == 0, "race: no re-spawn")


def road_retry(program, data, work):
    # S from the start to the ground's south edge (10 m) and off it; Enter in the death menu 7 s after the fall; the
    # hero's position when the re-spawn's fade has ended; W a little, the left button on the skeleton that comes,
    # W on to the end.
    lines = dashboard(level_index(data, "Forest01"))
    lines += ["115 key down S", "600 key up S", "800 key down Return", "804 key up Return"]
    lines += positions_every(1000, 1001, 40) + ["1004 key down W", "1080 key up W"]
    for f in range(1100, 1420, 40):
        lines += ["%d mouse down left" % f, "%d mouse up left" % (f + 10)]
    lines += ["1420 key down W", "2600 key up W", "2750 quit"]
    text = run(program, data, work, "retry", lines)
    respawns = re.findall(r"re-spawning at checkpoint (\d+)", text)
    check(respawns == ["0"], "retry: one re-spawn, at checkpoint 0 (%s)" % respawns)
    checkpoints = [m.group(1) for m in re.finditer(r'marker \{ name = "checkpoint".*?position = "([^"]*)"',
                                                     read(data, "forest/markers.tc"))]
    at = logged_positions(text)
    first = numbers(checkpoints[0]) if checkpoints else None
    check(bool(at) and first is not None and math.hypot(at[0][0] - first[0], at[0][2] - first[2]) < 1.5,
          "retry: the hero stands at checkpoint 0 %s after the re-spawn (%s)" % (first, at[0] if at else None))
    got = check_results("retry", text, data, 1010, "forest/spawn-points.tc")
    if got:
        check(got[1] == 1, "retry: the results count one re-spawn (%d), so no no-respawn bonus" % got[1])


# The main menu's buttons in their order and the line each writes when Enter takes it (the menu's rules).
MAIN_MENU = [("$IDS_MAINMENU_PLAY", "profile"), ("$IDS_MAINMENU_SETTINGS", "help-n-options"),
             ("$IDS_MENU_CREDITS", "credits")]


def logged_frame(text, pattern, after=0):
    """The frame of the first note line matching pattern at or after the frame given, or None."""
    for m in re.finditer(r"^(\d{4})\[i\] \S*\s*> " + pattern, text, re.M):
        if int(m.group(1)) >= after:
            return int(m.group(1))
    return None


def road_menus(program, data, work):
    # The language list's English; Down to the main menu's second button and Enter: Settings; Escape back; then
    # Enter alone, as a player who has not touched the arrows. The menu asks for its first button when it shows
    # again, so Enter takes that one: the play button, which leads to the world map.
    lines = ["20 key down Return", "24 key up Return", "60 key down Down", "64 key up Down",
             "80 key down Return", "84 key up Return", "120 key down Escape", "124 key up Escape",
             "160 key down Return", "164 key up Return", "150 capture menu-again", "260 quit"]
    text = run(program, data, work, "menus", lines)
    raw = [line.strip() for line in text.splitlines()]
    taken = [line for line in raw if line in [m[1] for m in MAIN_MENU]]
    check(taken[:1] == [MAIN_MENU[1][1]], "menus: Down and Enter take the second button, Settings (%s)" % taken)
    check(taken[1:] == [MAIN_MENU[0][1]],
          "menus: after Escape from Settings, Enter alone takes the menu's first button, %s (%s)"
          % (MAIN_MENU[0][0], taken[1:]))
    at = logged_frame(text, r"world-map\n?", 160)
    check(at is not None and at <= 164 + 8,
          "menus: the world map follows within a few frames of Enter's release at frame 164 (frame %s)" % at)
    # The program's output and errors went to one file, as to one terminal: each line of the play log shows once.
    with open(os.path.join(work, "menus", "menus.out"), encoding="utf-8", errors="replace") as f:
        out = f.read()
    for line in ('{111} start segment "main-menu"', '{222} start segment "world-map"'):
        check(out.count(line) == 1, "menus: the output shows %s once (%d times)" % (line, out.count(line)))


ROADS = {"walk": road_walk, "strike": road_strike, "grove": road_grove, "race": road_race, "retry": road_retry,
         "menus": road_menus}


def main():
    program, data = (os.path.abspath(a) for a in sys.argv[1:3])
    kept = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] not in ROADS else None
    work = work_folder(kept, "kt-play-")
    names = [a for a in sys.argv[3:] if a in ROADS] or list(ROADS)
    for name in names:
        ROADS[name](program, data, work)
    return finish("play", work, kept)


if __name__ == "__main__":
    sys.exit(main())
