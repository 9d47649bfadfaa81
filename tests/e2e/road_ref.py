#!/usr/bin/python3
"""What the scripted road through the game leaves and shows, from the rules and the program's sources alone (never
from the program's output), over the landed models of the scoring (finished_ref.py), the profile operations
(profile_ref.py), the save file's writer (savedata_ref.py) and the game settings' schema (config_ref.py).

Usage: road_ref.py OUT_DIR SCRIPT PICTURES
  SCRIPT    the road's input script (road.script): its frame numbers and named captures give the times
  PICTURES  the folder of the interface's PNG pictures the build writes (ui/, ui-back/)

Writes into OUT_DIR:
  savedata.bin      the save file after the road: the program's first-start profile (the login user, "EN") with
                    Forest Path (1010) finished with the gold that lies on its path (road_gold) at the rank the
                    scoring gives, and Old Grove (1020) unlocked
  kitewing01.tc     the game settings at their defaults, in the settings file's text
  achievements.txt  the achievement ids the road unlocks, one a line
  results.txt       the finished stage's log text for the road's results ("|" for each line end), then the rank, the
                    gold the road collects, the longest time the script allows the level ("<minutes>:<seconds>")
                    and the level's gold
  probes.txt        the frame probes, one a line, tab-separated: capture name, probe kind, arguments (see below)
  fade.txt          the end fade: the frames from its first frame to the one whose update finds it finished, the
                    alpha byte of its black quad at each of them, and a box of the health display that no value
                    changes, where a frame inside the fade is the unfaded frame darkened by that alpha

The effect frames: "pre-hit" and "first-hit" around the flash of the hero's first swing (probes.txt), "cup" while the
cup's icon flies to the treasure panel and "end" with the glow of the level's end. The last two depend on when the
hero reaches the end trigger, which road_test.py reads from the log's first frame of the end fade and passes to
cup_band and end_box.

Probe kinds:
  blobs     colour list (rrggbb,rrggbb), tolerance, least area, count: connected regions of the colours
  black     tolerance: every pixel within it of black
  pixel     x, y, colour list (rrggbb,...), tolerance: the pixel is one of the colours
  run       x0, y0, x1, y1, rrggbb, tolerance, share: at least that share of the box's pixels has the colour
  light     x0, y0, x1, y1, least, most: from least to most pixels of the box are additive yellow light (is_light)
"""
import math
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
APP = os.path.join(HERE, "..", "Game", "App")
DATA = os.path.join(HERE, "..", "..", "data")
sys.path.insert(0, APP)
sys.path.insert(0, os.path.join(HERE, "..", "Game", "Config"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "Engine", "Camera", "Control"))
import config_ref  # noqa: E402
import contextlib  # noqa: E402
import io  # noqa: E402
import finished_ref  # noqa: E402
import png_probe  # noqa: E402
import profile_ref  # noqa: E402
import savedata_ref  # noqa: E402
import scenic_ref  # noqa: E402

# The frame step the road runs at (TARVOS_FRAME_STEP) and the window it runs in (Kitewing01-app.tc's video).
STEP_MS = 20
WIDTH, HEIGHT = 1024, 768
LEVEL = 1010
NEXT_LEVEL = 1020
# The menu skin's flat button pictures, "ui/menu_button" and "ui/menu_button_over" (data/CMakeLists.txt).
MENU_BUTTONS = ["3050a0", "5078d0"]
TOLERANCE = 2


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc(x):
    return int(f32(x))


def script_frames(path):
    """The frame of each named capture, and the frames of the script's first Return on the map and of its quit."""
    captures, keys = {}, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) >= 3 and words[1] == "capture":
                captures[words[2]] = int(words[0])
            elif len(words) >= 4 and words[1] == "key":
                keys.append((int(words[0]), words[2], words[3]))
    return captures, keys


def treasures():
    """Forest Path's gold-carrying spawn points as mission_ref.py reads the sources: (kind, gold, index, icon_i)."""
    text = subprocess.run([sys.executable, os.path.join(APP, "mission_ref.py")], check=True, capture_output=True,
                          text=True).stdout
    rows = text.split("@@ treasures\n", 1)[1].split("@@", 1)[0].split("\n")
    return [tuple(int(v) for v in r.split()[:4]) for r in rows if r.strip()]


