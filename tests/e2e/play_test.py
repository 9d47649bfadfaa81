#!/usr/bin/python3
"""Short roads a keyboard-and-mouse player takes through the levels, each a run of the program headless (SDL's
offscreen driver, Mesa's llvmpipe, OpenAL's null driver) in a fresh copy of the data folder with a developer file
(so that the developer dashboard opens the levels and Ctrl+F7 logs the hero's position), at a fixed step of 20 ms a
frame, driven by an input script this file writes. What each run logs is checked against expectations computed here
from the level sources (markers, graphs, triggers, spawn points, the ground's size, the controller's walk speed) and
the scoring rules (finished_ref.py), never from the program's output. llvmpipe's drawing takes most of a run's time
and goes with the window's pixels, so the roads run in smaller windows of the same shape, the cursor's moves scaled to
them: in the small window (e2e_support.SMALL_WINDOW) but for grove_view and grove_coin, which run in one of 640 x 360
(VIEW_WINDOW); grove_view, grove_coin and gate, which read their captures, read them with the boxes and pixel counts
of their rules for the configuration's 1280 x 720 scaled to their window:

  walk    Forest Path, W held from the level's first frame: the logged positions stay on the ground and within reach
          of the path, and move along it away from the start at no less than half the walk speed.
  strike  Forest Path, W up the path to the first skeleton, then the left mouse button with the cursor moved down
          from the window's centre onto its body: the strikes kill the skeleton (the first monster's achievement), and the right button shoots
          without an unknown action.
  grove   Old Grove along the way its pale stones show on the grass: the stones lie on the level's path within
          the hero's reach of it from the gate to the end, and W, W with D and D walk him from stone to stone at the
          walk's pace; he keeps to the marked way, and the level is finished without a re-spawn, the results those
          the scoring gives for the gold, time and re-spawns logged, the level's gold that of its spawn points.
  grove_coin  Old Grove, the hero led to 5 m from the first coin, which lies to his right: the coin's light
          covers at least as many pixels of its place in the frame as a disc twice as wide as the 10 pixels it
          showed before it had one.
  grove_view  Old Grove, W alone from the level's first frame: the hero walks north across the ground to its rim
          and off it, and every capture while he is on the ground shows him in the middle of the frame.
  gate    Forest Path, W alone up the path: the gate talk's box lies across the path beside its gate, and the walk
          opens its dialog (the first line in its row of the dialog box).
  rank    Forest Path, W alone up the path (Return through the gate talk and the death menus): the skeletons,
          neither struck nor avoided, and the coins beside the path keep the walk below rank 3; the results are the
          scoring's for what they log, or the hero runs out of attempts.
  fought  Forest Path with the gamepad: both skeletons struck down with X, the stick over both rows of coins beside
          the path and the cup: all the level's gold, no re-spawn, rank 5 and its achievement.
  stand   Forest Path, W up the path to where the first skeleton comes, then no key: its slashes kill the hero
          within the time the damage, the hero's health and the regeneration give.
  race    Forest Run as a player comes to it, retail (no developer file), on the save of a player who has finished
          Forest Path and Old Grove: the main menu's PLAY, Enter on the map, where Forest Run is the level selected,
          and no key at all (the race controllers run the hero along the path). The run's clock shows white across
          the top of the frame. The run collects none of the coins, every one of which lies off the path (the line
          the hero keeps by himself), and takes longer than the level's target time, so the results are the
          scoring's with one bonus, the no-respawn one, and the level's first achievement.
  steer   The same start, hurried with W and steered with A and D through the rows of coins beside the path: all the
          level's gold within its target time, all five bonuses, rank 5, the results the scoring's, the level's
          achievements.
  side_a, side_d  The same start, A (or D) held for 5 s from the level's first frame, then no key: the race ends at
          its results, the scoring's.
  stump   Forest Run from the developer dashboard, A held until the hero runs on the line of the first stump: he
          runs into it, is past it within 2 s of game time, and the race ends at its results.
  retry   Forest Path, S off the ground's south edge, a wait in the death menu, then Enter on its first button,
          "Retry from checkpoint": the hero is re-spawned at the level's checkpoint 0, fights the first skeleton with
          the mouse, walks on with W, reads the gate talk's two lines with Return and finishes the level with one
          re-spawn, the results as the scoring gives them.
  menus   The main menu: Down and Enter open Settings, Escape leaves it, and Enter alone then takes the button the
          menu shows focused, its first (the play button, to the world map), within a few frames; the program's
          output and errors, sent to one file, show each play-log line once.
  settings  Settings opened from the main menu and stepped with Up, Down, Left and Right, once on the keyboard and
          once on a game controller's D-pad (the script's virtual pad, which adds the dead-zone row): the frame drawn
          in the step after each key shows the selection band (the skin's "ui/line_selection" colour over the row's
          box) on the row the keys give, counted through the screen's rows in their order with wrap-around and
          entered from Back at the first row (Down) or the last (Up); Left and Right move no band, and the save
          written at the quit holds each bar's value stepped by 0.1 for every Left or Right on its row.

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
sys.path.insert(0, os.path.join(HERE, "..", "Game", "Config"))
import finished_ref  # noqa: E402
import road_ref  # noqa: E402
import scenic_ref  # noqa: E402
import savedata_ref  # noqa: E402
import skeleton_ref  # noqa: E402
import png_probe  # noqa: E402
from e2e_support import SMALL_WINDOW, STEP_MS, check, check_exit, check_small_window, finish, program_with_window, \
    read_bytes, run_program, small_window_settings, work_folder  # noqa: E402

RUN_TIMEOUT = 900
# The window the application configuration opens. Old Grove's walk, which counts the hero's pixels against what the
# scene around him gives, runs in a window half as wide and as high (a quarter of its pixels): in the small window the
# hero's outline and the horizon's band weigh too much against him. Its coin's light is counted in the same window.
CONFIG_WINDOW = (1280, 720)
VIEW_WINDOW = (640, 360)


def mouse_move(frame, x, y, window=SMALL_WINDOW):
    """The input script's line moving the mouse at a frame by (x, y) pixels of a 1280 x 720 frame, scaled to the
    window the road runs in."""
    return "%d mouse move %d %d" % (frame, x * window[0] // CONFIG_WINDOW[0], y * window[1] // CONFIG_WINDOW[1])


def share(window):
    """The share of the configuration's pixels a window of its shape has: a figure's pixels go with it (the scene's
    projection scales with the window's height), and a fitted text's lose at most that share (see road_gate)."""
    return window[0] * window[1] / float(CONFIG_WINDOW[0] * CONFIG_WINDOW[1])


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


def actor_gold(data):
    """The gold each actor subclass carries, from its actor file."""
    gold_of = {}
    actors = os.path.join(data, "config", "actor")
    for name in os.listdir(actors):
        text = read(actors, name)
        sub = re.search(r'subclass = "([^"]*)"', text)
        gold = re.search(r'name = "gold"\s*value = ([0-9.]+)', text)
        if sub and gold:
            gold_of[sub.group(1)] = int(float(gold.group(1)))
    return gold_of


def level_gold(data, spawn_points):
    """The gold of a level's spawn points: each spawner's subclass, the gold its actor file carries."""
    gold_of = actor_gold(data)
    return sum(gold_of.get(s, 0) for s in re.findall(r'subclass = "([^"]*)"', read(data, spawn_points)))


def level_coins(data, spawn_points):
    """The spawners of a level that carry gold: (x, z, gold) each, their gold that of their actor file."""
    gold_of = actor_gold(data)
    coins = []
    for m in re.finditer(r'subclass = "([^"]*)"\s+position = "([^"]*)"', read(data, spawn_points)):
        if m.group(1) in gold_of:
            v = numbers(m.group(2))
            coins.append((v[0], v[2], gold_of[m.group(1)]))
    return coins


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


def run(program, data, work, name, lines, prepare=None, small=False, window=None):
    """The run of an input script in a fresh copy of the data folder: with the developer file, or retail when
    prepare is given, which then writes the player's user folder into the copy first. small: a road whose checks
    read no pixels runs in the small window (SMALL_WINDOW): in developer mode the configuration in the program's
    own folder opens it, retail the player's settings prepare writes. window: a developer-mode road runs in a window
    of that size, opened the same way."""
    if small:
        window = SMALL_WINDOW
    if window and not prepare:
        program = program_with_window(program, data, work, window)
    folder = os.path.join(work, name)
    shutil.copytree(data, folder)
    for leftover in ("kitewing01.tc", "Kitewing01-dev.tc"):
        if os.path.exists(os.path.join(folder, leftover)):
            os.remove(os.path.join(folder, leftover))
    if prepare:
        prepare(folder)
    else:
        open(os.path.join(folder, "Kitewing01-dev.tc"), "w").close()
    os.makedirs(os.path.join(folder, "frames"), exist_ok=True)
    script = os.path.join(folder, name + ".script")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    rc, text = run_program(program, folder, script, os.path.join(folder, "frames"),
                           os.path.join(folder, name + ".out"), RUN_TIMEOUT)
    check_exit(rc, name)
    if window:
        check_small_window(text, name, window)
    asserts = [line for line in text.splitlines() if "Assert failure" in line]
    check(not asserts, "%s: no assertion fails%s" % (name, (" (" + asserts[0] + ")") if asserts else ""))
    check("ignoring unknown action" not in text, "%s: every action played exists" % name)
    return text


def logged_positions(text):
    return [tuple(float(v) for v in m.groups())
            for m in re.finditer(r"dbg-pos set to \{(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\}", text)]


def is_figure(p):
    """A pixel of a figure on the meadow: neither the grass (green above red and blue) nor the sky (blue well above
    red), nor the black of a cleared frame."""
    r, g, b = p[0], p[1], p[2]
    grass = g >= r and g >= b
    sky = b > r + 20
    return not grass and not sky and r + g + b > 60


def figure_pixels(path):
    """The figure pixels in the middle of a capture (its middle third across, the middle two thirds down): where the
    scenic camera keeps its target, whatever the area, since it places itself at the area's distance behind the target
    along its view axis, turned by its small offset."""
    image = png_probe.read(path)
    x0, x1, y0, y1 = image.width // 3, 2 * image.width // 3, image.height // 6, 5 * image.height // 6
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if is_figure(image.pixel(x, y)))


def check_hero_in_view(name, folder, text, captures, least, half):
    """Each capture whose frame lies between two logged positions on the ground shows the hero in the middle of the
    frame (at least `least` figure pixels). Returns the number of captures checked."""
    at = logged_positions(text)
    frames = sorted(captures)
    checked, lost = 0, []
    for i, f in enumerate(frames):
        before, after = at[i] if i < len(at) else None, at[i + 1] if i + 1 < len(at) else None
        if not before or not after or not all(abs(p[0]) < half and abs(p[2]) < half for p in (before, after)):
            continue
        path = os.path.join(folder, "frames", "%s.png" % captures[f])
        if not os.path.exists(path):
            lost.append((f, "missing"))
            continue
        n = figure_pixels(path)
        checked += 1
        if n < least:
            lost.append((f, n))
    check(not lost, "%s: the hero is in the middle of every frame while he walks on the ground (at least %d figure "
          "pixels in each of %d captures; lost: %s)" % (name, least, checked, lost[:6]))
    return checked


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
    text = run(program, data, work, "walk", lines, small=True)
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
    # cursor's at the default mouse sensitivity, where it follows the mouse as the menus' pointer does. The road runs
    # in the small window, so the travel is that of 60 pixels in a 720 high one.
    lines = dashboard(level_index(data, "Forest01"))
    lines += ["115 key down W", "300 mouse down right", "310 mouse up right", "940 key up W",
              mouse_move(950, 0, 60)]
    presses = list(range(960, 1260, 40))
    for f in presses:
        lines += ["%d mouse down left" % f, "%d mouse up left" % (f + 10)]
    lines += ["1300 quit"]
    text = run(program, data, work, "strike", lines, small=True)
    m = re.search(r"^(\d{4})\[i\] steam +> unlocked achievement \"TROPHY__FIRST_MONSTER\"", text, re.M)
    check(m is not None, "strike: the mouse's strikes kill the first skeleton (its achievement is unlocked)")
    if m:
        check(int(m.group(1)) > presses[0], "strike: after the first left press (frame %s)" % m.group(1))


GROVE_SPAWNS = "forest/spawn-points-02.tc"


def way_marks(data, spawn_points):
    """The marks of a level's way on the ground: the spawners of the subclass "way-marker", (x, z) each, in the
    order of the file."""
    return [(v[0], v[2]) for v in (numbers(m.group(1)) for m in re.finditer(
        r'subclass = "way-marker"\s+position = "([^"]*)"', read(data, spawn_points)))]


def pickup_reach(data):
    """How far from a coin's centre the hero's touch takes it: his capsule's radius (cinderboy.tc) and the coin's
    sphere (coin-silver.tc)."""
    hero = read(data, "config/actor/cinderboy.tc")
    capsule = float(re.search(r"type = CapsuleY\s+extent \{\s*x = ([0-9.]+)", hero).group(1))
    coin = float(re.search(r"type = Sphere\s+extent \{\s*x = ([0-9.]+)",
                           read(data, "config/actor/coin-silver.tc")).group(1))
    return capsule + coin


def walk_pace(data):
    """The hero's walking speed at the fixed step: the controller holds him to walk_max_velocity each frame and the
    walk's forward force (hero_walk.tc) on his mass (cinderboy.tc) adds a step's acceleration before he moves."""
    force = float(re.search(r"forward_force = ([0-9.]+)", read(data, "config/action/hero_walk.tc")).group(1))
    mass = float(re.search(r"mass = ([0-9.]+)", read(data, "config/actor/cinderboy.tc")).group(1))
    return walk_speed(data) + force / mass * STEP_MS / 1000.0


def walk_keys(points, pace, first):
    """Script lines that walk the hero through the points in order from the frame first, the camera facing north
    (W north, S south, D east, A west): each leg is split into a part with one key alone and a part with two (45
    degrees between them), the diagonal first, each as long as its share of the leg at the pace. Returns the lines
    and the frame the walk ends."""
    lines, held, t = [], set(), float(first)
    diagonal = math.sqrt(0.5)

    def hold(keys, at):
        for k in sorted(held - keys):
            lines.append("%d key up %s" % (round(at), k))
        for k in sorted(keys - held):
            lines.append("%d key down %s" % (round(at), k))
        held.clear()
        held.update(keys)

    for a, b in zip(points, points[1:]):
        dx, dz = abs(b[0] - a[0]), abs(b[1] - a[1])
        across, along = "D" if b[0] >= a[0] else "A", "W" if b[1] >= a[1] else "S"
        both = min(dx, dz) / diagonal
        alone, key = (dz - dx, along) if dz >= dx else (dx - dz, across)
        for keys, length in (((along, across), both), ((key,), alone)):
            if length > 1e-6:
                hold(set(keys), t)
                t += length / pace * 1000.0 / STEP_MS
    hold(set(), t)
    return lines, int(round(t))


def check_way(data, spawn_points, graph, triggers):
    """The way's marks against the level's path: on it within the hero's reach, in its order, no more than 4 m apart
    and from the start to the end trigger, and every coin within reach of the marked way. Returns the marks."""
    marks = way_marks(data, spawn_points)
    if not check(len(marks) >= 2, "grove: the way is marked on the ground (%d marks)" % len(marks)):
        return []
    path = graph_path(data, graph)
    reach = pickup_reach(data)
    placed = [path_progress(path, (x, 0, z)) for x, z in marks]
    worst = max(off for _, off in placed)
    check(worst <= reach, "grove: every mark lies on the path within the hero's reach of %.2f m (at most %.2f)"
          % (reach, worst))
    check(all(b[0] > a[0] for a, b in zip(placed, placed[1:])), "grove: the marks follow the path in its order")
    start = marker(data, "forest/markers-02.tc", "start")
    x0, x1, z0, z1 = trigger_box(data, triggers, "end")
    end = (min(max(marks[-1][0], x0), x1), min(max(marks[-1][1], z0), z1))
    gaps = [math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip([(start[0], start[2])] + marks, marks + [end])]
    check(max(gaps) <= 4.0, "grove: a mark every 4 m at most from the gate to the end trigger (the widest gap %.2f m)"
          % max(gaps))
    way = [(x, 0, z) for x, z in marks]
    off = [path_progress(way, (x, 0, z))[1] for x, z, _ in level_coins(data, spawn_points)]
    check(bool(off) and max(off) <= reach, "grove: every coin lies within the hero's reach of the marked way (at most "
          "%.2f m)" % (max(off) if off else -1))
    return marks


def road_grove(program, data, work):
    # From the grove gate from stone to stone, and on past the last one along its heading into the end trigger; the
    # hero's position every second on the way.
    marks = check_way(data, GROVE_SPAWNS, "forest/graphs-02.tc", "forest/triggers-02.tc")
    if not marks:
        return
    start = marker(data, "forest/markers-02.tc", "start")
    (ax, az), (bx, bz) = marks[-2], marks[-1]
    ahead = 4.0 / math.hypot(bx - ax, bz - az)
    route = [(start[0], start[2])] + marks + [(bx + (bx - ax) * ahead, bz + (bz - az) * ahead)]
    keys, last = walk_keys(route, walk_pace(data), 120)
    lines = dashboard(level_index(data, "Forest02")) + keys + positions_every(150, last, 50)
    lines += ["%d quit" % (last + 500)]
    text = run(program, data, work, "grove", lines, small=True)
    at = logged_positions(text)
    way = [(x, 0, z) for x, z in route]
    walked = [p for p in at if path_progress(way, p)[0] < path_progress(way, (marks[-1][0], 0, marks[-1][1]))[0]]
    worst = max((path_progress(way, p)[1] for p in walked), default=None)
    check(len(walked) >= 20 and worst <= 1.5, "grove: the hero keeps within 1.5 m of the marked way (%d positions, "
          "at most %s m off)" % (len(walked), worst))
    got = check_results("grove", text, data, 1020, GROVE_SPAWNS)
    if got:
        check(got[1] == 0, "grove: without a re-spawn (%d)" % got[1])


def scenic_area(data, level, name):
    """The named area of a level's scenic camera (its location's block "camera") as the scenic camera's model reads
    it."""
    location = scenic_ref.get(scenic_ref.parse(read(data, level)), "location", [])
    areas = scenic_ref.config(scenic_ref.get(location, "camera", []))["areas"]
    return next(area for area in areas if area["name"] == name)


def project(point, eye, up, view, window):
    """The pixel of a world point seen from eye along view (no roll: right is +x), with the mission camera's 85
    degrees across the window (road_ref.py)."""
    tan_x = road_ref.FOV_TAN_X
    tan_y = tan_x * window[1] / window[0]
    v = [point[i] - eye[i] for i in range(3)]
    y = sum(v[i] * up[i] for i in range(3))
    z = sum(v[i] * view[i] for i in range(3))
    return (1.0 + v[0] / (z * tan_x)) * window[0] / 2.0, (1.0 - y / (z * tan_y)) * window[1] / 2.0


def is_coin_light(p):
    """A light pixel on the meadow at dusk: every channel 110 or more, near the frame's white (the post effect's
    curve keeps the brightest white below 150), where the grass is dark green and its shadows darker."""
    return min(p[0], p[1], p[2]) >= 110


def road_grove_coin(program, data, work):
    # From the grove gate west and north with W and A, then north with W to 5 m west of the first coin: it lies to
    # the hero's right, clear of him in the frame. He stands 2 s, the scenic camera settles behind him (each frame
    # closes k x step of its distance), and the frame is captured. What shows the coin from afar lies above its
    # body's foot and the pale stone under it: the box from 0.45 m to 1 m above the ground and 0.5 m to either side
    # round the coin's spawn point, seen from the camera's place (the next stone of the way, 3 m beyond, shows above
    # and left of it). A coin a player finds from afar shows there a light at least twice as wide as the grey speck
    # of about 10 pixels across (at 1280 x 720) the issue found: a disc 20 pixels across, scaled to the window.
    start = marker(data, "forest/markers-02.tc", "start")
    coin = next((x, z) for x, z, g in level_coins(data, GROVE_SPAWNS))
    stand = (coin[0] - 5.0, coin[1])
    turn = (stand[0], start[2] + abs(stand[0] - start[0]))
    keys, stop = walk_keys([(start[0], start[2]), turn, stand], walk_pace(data), 120)
    lines = dashboard(level_index(data, "Forest02")) + ["116 mouse move 4000 4000"] + keys
    lines += positions_every(stop + 100, stop + 101, 1) + ["%d capture coin" % (stop + 104), "%d quit" % (stop + 110)]
    text = run(program, data, work, "grove_coin", lines, window=VIEW_WINDOW)
    at = logged_positions(text)
    if not check(bool(at), "grove_coin: the hero's position is logged"):
        return
    hero = at[-1]
    away = math.hypot(coin[0] - hero[0], coin[1] - hero[2])
    check(abs(away - 5.0) <= 0.5 and coin[0] - hero[0] > 4.0,
          "grove_coin: the hero stands 5 m from the coin, which lies to his right (%.2f m)" % away)
    place, up, view = road_ref.camera(scenic_area(data, "level-Forest02.tc", "meadow-south"))
    eye = (hero[0] + place[0], hero[1] + place[1], hero[2] + place[2])
    xy = [project(c, eye, up, view, VIEW_WINDOW) for c in road_ref.corners(
        (coin[0] - 0.5, coin[0] + 0.5), (0.45, 1.0), (coin[1] - 0.5, coin[1] + 0.5))]
    x0, y0 = max(0, int(min(x for x, _ in xy))), max(0, int(min(y for _, y in xy)))
    x1, y1 = min(VIEW_WINDOW[0], int(max(x for x, _ in xy)) + 1), min(VIEW_WINDOW[1], int(max(y for _, y in xy)) + 1)
    path = os.path.join(work, "grove_coin", "frames", "coin.png")
    if not check(os.path.exists(path), "grove_coin: the frame is captured"):
        return
    image = png_probe.read(path)
    lit = sum(1 for y in range(y0, y1) for x in range(x0, x1) if is_coin_light(image.pixel(x, y)))
    least = math.pi * 10.0 ** 2 * share(VIEW_WINDOW)
    check(lit >= least, "grove_coin: the coin at 5 m lights at least %.0f pixels of its box %s (%d)"
          % (least, (x0, y0, x1, y1), lit))


def road_grove_view(program, data, work):
    # Old Grove, W held from the level's first frame and nothing else: the camera faces north in both its areas, so
    # the hero walks north from the grove gate (-32, -34) past the path's turn, across the ground to its north rim
    # and off it. A capture every 2 s, each between two positions logged 1 s before and after it; the cursor is
    # moved to the window's corner first, out of the frame's middle. The hero must cover at least 1000 pixels of a
    # 1280 x 720 frame's middle, the share of them its window has here.
    first, last, every = 200, 2900, 100
    lines = dashboard(level_index(data, "Forest02")) + ["115 key down W", "116 mouse move 4000 4000"]
    captures = {f: "c%d" % f for f in range(first, last, every)}
    lines += ["%d capture %s" % (f, c) for f, c in captures.items()]
    lines += positions_every(first - every // 2, last, every) + ["%d quit" % (last + 50)]
    text = run(program, data, work, "grove_view", lines, window=VIEW_WINDOW)
    half = ground_half_size(data)
    at = logged_positions(text)
    start = marker(data, "forest/markers-02.tc", "start")
    check(bool(at) and math.hypot(at[0][0] - start[0], at[0][2] - start[2]) < 2.0,
          "grove_view: the hero starts at the start marker %s (%s)" % (start, at[0] if at else None))
    on_ground = [p for p in at if abs(p[0]) < half and abs(p[2]) < half]
    # The walk lost the hero from 24 s on, where he passes z = 0; he must be followed to the north rim.
    check(bool(on_ground) and on_ground[-1][2] > half - 6.0,
          "grove_view: W alone walks the hero north across the ground to its rim (last z on the ground %s, rim %g)"
          % (on_ground[-1][2] if on_ground else None, half))
    least = int(1000 * share(VIEW_WINDOW))
    checked = check_hero_in_view("grove_view", os.path.join(work, "grove_view"), text, captures, least, half)
    check(checked >= 20, "grove_view: at least 20 captures on the ground are checked (%d)" % checked)


def trigger_box(data, path, name):
    """The named trigger's box on the ground plane: (x0, x1, z0, z1) from its position and its scale, the box's full
    size."""
    m = re.search(r'name = "%s"\s+shape = "Box"\s+position = "([^"]*)"\s+scale = "([^"]*)"' % name, read(data, path))
    (x, _, z), (sx, _, sz) = numbers(m.group(1)), numbers(m.group(2))
    return x - sx / 2, x + sx / 2, z - sz / 2, z + sz / 2


def dialog_row_pixels(path, data):
    """The pixels of the dialog's first text row box in the small window, in the speaker's colour of the gate talk's
    first line (the dialog box's layout and the comics' colours as the dev-keys road reads them)."""
    import dev_keys_test
    image = png_probe.read(path)
    return png_probe.count_in_box(image, dev_keys_test.dialog_row_box(0, *SMALL_WINDOW),
                                  dev_keys_test.speaker_colour(data, "panda"), 24)


def road_gate(program, data, work):
    # Forest Path, W held from the level's first frame up the path, through the first skeleton's fight (the hero
    # walks on, pushed aside, as a player who only holds W is) to the gate talk; captures every second from frame
    # 900 and one at 400 before any talk. The talk's box must lie across the path, and the dialog it names must
    # open: its first line in the first row's box, 300 pixels more than before the talk in a 1280 x 720 frame and
    # the small window's share of them here. The row's text keeps the font's size where it fits its box and shrinks
    # to it where it does not; the box's height goes with the window's, so the text shrinks by the window's scale at
    # most and keeps at least the window's share of its pixels.
    x0, x1, z0, z1 = trigger_box(data, "forest/triggers.tc", "gate-talk")
    path = graph_path(data, "forest/graphs.tc")
    crossing = [p for p in path if x0 <= p[0] <= x1] and any(
        x0 <= a[0] <= x1 and x0 <= b[0] <= x1 and min(a[2], b[2]) <= z1 and max(a[2], b[2]) >= z0
        for a, b in zip(path, path[1:]))
    check(bool(crossing), "gate: the gate talk's box x %g..%g, z %g..%g lies across the path" % (x0, x1, z0, z1))
    gate = re.search(r'name = "gate"\s+class = "Decoration"\s+subclass = "(\w+)"\s+position = "([^"]*)"',
                     read(data, "forest/spawn-points.tc"))
    check(gate is not None and math.hypot(numbers(gate.group(2))[0] - (x0 + x1) / 2,
                                          numbers(gate.group(2))[2] - (z0 + z1) / 2) < 6.0,
          "gate: a gate stands within 6 m of the talk (%s)" % (gate.group(2) if gate else None))
    captures = {f: "g%d" % f for f in range(900, 2400, 50)}
    corner = mouse_move(116, 1270, 710)
    lines = dashboard(level_index(data, "Forest01")) + ["115 key down W", corner, "400 capture before"]
    lines += ["%d capture %s" % (f, c) for f, c in captures.items()] + ["2420 quit"]
    text = run(program, data, work, "gate", lines, small=True)
    folder = os.path.join(work, "gate", "frames")
    if not check(os.path.exists(os.path.join(folder, "before.png")), "gate: the frame before the talk is captured"):
        return
    before = dialog_row_pixels(os.path.join(folder, "before.png"), data)
    shown = [f for f, c in sorted(captures.items()) if os.path.exists(os.path.join(folder, c + ".png"))
             and dialog_row_pixels(os.path.join(folder, c + ".png"), data) >= before + 300 * share(SMALL_WINDOW)]
    check(bool(shown), "gate: W held up the path opens the gate talk's dialog (its first line first shows at frame "
          "%s)" % (shown[0] if shown else None))
    check("player death by" not in text, "gate: the hero is alive at the talk")


def road_rank(program, data, work):
    # Forest Path with W held from the level's first frame and nothing else but Return, pressed every eight frames
    # from the first fight on (it moves the gate talk on once each of its lines shows, a death menu's Return retries
    # at the checkpoint, and the results' leads on): the skeletons are neither struck nor avoided and no coin off the
    # path is looked for. The level's gold beside the path and its fights keep a walker below rank 3: the results
    # are the scoring's for the gold, time and re-spawns logged and below 3, or the hero dies once more than the
    # normal difficulty's retries allow.
    lines = dashboard(level_index(data, "Forest01")) + ["115 key down W"]
    for f in range(1000, 6000, 8):
        lines += ["%d key down Return" % f, "%d key up Return" % (f + 3)]
    lines += ["6000 key up W", "6100 quit"]
    text = run(program, data, work, "rank", lines, small=True)
    retries = [int(v) for v in re.findall(r"max_retry_count = (\d+)", read(data, "Kitewing01-app.tc"))][1]
    if "level complete" not in text:
        deaths = re.findall(r"player death by \"([^\"]*)\"", text)
        check(len(deaths) > retries and "Fall" not in deaths,
              "rank: the walk runs out of attempts, %d deaths by the skeletons' hits for %d retries (%s)"
              % (len(deaths), retries, deaths))
        return
    got = check_results("rank", text, data, 1010, "forest/spawn-points.tc")
    if got:
        check(got[0] < 3, "rank: W alone past the skeletons ends below rank 3 (rank %d, %d re-spawns)" % got)


def road_fought(program, data, work):
    # Forest Path played with the gamepad as a player who fights and looks for the coins: X, 0.8 s apart from the
    # frame the controls are free, strikes the enemy within 2 m that a blow can hurt (the one before him, else the
    # nearest), and the left stick walks him west of the path over the row of coins there to the first skeleton,
    # back to the path through the gate talk and the second skeleton's fight, east over the row of coins past the
    # crate, west just past that row's gold coin, along the cup's line and over the gold cup, and north into the end.
    # Both skeletons fall, no blow takes his health, and every coin and the cup are his: the results are the
    # scoring's for the gold, time and re-spawns logged, with all the level's gold, no re-spawn and rank 5, and the
    # level's rank-5 achievement is unlocked.
    full = 32767
    moves = [(205, -full, -full), (375, 0, -full), (1120, full, -full), (1280, 0, -full), (2520, full, -full),
             (2696, 0, -full), (2950, -full, 0), (3085, 0, -full)]
    lines = dashboard(level_index(data, "Forest01"))
    for f, x, y in moves:
        lines += ["%d pad axis leftx %d" % (f, x), "%d pad axis lefty %d" % (f, y)]
    for f in range(200, 4000, 40):
        lines += ["%d pad down x" % f, "%d pad up x" % (f + 4)]
    # Return through the gate talk's lines, and the hero's position every 40 frames (Ctrl+F7) for a look afterwards.
    for f in range(1900, 2300, 8):
        lines += ["%d key down Return" % f, "%d key up Return" % (f + 3)]
    lines += positions_every(120, 4000, 40) + ["4000 quit"]
    text = run(program, data, work, "fought", lines, small=True)
    check("player death by" not in text, "fought: the hero lives through both fights")
    check(len(re.findall(r"player hit by", text)) < 4, "fought: the skeletons' blows leave him standing")
    got = check_results("fought", text, data, 1010, "forest/spawn-points.tc")
    m = re.search(r"level complete\n  gold : (\d+) / (\d+)\n", text)
    if got and m:
        check(int(m.group(1)) == level_gold(data, "forest/spawn-points.tc"),
              "fought: every coin and the cup are collected (%s of %s)" % m.groups())
        check(got == (5, 0), "fought: rank 5 without a re-spawn (rank %d, %d re-spawns)" % got)
        unlocked = set(re.findall(r'unlocked achievement "(TROPHY__[A-Z0-9_]+)"', text))
        check("TROPHY__FOREST1_COMPLETED" in unlocked, "fought: the level's rank-5 achievement is unlocked")


def stand_on_path(data):
    """Script lines of a walk with W from the start up the path to the place where the first skeleton, which sees
    the hero from its spawn point at its behaviour's sight, meets him: released 6 m short of its spawn point's z,
    the hero standing still from then on. Returns the lines, the frame he stops and where (the path's x)."""
    start = marker(data, "forest/markers.tc", "start")
    spawn = [p for p in skeleton_ref.spawns() if p[0] == "skeleton-1"][0]
    stop_z = spawn[1][2] - 6.0
    frames = int(math.ceil((stop_z - start[2]) / walk_speed(data) * 1000.0 / STEP_MS))
    stop = 115 + frames
    lines = dashboard(level_index(data, "Forest01"))
    # The cursor a little below the middle of the small window the road runs in (640, 400 of 1280 x 720).
    cursor = mouse_move(116, 640, 400)
    return lines + ["115 key down W", cursor, "%d key up W" % stop], stop, (start[0], 0.0, stop_z)


def death_bound(data):
    """The most seconds a standing hero outlives the first slash of a skeleton in reach at the normal difficulty,
    every slash landing: the slashes that take its health at vitality 1 (the rules), each cycle of wind-up, slash
    (0.75 s) and pause giving back cycle / period of the whole bar."""
    b = skeleton_ref.behaviour()
    hero_hp, _, slash, _, _, _, _ = skeleton_ref.fight(b)
    period = [float(v) for v in re.findall(r"health_regeneration_period = ([0-9.]+)",
                                           read(data, "Kitewing01-app.tc"))][1]
    cycle = b["WindUp"] + skeleton_ref.SLASH + b["Pause"]
    net = slash - cycle / period * hero_hp
    if net <= 0:
        return None
    return math.ceil(hero_hp / net) * cycle


def road_stand(program, data, work):
    # Forest Path: W up the path to where the first skeleton comes, then nothing: the skeleton's slashes kill the
    # hero, a death by its hit, within the bound the rules give once it is there (its walk to him allowed 20 s).
    lines, stop, _ = stand_on_path(data)
    bound = death_bound(data)
    if not check(bound is not None, "stand: a skeleton's slashes outrun the health regeneration (%s s)" % bound):
        return
    last = stop + int((20.0 + bound) * 1000.0 / STEP_MS)
    lines += ["%d quit" % (last + 100)]
    text = run(program, data, work, "stand", lines, small=True)
    # The death's line carries the level's clock (minutes, seconds and hundredths since the level's start).
    m = re.search(r"(\d+):(\d\d)'(\d\d)  player death by \"([^\"]*)\"", text)
    check(m is not None and m.group(4) != "Fall",
          "stand: the hero who stands still dies by the skeleton's hits (%s)" % (m.group(0) if m else None))
    if m:
        died = int(m.group(1)) * 60 + int(m.group(2)) + int(m.group(3)) / 100.0
        limit = (last - 115) * STEP_MS / 1000.0
        check(died <= limit, "stand: within %.1f s of the level's start (20 s for its walk and %.1f s of slashes "
              "after the stop at frame %d; died at %.2f s)" % (limit, bound, stop, died))


# ---- Forest Run as a player comes to it ----

RACE_UID = 1030
RACE_SPAWNS = "forest/spawn-points-race01.tc"
# The save of a player who has played Forest Path and Old Grove to their ends with all their gold and without a
# re-spawn (savedata_ref.py's writer): the program's first profile with the forest's first three levels unlocked,
# and the settings at their defaults, so that the program opens on the main menu. The map selects the last level
# unlocked, Forest Run.
def player_after_two_levels(data):
    def prepare(folder):
        p = savedata_ref.program_first_profile()
        # The race's checks read no pixels: the player's window is the small one (mode 1, a window of that size).
        small_window_settings(p)
        gold = {1010: level_gold(data, "forest/spawn-points.tc"), 1020: level_gold(data, "forest/spawn-points-02.tc")}
        p["level_info"] = [savedata_ref.level(uid, g, g, 0, 0, 5) for uid, g in sorted(gold.items())]
        p["level_info"].append(savedata_ref.level(RACE_UID, 0, 0, 0, 0, 0))
        p["gold"] = {"collected": sum(gold.values()), "available": sum(gold.values())}
        store = os.path.join(folder, "xdg", "Brightfold", "KTW1R-steam")
        os.makedirs(store)
        with open(os.path.join(store, "savedata.bin"), "wb") as f:
            f.write(savedata_ref.save_text(0, [p]))
        with open(os.path.join(folder, "kitewing01.tc"), "wb") as f:
            f.write(road_ref.settings_text())
    return prepare


# The main menu at once, PLAY (focused first) with Enter, the map's first frame on the 64th, and Enter on it 1.5 s
# later: Forest Run loads on frame RACE_LOAD and the hero runs from then on.
RACE_LOAD = 137
START_LINES = ["60 key down Return", "64 key up Return", "136 key down Return", "140 key up Return"]


def check_race_results(name, text, data):
    """The race's results against the scoring rules; returns (rank, gold, max_gold) or None."""
    got = check_results(name, text, data, RACE_UID, RACE_SPAWNS)
    m = re.search(r"level complete\n  gold : (\d+) / (\d+)\n", text)
    if not got or not m:
        return None
    check(got[1] == 0, "%s: no re-spawn" % name)
    return got[0], int(m.group(1)), int(m.group(2))


def check_race_start(name, text):
    check(re.search(r"level-Race01\.tc", text) is not None, "%s: the map's Enter plays Forest Run" % name)


def check_trophies(name, text, rank):
    unlocked = set(re.findall(r'unlocked achievement "(TROPHY__[A-Z0-9_]+)"', text))
    check("TROPHY__FOREST3_FINISHED" in unlocked, "%s: the race's achievement is unlocked" % name)
    check(("TROPHY__FOREST3_COMPLETED" in unlocked) == (rank == 5),
          "%s: its rank-5 achievement is unlocked exactly with rank 5 (rank %d)" % (name, rank))


def bonuses(text):
    """The bonus lines of the logged results' scoring."""
    start = text.find("scoring:\n")
    end = text.find("rank = ", start)
    return re.findall(r"  (\S[^\n]* bonus)\n", text[start:end]) if start >= 0 and end >= 0 else []


def clock_pixels(path):
    """The near-white pixels in the capture's band across the top (its upper fifth, middle third across), where the
    HUD draws the race's clock in white over the sky."""
    image = png_probe.read(path)
    x0, x1, y1 = image.width // 3, 2 * image.width // 3, image.height // 5
    return sum(1 for y in range(0, y1) for x in range(x0, x1) if min(image.pixel(x, y)[:3]) >= 230)


# The race's clock is read from a capture 10 s into the run, and from one of the map before it, which has none.
CLOCK_FRAME = RACE_LOAD + 500


def road_race(program, data, work):
    lines = START_LINES + ["100 capture map", "%d capture clock" % CLOCK_FRAME, "1900 quit"]
    text = run(program, data, work, "race", lines, player_after_two_levels(data), small=True)
    frames = os.path.join(work, "race", "frames")
    shown = [clock_pixels(os.path.join(frames, n + ".png")) if os.path.exists(os.path.join(frames, n + ".png"))
             else None for n in ("map", "clock")]
    check(shown[0] is not None and shown[1] is not None and shown[1] >= 12 and shown[1] > 3 * shown[0],
          "race: the run's clock shows white across the top of the frame (%s near-white pixels there, %s on the map)"
          % (shown[1], shown[0]))
    check_race_start("race", text)
    path = graph_path(data, "forest/graphs-race01.tc")
    coins = level_coins(data, RACE_SPAWNS)
    check(bool(coins), "race: the race has coins (%d)" % len(coins))
    # The hero's capsule (radius 0.3) touches a coin's sphere (0.5) within 0.8 m; left alone he keeps within a
    # metre of the path, so a coin 2 m or more off it stays where it is.
    nearest = min(path_progress(path, (x, 0, z))[1] for x, z, _ in coins) if coins else 0
    check(nearest >= 2.0, "race: every coin lies 2 m or more off the path (the nearest %.2f m)" % nearest)
    got = check_race_results("race", text, data)
    if got:
        rank, gold, max_gold = got
        # Left alone the hero takes longer than the level's target time and collects no coin: no time bonus, no
        # gold bonus, only the no-respawn bonus.
        check(gold == 0, "race: the run left alone collects no coin (%d gold)" % gold)
        got_bonuses = bonuses(text)
        check(got_bonuses == ["no-respawn bonus"] and rank == 1,
              "race: the run left alone earns one bonus, the no-respawn one (%s, rank %d)" % (got_bonuses, rank))
        check_trophies("race", text, rank)


# The player's hurried run: W held from the level's first frames (the run at twice the speed), and the side keys
# pressed where the rows of coins lie beside the path: A onto the first row left of the third edge (the run keeps a
# side step, aimed along the path), D back off the kerb onto the second row left of the fifth, and A again onto the
# last row left of the last edge. (key, first frame, last frame) after the level has loaded, a player's timing.
HURRY = [("W", 16, 1086), ("A", 198, 253), ("D", 476, 509), ("A", 630, 661)]


def steer_lines():
    lines = []
    for key, first, last in HURRY:
        lines += ["%d key down %s" % (RACE_LOAD + first, key), "%d key up %s" % (RACE_LOAD + last, key)]
    return lines


def road_steer(program, data, work):
    lines = START_LINES + steer_lines() + ["1900 quit"]
    text = run(program, data, work, "steer", lines, player_after_two_levels(data), small=True)
    check_race_start("steer", text)
    got = check_race_results("steer", text, data)
    if got:
        rank, gold, max_gold = got
        values = sorted(g for _, _, g in level_coins(data, RACE_SPAWNS))
        check(max_gold == sum(values), "steer: the results count the coins' gold")
        check(gold == max_gold, "steer: every coin of the level's %d gold (%d)" % (max_gold, gold))
        check(len(bonuses(text)) == 5 and rank == 5, "steer: all five bonuses, rank 5 (%s, rank %d)"
              % (bonuses(text), rank))
        check_trophies("steer", text, rank)


# A side key held for 5 s from the level's first frame and then no key: the hero is carried aside as far as the
# course lets him and runs on to the finish, or falls and is re-spawned; either way the race ends, at its results.
SIDE_HELD = 250


def road_side(key):
    def road(program, data, work):
        name = "side_" + key.lower()
        lines = START_LINES + ["%d key down %s" % (RACE_LOAD, key), "%d key up %s" % (RACE_LOAD + SIDE_HELD, key),
                               "2600 quit"]
        text = run(program, data, work, name, lines, player_after_two_levels(data), small=True)
        check_race_start(name, text)
        got = check_results(name, text, data, RACE_UID, RACE_SPAWNS)
        check(got is not None, "%s: %s held %.0f s, then no key: the race ends at its results"
              % (name, key, SIDE_HELD * STEP_MS / 1000.0))
    return road


def spawner_position(data, path, name):
    m = re.search(r'name = "%s".*?position = "([^"]*)"' % name, read(data, path))
    return numbers(m.group(1)) if m else None


def road_stump(program, data, work):
    # Forest Run from the developer dashboard, A held from just after the second bend for as long as carries the
    # hero onto the line of the first stump, then no key; the hero's position every 5 frames.
    first, last, every = 120, 1900, 5
    lines = dashboard(level_index(data, "Race01")) + ["480 key down A", "556 key up A"]
    lines += positions_every(first, last, every) + ["%d quit" % last]
    text = run(program, data, work, "stump", lines, small=True)
    stump = spawner_position(data, RACE_SPAWNS, "stump-1")
    at = logged_positions(text)
    # The hero's capsule (radius 0.3) meets the stump's body (radius 0.3) at 0.6 m between their axes.
    near = [i for i, p in enumerate(at) if math.hypot(p[0] - stump[0], p[2] - stump[2]) < 0.7 and p[2] < stump[2]]
    if not check(bool(near), "stump: the hero runs into the stump at %s (the nearest %.2f m)"
                 % (stump, min(math.hypot(p[0] - stump[0], p[2] - stump[2]) for p in at) if at else -1)):
        return
    # A moment: within 2 s of game time from running into it he is 1 m past it.
    within = int(2000 / STEP_MS / every)
    past = [p for p in at[near[0]:near[0] + within + 1] if p[2] > stump[2] + 1.0]
    check(bool(past), "stump: within 2 s of running into the stump the hero is past it (%s)"
          % (at[min(near[0] + within, len(at) - 1)],))
    got = check_results("stump", text, data, RACE_UID, RACE_SPAWNS)
    check(got is not None, "stump: the race ends at its results")


def road_retry(program, data, work):
    # S from the start to the ground's south edge (10 m) and off it; Enter in the death menu 7 s after the fall; the
    # hero's position when the re-spawn's fade has ended; W a little, the left button on the skeleton that comes,
    # W on to the end.
    lines = dashboard(level_index(data, "Forest01"))
    lines += ["115 key down S", "600 key up S", "800 key down Return", "804 key up Return"]
    lines += positions_every(1000, 1001, 40) + ["1004 key down W", "1080 key up W"]
    for f in range(1100, 1420, 40):
        lines += ["%d mouse down left" % f, "%d mouse up left" % (f + 10)]
    # The skeletons run after a hero who walks on, so from here on he is played with the gamepad: its left stick held
    # forward walks him on as W does, and its X, 0.8 s apart on the way, strikes the nearest enemy within 2 m down
    # before their slashes take his health (the controls follow the device used last, so W would stop with the
    # first X). The gate talk on the way locks the controls and opens its dialog; Return, pressed every eight frames,
    # moves on once each of its lines shows, and the next X gives the controls back to the stick.
    lines += ["1420 pad axis lefty -32767", "3600 pad axis lefty 0", "3700 quit"]
    for f in range(1700, 1950, 8):
        lines += ["%d key down Return" % f, "%d key up Return" % (f + 3)]
    for f in list(range(1420, 1700, 40)) + list(range(1960, 2600, 40)):
        lines += ["%d pad down x" % f, "%d pad up x" % (f + 4)]
    text = run(program, data, work, "retry", lines, small=True)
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
    text = run(program, data, work, "menus", lines, small=True)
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


# The settings screen's rows: the colour of the selection band that the menu skin lays over the selected row
# ("ui/line_selection", data/CMakeLists.txt), the UI parameters' button height (data/config/param.tc), and the rows in
# the screen's order, each with the save's name of the bar it steps (None for the rows that are not bars). The
# resolution row shows only in a screen mode other than 0, the dead-zone row only with a game controller.
BAND_COLOUR = (0xFF, 0xA0, 0x00)
BUTTON_HEIGHT = 0.1
SETTINGS_ROWS = [("s.sm", None), ("s.sr", None), ("s.ms", "mouse_sensitivity"), ("s.gp", "gamepad_dead_zone"),
                 ("s.psvol", "sfx_volume"), ("s.pmvol", "music_volume"), ("s.plng", None)]
# A first start's settings (the save's defaults).
FIRST_SETTINGS = savedata_ref.defaults(savedata_ref.SETTINGS)
SETTINGS_DEFAULTS = dict(FIRST_SETTINGS["audio"], **FIRST_SETTINGS["input"])


def settings_rows(mode, pad):
    return [r for r in SETTINGS_ROWS if (r[0] != "s.sr" or mode != 0) and (r[0] != "s.gp" or pad)]


def settings_row_boxes(rows, height):
    """Each row's pixel rows (top, bottom) in a frame of that height: the rows stack from 0.06 of the height, each
    0.85 button heights high, a tenth of a row's height after the mouse sensitivity's row and after every bar row
    below it."""
    rh, y, boxes, bars = 0.85 * BUTTON_HEIGHT, 0.06, [], False
    for name, bar in rows:
        top = int(y * height)
        boxes.append((top, top + int(rh * height)))
        y += rh
        bars = bars or name == "s.ms"
        if bars and bar:
            y += 0.1 * rh
    return boxes


def band_share(image, box):
    """The share of the row's pixels in the band's colour within 2/255 per channel: the row between the screen's
    side margins of 0.06 of the height, less its edge lines."""
    top, bottom = box
    margin = int(0.06 * image.height)
    area = (image.width - 2 * margin) * (bottom - top - 2)
    return png_probe.count_in_box(image, (margin, top + 1, image.width - margin, bottom - 1), BAND_COLOUR, 2) / area


def settings_model(rows, keys):
    """The row marked after each key (None before any: the screen opens on Back) and the bars' values at the end:
    Up and Down step through the rows with wrap-around, from Back to the last row or the first; Left and Right step
    the marked row's bar by 0.1, held within [0, 1]."""
    at, marked, values = None, [], dict(SETTINGS_DEFAULTS)
    for key in keys:
        if key in ("Up", "dpup"):
            at = len(rows) - 1 if at is None else (at - 1) % len(rows)
        elif key in ("Down", "dpdown"):
            at = 0 if at is None else (at + 1) % len(rows)
        elif at is not None and rows[at][1]:
            step = 0.1 if key in ("Right", "dpright") else -0.1
            values[rows[at][1]] = min(1.0, max(0.0, values[rows[at][1]] + step))
        marked.append(at)
    return marked, values


def road_settings(program, data, work):
    # The language list's English; Down and Enter on the main menu: Settings. Then each key pressed for three
    # frames, 20 frames apart, and the frame of the step after its press captured. Left and Right act only on bar
    # rows here: the screen mode's would change the window, the language's the texts.
    runs = [("settings-keys", ["Up", "Up", "Up", "Down", "Right", "Right", "Up", "Left", "Down", "Down", "Down",
                               "Down", "Right", "Up", "Up", "Up"]),
            ("settings-pad", ["dpup", "dpup", "dpright", "dpdown", "dpdown", "dpdown", "dpdown", "dpleft", "dpup",
                              "dpright"])]
    for name, keys in runs:
        pad = keys[0].startswith("dp")
        lines = ["20 key down Return", "24 key up Return", "60 key down Down", "64 key up Down",
                 "80 key down Return", "84 key up Return", "118 capture key00"]
        frame = 120
        for i, key in enumerate(keys):
            kind = "pad" if pad else "key"
            lines += ["%d %s down %s" % (frame, kind, key), "%d %s up %s" % (frame + 3, kind, key),
                      "%d capture key%02d" % (frame + 1, i + 1)]
            frame += 20
        lines.append("%d quit" % (frame + 20))
        run(program, data, work, name, lines, small=True)
        folder = os.path.join(work, name)
        save = read_bytes(os.path.join(folder, "xdg", "Brightfold", "KTW1R-steam", "savedata.bin")) or b""
        save = save.decode("utf-8", "replace")
        mode = re.search(r"\bmode:n = (\d+)", save)
        first_mode = FIRST_SETTINGS["display"]["mode"]
        check(mode is not None and int(mode.group(1)) == first_mode,
              "%s: the save at the quit keeps the first start's screen mode %d (%s)"
              % (name, first_mode, mode.group(1) if mode else "none"))
        rows = settings_rows(first_mode, pad)
        marked, values = settings_model(rows, keys)
        for i, at in enumerate([None] + marked):
            path = os.path.join(folder, "frames", "key%02d.png" % i)
            if not check(os.path.exists(path), "%s: the frame after key %d is captured" % (name, i)):
                continue
            image = png_probe.read(path)
            shares = [band_share(image, box) for box in settings_row_boxes(rows, image.height)]
            banded = [r for r, share in enumerate(shares) if share > 0.5]
            clear = all(share < 0.1 for r, share in enumerate(shares) if r != at)
            check(banded == ([] if at is None else [at]) and clear,
                  "%s: after %s the band is on %s (on %s, shares %s)"
                  % (name, " ".join(keys[:i]) or "the opening", "no row" if at is None else rows[at][0],
                     [rows[r][0] for r in banded], " ".join("%.2f" % v for v in shares)))
        for bar, value in sorted(values.items()):
            if bar == "gamepad_dead_zone" and not pad:
                continue
            got = re.search(r"\b%s:n = (-?[0-9.]+)" % bar, save)
            check(got is not None and abs(float(got.group(1)) - value) < 1e-3,
                  "%s: the save holds %s %.1f (%s)" % (name, bar, value, got.group(1) if got else "none"))


ROADS = {"walk": road_walk, "strike": road_strike, "grove": road_grove, "grove_coin": road_grove_coin,
         "grove_view": road_grove_view, "gate": road_gate, "rank": road_rank, "fought": road_fought, "stand": road_stand,
         "race": road_race, "steer": road_steer, "side_a": road_side("A"), "side_d": road_side("D"), "stump": road_stump,
         "retry": road_retry, "menus": road_menus, "settings": road_settings}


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