def level_gold():
    """The level's gold: every treasure's."""
    return sum(t[1] for t in treasures())


# The road walks the path with W, but for its fights: a pickup within a unit of the path (the cup's sphere of 0.7
# and the hero's capsule of 0.3, the widest touch of the level's pickups) is his, one two units or more off it is
# left where it lies.
PATH_TOUCH, PATH_MISS = 1.0, 2.0


def path_offset(x, z):
    """A point's distance from Forest Path's path (the polyline of forest/graphs.tc's graph "path") on the ground."""
    text = read("forest/graphs.tc")
    block = text[text.index('name = "path"'):text.index('name = "enemy_path"')]
    points = []
    for m in re.finditer(r'points = "([^"]*)"', block):
        v = [float(w) for w in m.group(1).split()]
        points += [(v[i], v[i + 2]) for i in range(0, len(v), 3)]
    best = None
    for (ax, az), (bx, bz) in zip(points, points[1:]):
        dx, dz = bx - ax, bz - az
        n = dx * dx + dz * dz
        s = 0.0 if n == 0 else max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / n))
        d = math.hypot(ax + s * dx - x, az + s * dz - z)
        best = d if best is None else min(best, d)
    return best


def road_pickups():
    """Which of the treasures (in treasures()'s order) the road collects: those within PATH_TOUCH of the path."""
    text = subprocess.run([sys.executable, os.path.join(APP, "mission_ref.py")], check=True, capture_output=True,
                          text=True).stdout
    rows = text.split("@@ treasures\n", 1)[1].split("@@", 1)[0].split("\n")
    out = []
    for r in rows:
        if not r.strip():
            continue
        v = r.split()
        off = path_offset(float(v[4]), float(v[6]))
        assert off <= PATH_TOUCH or off >= PATH_MISS, "a treasure %.2f m off the path" % off
        out.append(off <= PATH_TOUCH)
    return out


def road_gold():
    """The gold the road collects."""
    return sum(t[1] for t, taken in zip(treasures(), road_pickups()) if taken)


# The pictures of the pickup icons by icon_i (the mission's icon table: silver coin, gold coin, ..., gold cup).
ICON_PICTURES = {0: "ui/icon-silver", 1: "ui/icon-gold", 10: "ui/icon-cup-gold"}


def treasure_cells():
    """The treasure panel's cell of each treasure (mission_draw_ref.py's layout, its own cases' lines kept out)."""
    sys.path.insert(0, APP)
    with contextlib.redirect_stdout(io.StringIO()):
        import mission_draw_ref
    rows = treasures()
    counts = [sum(1 for t in rows if t[0] == k) for k in range(3)]
    lay = mission_draw_ref.layout(WIDTH, HEIGHT, counts)
    return [(t[3], mission_draw_ref.cell(lay, t[0], t[2])) for t in rows]


def save_after_road(gold):
    """The program's first start (savedata_ref.py), then the finish of Forest Path run on the profile model."""
    m = profile_ref.Model()
    user_profile = savedata_ref.program_first_profile()
    m.profiles = [user_profile]
    m.cur = 0
    m.set_current_levels()
    assert m.adventure_level == "level-Forest01.tc"
    return m


def settings_text():
    """The game settings ("ktw1_Game" of config_ref.py's schema) at their defaults, written by the save file's
    line rules (savedata_ref.py), which the settings file shares; the road runs retail (no developer file), and
    retail runs without the developer mode."""
    kinds = {config_ref.BOOL: "b", config_ref.FLOAT: "f", config_ref.INT: "n", config_ref.STRING: "s",
             config_ref.WSTRING: "w"}

    def schema(record):
        out = []
        for x in config_ref.SCHEMA["game"][record]:
            if x["kind"] == config_ref.STRUCT:
                out.append((x["name"], "record", schema(x["nested"])))
            else:
                out.append((x["name"], kinds[x["kind"]], x["default"]))
        return out

    game = schema("ktw1_Game")
    values = savedata_ref.defaults(game)
    values["dev_mode"] = False
    lines = []
    savedata_ref.block("ktw1_Game", game, values, 0, lines)
    return "".join(lines).encode("utf-8")


def colour_of(folder, name, x=0, y=0):
    p = png_probe.read(os.path.join(folder, name + ".png")).pixel(x, y)
    return "%02x%02x%02x" % p[:3]


def map_button(x, y):
    """A level button's box on the world map: x = px(p.x - 8/9 + a/2 - 0.035), y = px(p.y - 0.035), side px(0.07),
    px(v) = trunc(v * height), a = width / height, in float32."""
    a = f32(f32(WIDTH) / f32(HEIGHT))
    bx = f32(f32(f32(f32(x) - f32(0.8888889)) + f32(a / f32(2))) - f32(0.035))
    by = f32(f32(y) - f32(0.035))
    px = lambda v: trunc(f32(v) * f32(HEIGHT))  # noqa: E731
    return px(bx), px(by), px(0.07)


def map_positions():
    text = open(os.path.join(DATA, "levelgroup-1000.tc"), encoding="utf-8").read()
    xs = [float(v) for v in re.findall(r"map_pos_x = ([0-9.]+)", text)]
    ys = [float(v) for v in re.findall(r"map_pos_y = ([0-9.]+)", text)]
    return list(zip(xs, ys))


def health_run(pictures):
    """The health bar's orange run at full health: the frame 0.14 of the height tall at a margin of 2 % of it, the
    run at (125, 17) + margin, 140 x 29 in the picture's pixels scaled (kt_HudPanel.h), in float32."""
    picture = png_probe.read(os.path.join(pictures, "ui", "hp_bar.png"))
    m = trunc(f32(HEIGHT) * f32(0.02))
    k = f32(f32(0.14) / f32(f32(picture.height) / f32(HEIGHT)))
    x, y = trunc(f32(f32(125.0) * k) + f32(m)), trunc(f32(f32(17.0) * k) + f32(m))
    w, h = trunc(f32(140.0) * k), trunc(f32(29.0) * k)
    return x, y, x + w, y + h


def end_fade():
    """The level's end fade (kt_FadeTransition.h), 2 s from clear to black, one update of STEP_MS a frame: the frames
    from the fade's first frame (elapsed 0) until the frame whose update finds it finished (elapsed above the
    duration, summed in float32), and the alpha byte of the black quad drawn at each frame up to then: trunc(255 x
    (3 - 2t) t^2), t = elapsed / duration."""
    duration, step = f32(2.0), f32(STEP_MS * 0.001)
    elapsed, k, alphas = f32(0.0), 0, []
    while True:
        t = min(max(f32(elapsed / duration), 0.0), 1.0)
        opacity = f32(f32(f32(3.0) - f32(2.0 * t)) * f32(t * t))
        alphas.append(int(f32(min(max(opacity, 0.0), 1.0) * f32(255.0))))
        if elapsed > duration:
            return k, alphas
        k += 1
        elapsed = f32(elapsed + step)


def health_frame(pictures):
    """A box of the health display's frame picture, left of the bar's box, that no value changes: from 5 pixels in
    from the frame's top-left corner to 5 pixels before the bar's box and its bottom."""
    x0, y0, _, y1 = health_run(pictures)
    m = trunc(f32(HEIGHT) * f32(0.02))
    return m + 5, m + 5, x0 - 5, y1


# ---- the effect frames ----

# The mission camera: 85 degrees across the 1024 x 768 frame (kt_Mission.cpp), the vertical angle from the aspect.
FOV_TAN_X = math.tan(math.radians(85.0) / 2.0)
FOV_TAN_Y = FOV_TAN_X * HEIGHT / WIDTH
# The flight of a collected treasure's icon (kt_Mission.h), in frames.
FLIGHT_FRAMES = round(1.2 * 1000 / STEP_MS)
# The least number of effect pixels each effect frame shows in its box or band, and the most the frame before the
# swing's flash shows in the same box. The end's ring, soft puffs that leave its middle unsaturated, lights about 5000
# pixels of its box as yellow light; 3000 of them tell it from a frame without it.
LEAST_HIT, MOST_BEFORE_HIT, LEAST_CUP, LEAST_END = 400, 20, 150, 3000


def read(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return f.read()


def number(text, key):
    return float(re.search(r"\b%s\s*=\s*(-?[0-9.]+)" % key, text).group(1))


def block(text, name):
    """The text of the first block "name { ... }" of a configuration text, braces balanced."""
    start = re.search(r"\b%s\s*\{" % name, text).end()
    depth, i = 1, start
    while depth:
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return text[start:i - 1]


def scenic_areas():
    """Forest Path's scenic camera (the block "camera" of level-Forest01.tc) as the scenic camera's model reads it:
    the linear proportion k of its chase and its areas by name."""
    location = scenic_ref.get(scenic_ref.parse(read("level-Forest01.tc")), "location", [])
    cfg = scenic_ref.config(scenic_ref.get(location, "camera", []))
    return cfg["lin_proportion_k"], {area["name"]: area for area in cfg["areas"]}


def chase_lag(k):
    """The distance the scenic camera trails a target walking at the hero's walk speed, one update a frame: each step
    closes k x step of the remaining distance, so it settles at (1 - k step) x the step's travel / (k step)."""
    ks = k * STEP_MS * 0.001
    return (1.0 - ks) * walk_step() / ks


def walk_step():
    """The hero's travel a frame: the walk clip's root travel (data/hero/make_hero.py, a 1 s cycle)."""
    return number(read("hero/make_hero.py"), "WALK_STRIDE") * STEP_MS * 0.001


def camera(area):
    """The camera placement of one area relative to its target, as the scenic model places an area alone: the position
    (the target minus the view axis times the distance plus the offset turned by the area's rotation), the up and the
    view axes."""
    r = scenic_ref.euler(*area["cam_rotation"])
    up, view = scenic_ref.column(r, 1), scenic_ref.column(r, 2)
    position = scenic_ref.add(scenic_ref.scale(view, -area["target_distance"]), scenic_ref.apply(r, area["offset"]))
    return position, up, view


def project(point, eye, up, view):
    """The pixel of a world point seen from eye along view (no roll: right is +x)."""
    v = [point[i] - eye[i] for i in range(3)]
    y = sum(v[i] * up[i] for i in range(3))
    z = sum(v[i] * view[i] for i in range(3))
    return (1.0 + v[0] / (z * FOV_TAN_X)) * WIDTH / 2.0, (1.0 - y / (z * FOV_TAN_Y)) * HEIGHT / 2.0


def box_of(points, eyes, up, view):
    """The pixel box (x0, y0, x1, y1, the ends excluded, clipped to the frame) holding every point seen from every
    eye."""
    xy = [project(p, e, up, view) for p in points for e in eyes]
    return (max(0, int(math.floor(min(x for x, _ in xy)))), max(0, int(math.floor(min(y for _, y in xy)))),
            min(WIDTH, int(math.ceil(max(x for x, _ in xy))) + 1), min(HEIGHT, int(math.ceil(max(y for _, y in xy))) + 1))


def corners(x, y, z):
    """The eight corners of the box of the ranges x, y, z."""
    return [(a, b, c) for a in x for b in y for c in z]


def is_light(p):
    """Additive yellow light: the flash's #FFD040 and the end's golden puffs add more red and green than anything of the
    forest shows (its grass is dark green, its sky a dim blue), green about as high as red and blue well below both;
    the sunlit figures are a tan (green below red) or a grey (blue near red) below the white. Where the light
    saturates it shows the post effect's white."""
    yellow = p[1] >= p[0] - 5 and p[2] <= p[0] - 40
    return p[0] >= 110 and p[1] >= 100 and (yellow or p[2] >= 135)


def is_gold_icon(p):
    """The cup icon's gold (#F0C030) over the sky, the glow or the grass at a third of its opacity or more: red
    raised, above blue by more than the sky's grey-blue and the glow's white allow, and not below green by more than
    the grass's share."""
    return p[0] >= 110 and p[0] - p[2] >= 25 and p[0] >= p[1] - 10


def swing_flash():
    """The swing's flash: the frame the hero's first strike is pressed, the frames of its time point (the action's
    share of the "hero/melee" clip), the flash's class, and the reach of its particles from the point they start at
    per second of age and at birth (their fastest speed, then the emitter's offset, the draw's offset towards the
    camera and half the largest particle)."""
    captures, _ = script_frames(SCRIPT)
    with open(SCRIPT, encoding="utf-8") as f:
        press = next(int(w[0]) for w in (line.split("#", 1)[0].split() for line in f)
                     if len(w) == 4 and w[1:] == ["pad", "down", "x"] and int(w[0]) < captures["first-hit"])
    action = read("config/action/hero_melee.tc")
    point = re.search(r'event_type = SpawnEffect\s+event_name = "([^"]+)"\s+time = ([0-9.]+)', action)
    clip = number(read("hero/make_hero.py"), "MELEE_D")
    frames = float(point.group(2)) * clip * 1000 / STEP_MS
    hits = read("config/effects/hits.tc")
    effect = hits[hits.index('class_name = "%s"' % point.group(1)):]
    preset = re.search(r'rc_name = "ktw1\'(\w+)"\s+subcls_name = "([^"]+)"', effect)
    ps = read("config/particles/%s--%s.tc" % preset.groups())
    size = number(block(ps, "particle_size"), "x") * (1.0 + number(ps, "particle_size_deviation"))
    speed = number(ps, "particle_max_velocity")
    return press, frames, point.group(1), speed, number(ps, "particle_offset") * 2 + size / 2.0


def hit_box():
    """Where the first swing's flash shows in "first-hit": the flash starts at the hero's node, which the camera
    chases; so whatever the hero's place, the flash's pixels depend only on how far the camera trails the node,
    at most the chase lag of a walk in any direction across the ground and a tenth of a unit up or down. The swing
    starts in the update of its press or the next and its time point passes in the 16th to 18th update after (a
    frame of slack each way); the particles are at most that age, times their speed, from the node. The meadow's
    south area alone places the camera there (its box ends at z = 0, the path's fight is south of it)."""
    captures, _ = script_frames(SCRIPT)
    press, frames, _, speed, born = swing_flash()
    earliest, latest = press + int(math.floor(frames)) - 1, press + int(math.ceil(frames)) + 1
    assert captures["pre-hit"] < earliest < latest < captures["first-hit"]
    age = (captures["first-hit"] - earliest) * STEP_MS * 0.001
    r = speed * age + born
    k, areas = scenic_areas()
    place, up, view = camera(areas["meadow-south"])
    lag = chase_lag(k)
    eyes = [(place[0] + x, place[1] + y, place[2] + z) for x, y, z in corners((-lag, lag), (-0.1, 0.1), (-lag, lag))]
    return box_of(corners((-r, r), (-r, r), (-r, r)), eyes, up, view)


def end_trigger_entry(begin):
    """The frames in which the hero may have come into the end trigger, and where along the path it then was: the
    mission begins the level's end in the update after the trigger sets "MissionComplete", so the trigger fires one
    to three updates before the fade's first frame begin (a physics step of contact latency); the hero's capsule
    (radius 0.3) meets the box's south face (z = 28.5) with up to a tenth of a unit of the contact margins."""
    trigger = re.search(r'name = "end"\s+shape = "Box"\s+position = "([^"]+)"\s+scale = "([^"]+)"',
                        read("forest/triggers.tc"))
    z = float(trigger.group(1).split()[2]) - float(trigger.group(2).split()[2]) / 2.0
    return (begin - 3, begin - 1), (z - 0.3 - 0.1, z - 0.3 + 0.05)


def cup_spawn():
    text = read("forest/spawn-points.tc")
    return [float(v) for v in re.search(r'name = "cup".*position = "([^"]+)"', text).group(1).split()]


def cup_touch(begin):
    """The frames in which the hero may have touched the cup: its capsule (radius 0.3) meets the cup's sphere (radius
    0.7, treasure-cupgold.tc) when it walks north past within a unit of it, at most a unit before the cup's z and not
    after it, with five hundredths of contact margin; from there it walks straight north into the end trigger at the
    walk's speed (the script's last turn is long before)."""
    (e0, e1), (z0, z1) = end_trigger_entry(begin)
    cup_z = cup_spawn()[2]
    radius = 0.3 + float(re.search(r"type = Sphere\s+extent \{\s+x = ([0-9.]+)",
                                   read("config/actor/treasure-cupgold.tc")).group(1))
    step = walk_step()
    first = e0 - int(math.ceil((z1 - (cup_z - radius - 0.05)) / step))
    last = e1 - int(math.floor((z0 - (cup_z + 0.05)) / step))
    return first, last


def bezier(p, u):
    v = 1.0 - u
    return tuple(v ** 3 * p[0][i] + 3 * v * v * u * p[1][i] + 3 * v * u * u * p[2][i] + u ** 3 * p[3][i]
                 for i in range(2))


def cup_band(begin, frame):
    """The band the cup's flying icon covers in the frame: the icon (its cell's size, at its opacity share / 0.3)
    flies for 1.2 s along the Bezier curve from (0.5 w, 0.4 h) over (0.5 w, 0) and (cx - 0.1 h, cy) to its cell's
    middle (cx, cy), at share t of the flight at the curve's parameter t^2 (kt_Mission_draw.cpp); the flight starts in
    the update of the touch, so a frame's share lies between those of the latest and the earliest touch (a frame of
    slack each way). Returned as the share range, the icon rectangles (x0, y0, x1, y1) along it, every 1/200 of the
    range, and the treasure panel's background box, whose pixels the band leaves out (the lit cell's pulse)."""
    sys.path.insert(0, APP)
    with contextlib.redirect_stdout(io.StringIO()):
        import mission_draw_ref
    first, last = cup_touch(begin)
    rows = treasures()
    counts = [sum(1 for t in rows if t[0] == k) for k in range(3)]
    lay = mission_draw_ref.layout(WIDTH, HEIGHT, counts)
    cup = next(t for t in rows if t[0] == 2)
    left, top, right, bottom = mission_draw_ref.cell(lay, 2, cup[2])
    cx, cy = 0.5 * (left + right), 0.5 * (top + bottom)
    curve = [(0.5 * WIDTH, 0.4 * HEIGHT), (0.5 * WIDTH, 0.0), (cx - 0.1 * HEIGHT, cy), (cx, cy)]
    s0 = max(0.0, (frame - last - 1) / FLIGHT_FRAMES)
    s1 = min(1.0, (frame - first + 1) / FLIGHT_FRAMES)
    half = 0.5 * (right - left) + 1.0
    rects = []
    for i in range(201):
        s = s0 + (s1 - s0) * i / 200.0
        x, y = bezier(curve, s * s)
        rects.append((x - half, y - half, x + half, y + half))
    bx, by, bw, bh = lay["bg"]
    return (s0, s1), rects, (bx, by, bx + bw, by + bh)


def end_box(begin, frame):
    """Where the glow of the level's end shows in the frame: the golden ring (LevelEnd--default.tc: a cylinder of
    its radius and height, its particles drifting out at most their fastest radial speed and rising by their upward
    acceleration over their longest life, half the largest particle beyond) at the spawn point "level-end", seen
    from the meadow's north area's camera behind the hero, who walks straight north into the end trigger
    (end_trigger_entry) at the walk's speed, within a unit (and a drift of 0.03 a metre) of the path's x = -10,
    where it touched the cup; the camera trails it by up to the chase lag and a tenth of a unit across or up."""
    ps = read("config/particles/LevelEnd--default.tc")
    shape, velocity = block(ps, "shape"), block(ps, "initial_particle_velocity")
    life = number(block(ps, "particle_life_time"), "max")
    rise = 0.5 * number(block(ps, "initial_particle_acceleration"), "y") * life * life
    size = number(block(ps, "particle_size"), "x") * (1.0 + number(ps, "particle_size_deviation"))
    reach = number(shape, "radius") + number(velocity, "max") * life + size / 2.0
    position = re.search(r'name = "level-end".*position = "([^"]+)"', read("forest/spawn-points.tc")).group(1)
    gx, gy, gz = (float(v) for v in position.split())
    ring = corners((gx - reach, gx + reach), (gy - size / 2.0, gy + number(shape, "height") + rise + size / 2.0),
                   (gz - reach, gz + reach))
    (e0, e1), (z0, z1) = end_trigger_entry(begin)
    step = walk_step()
    zs = (z0 - (e1 - frame) * step, z1 - (e0 - frame) * step)
    cup_x = cup_spawn()[0]
    drift = 0.03 * (zs[1] - cup_spawn()[2])
    k, areas = scenic_areas()
    place, up, view = camera(areas["meadow-north"])
    lag = chase_lag(k)
    eyes = [(place[0] + x, place[1] + y, place[2] + z)
            for x, y, z in corners((cup_x - 1.0 - drift - 0.1, cup_x + 1.0 + drift + 0.1), (-0.1, 0.1),
                                   (zs[0] - lag, zs[1]))]
    return box_of(ring, eyes, up, view)


def probes(pictures):
    out = [("language", "blobs", ",".join(MENU_BUTTONS), TOLERANCE, 400, 5),
           ("main-menu", "blobs", ",".join(MENU_BUTTONS), TOLERANCE, 400, 4),
           ("map-first", "black", TOLERANCE)]
    field = colour_of(pictures, "ui-back/bg-worldmap")
    button = colour_of(pictures, "ui/level_button")
    a = 153 / 255.0
    locked = "".join("%02x" % int(round(int(button[i:i + 2], 16) * a + int(field[i:i + 2], 16) * (1 - a)))
                     for i in (0, 2, 4))
    (fx, fy), (gx, gy) = map_positions()[:2]
    forest = map_button(fx, fy)
    grove = map_button(gx, gy)
    flames = ",".join(colour_of(pictures, "ui/fire%02u" % k, 32, 32) for k in range(1, 9))

    def selected(capture, b, colour):
        # The selected level's flame (2 sides square from half a side left and 1.1 sides up, flat frames of
        # "ui/fireNN") covers its button but for the bottom rows, which show the button.
        return [(capture, "pixel", b[0] + b[2] // 2, b[1] + b[2] // 2, flames, TOLERANCE),
                (capture, "pixel", b[0] + b[2] // 2, b[1] + b[2] - 2, colour, TOLERANCE)]

    # Forest Path unlocked and selected; Old Grove locked: the 0.6 blend, in its top-right corner, which the path
    # drawn to its centre leaves clear.
    out += selected("map-1500ms", forest, button)
    out.append(("map-1500ms", "pixel", grove[0] + grove[2] - 3, grove[1] + 3, locked, TOLERANCE))
    x0, y0, x1, y1 = health_run(pictures)
    # FFCC4400, the whole run at full health (its edge pixels excluded, which the sampling blends).
    out.append(("mission", "run", x0 + 1, y0 + 1, x1 - 1, y1 - 1, "cc4400", 3, 0.95))
    # At the end the cell of every treasure the road has collected is lit: its icon at full opacity, the picture's
    # middle in the cell's middle.
    for (icon_i, (left, top, right, bottom)), taken in zip(treasure_cells(), road_pickups()):
        if taken:
            out.append(("end", "pixel", int((left + right) / 2), int((top + bottom) / 2),
                        colour_of(pictures, ICON_PICTURES[icon_i], 32, 32), 6))
    # The first swing's flash: none of its light in its box just before it starts, its light there a few frames on.
    box = hit_box()
    out.append(("pre-hit", "light") + box + (0, MOST_BEFORE_HIT))
    out.append(("first-hit", "light") + box + (LEAST_HIT, WIDTH * HEIGHT))
    # The results: a lit star for each point of the rank, the picture "ui/star" flat.
    out.append(("results", "blobs", colour_of(pictures, "ui/star", 16, 16), TOLERANCE, 20, road_rank()[0]))
    # After the road Old Grove is unlocked and selected, and Forest Path shows its picture unblended.
    out += selected("map-after", grove, button)
    out.append(("map-after", "pixel", forest[0] + 3, forest[1] + forest[2] - 2, button, TOLERANCE))
    return out


# ---- the second run's settings screen and the results' figure ----

# The menus' pointer picture (data/CMakeLists.txt) and the point of it that the menu skin puts on the mouse position,
# drawn at the display height over 1080 (kt_MenuSkin.cpp).
POINTER_PICTURE = "ui/cursor_move"
POINTER_HOT_SPOT = (23, 22)


def pointer_pixels(pictures, x, y):
    """The frame's pixels that the menus' pointer at (x, y) decides alone, with the colour each must have: the
    picture scaled by s = height / 1080 about its hot spot, which lands on (x, y); a frame pixel (i, j) samples the
    picture at the texel position ((i - x - 0.5) / s + 23, (j - y - 0.5) / s + 22) (texel centres on whole numbers,
    bilinear). Only pixels whose four texels around that position are one opaque colour are listed, so that the
    filter cannot change them."""
    picture = png_probe.read(os.path.join(pictures, POINTER_PICTURE + ".png"))
    s = HEIGHT / 1080.0
    hx, hy = POINTER_HOT_SPOT
    out = []
    for j in range(max(0, int(y - (hy + 1) * s)), min(HEIGHT, int(y + (picture.height - hy + 1) * s) + 1)):
        for i in range(max(0, int(x - (hx + 1) * s)), min(WIDTH, int(x + (picture.width - hx + 1) * s) + 1)):
            u, v = (i - x - 0.5) / s + hx, (j - y - 0.5) / s + hy
            u0, v0 = int(math.floor(u)), int(math.floor(v))
            texels = set()
            for b in range(v0, v0 + 2):
                for a in range(u0, u0 + 2):
                    inside = 0 <= a < picture.width and 0 <= b < picture.height
                    texels.add(picture.pixel(a, b) if inside else None)
            if len(texels) == 1:
                only = texels.pop()
                if only is not None and only[3] == 255:
                    out.append((i, j, only[:3]))
    return out


def finish_figure_box():
    """The pixel box of the results' figure, as the finish scene places it (data/level/finish-markers.tc and
    finish-spawn-points.tc): the box x +-0.45, y 0 to 2, z +-0.3 about the figure's spawn point, seen from the camera
    marker (its position; its quaternion a turn about x) with the stage camera's 85 degrees across."""
    markers = read("level/finish-markers.tc")
    camera_line = next(line for line in markers.splitlines() if 'name = "camera"' in line)
    eye = [float(v) for v in re.search(r'position = "([^"]+)"', camera_line).group(1).split()]
    qx, _, _, qw = (float(v) for v in re.search(r'orientation = "([^"]+)"', camera_line).group(1).split())
    tilt = 2.0 * math.atan2(qx, qw)
    up, view = (0.0, math.cos(tilt), math.sin(tilt)), (0.0, -math.sin(tilt), math.cos(tilt))
    spawn = read("level/finish-spawn-points.tc")
    at = [float(v) for v in re.search(r'name = "hero".*?position = "([^"]+)"', spawn, re.S).group(1).split()]
    points = corners((at[0] - 0.45, at[0] + 0.45), (at[1], at[1] + 2.0), (at[2] - 0.3, at[2] + 0.3))
    return box_of(points, [eye], up, view)


def results_table_left():
    """The left edge of the results' panel column: a spacer of aspect ratio x 0.5 display heights from the left
    (kt_MissionFinished.cpp's layout), in pixels."""
    return int(f32(f32(WIDTH) / f32(HEIGHT)) * 0.5 * HEIGHT)


SCRIPT = os.path.join(HERE, "road.script")


def road_rank():
    """The road's results: the gold on the path collected, no re-spawn, and at most the frames from entering the
    mission to the results: (rank, the results' log text, the seconds)."""
    captures, _ = script_frames(SCRIPT)
    seconds = (captures["results"] - captures["mission-start"]) * STEP_MS // 1000
    rank, log = finished_ref.score(seconds // 60, seconds % 60, road_gold(), level_gold(), 0, finished_ref.PAR[LEVEL])
    return rank, log, seconds


def main():
    global SCRIPT
    out, script, pictures = sys.argv[1], sys.argv[2], sys.argv[3]
    SCRIPT = script
    os.makedirs(out, exist_ok=True)
    gold = level_gold()
    collected = road_gold()
    m = save_after_road(gold)
    rank, log, seconds = road_rank()
    m.record_gold(gold, collected)
    m.record_rank(rank)
    m.advance()
    assert m.adventure_level == "level-Forest02.tc" and m.record(NEXT_LEVEL) is not None
    with open(os.path.join(out, "savedata.bin"), "wb") as f:
        f.write(m.save())
    with open(os.path.join(out, "kitewing01.tc"), "wb") as f:
        f.write(settings_text())
    with open(os.path.join(out, "achievements.txt"), "w") as f:
        for name in ("FIRST_TREASURE", "FIRST_MONSTER", "FOREST1_FINISHED") + (("FOREST1_COMPLETED",) if rank == 5
                                                                               else ()):
            f.write("TROPHY__%s\n" % name)
    with open(os.path.join(out, "results.txt"), "w") as f:
        f.write("%s\n%d\n%d\n%d:%02d\n%d\n" % (log.replace("\n", "|"), rank, collected, seconds // 60, seconds % 60,
                                                gold))
    finished, alphas = end_fade()
    with open(os.path.join(out, "fade.txt"), "w") as f:
        f.write("%d\n%s\n%s\n" % (finished, ",".join(str(a) for a in alphas),
                                    "\t".join(str(v) for v in health_frame(pictures))))
    with open(os.path.join(out, "probes.txt"), "w") as f:
        for p in probes(pictures):
            f.write("\t".join(str(v) for v in p) + "\n")


if __name__ == "__main__":
    main()
