#!/usr/bin/python3
"""What the scripted road through the game leaves and shows, from the rules and the program's sources alone (never
from the program's output), over the landed models of the scoring (finished_ref.py), the profile operations
(profile_ref.py), the save file's writer (savedata_ref.py) and the game settings' schema (config_ref.py).

Usage: road_ref.py OUT_DIR SCRIPT PICTURES
  SCRIPT    the road's input script (road.script): its frame numbers and named captures give the times
  PICTURES  the folder of the interface's PNG pictures the build writes (ui/, ui-back/)

Writes into OUT_DIR:
  savedata.bin      the save file after the road: the program's first-start profile (the login user, "EN") with
                    Forest Path (1010) finished with all its gold and rank 5, and Old Grove (1020) unlocked
  kitewing01.tc     the game settings at their defaults, in the settings file's text
  achievements.txt  the achievement ids the road unlocks, one a line
  results.txt       the finished stage's log text for the road's results ("|" for each line end), then the rank, the
                    level's gold and the longest time the script allows the level ("<minutes>:<seconds>")
  probes.txt        the frame probes, one a line, tab-separated: capture name, probe kind, arguments (see below)
  fade.txt          the end fade: the frames from its first frame to the one whose update finds it finished, the
                    alpha byte of its black quad at each of them, and a box of the health display that no value
                    changes, where a frame inside the fade is the unfaded frame darkened by that alpha

Probe kinds:
  blobs     colour list (rrggbb,rrggbb), tolerance, least area, count: connected regions of the colours
  black     tolerance: every pixel within it of black
  pixel     x, y, colour list (rrggbb,...), tolerance: the pixel is one of the colours
  run       x0, y0, x1, y1, rrggbb, tolerance, share: at least that share of the box's pixels has the colour
"""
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
import config_ref  # noqa: E402
import contextlib  # noqa: E402
import io  # noqa: E402
import finished_ref  # noqa: E402
import png_probe  # noqa: E402
import profile_ref  # noqa: E402
import savedata_ref  # noqa: E402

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
    line rules (savedata_ref.py), which the settings file shares."""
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
    lines = []
    savedata_ref.block("ktw1_Game", game, savedata_ref.defaults(game), 0, lines)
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
    # At the end every treasure's cell of the panel is lit: its icon at full opacity, the picture's middle in the
    # cell's middle.
    for icon_i, (left, top, right, bottom) in treasure_cells():
        out.append(("end", "pixel", int((left + right) / 2), int((top + bottom) / 2),
                    colour_of(pictures, ICON_PICTURES[icon_i], 32, 32), 6))
    # The results: five lit stars, the picture "ui/star" flat.
    out.append(("results", "blobs", colour_of(pictures, "ui/star", 16, 16), TOLERANCE, 20, 5))
    # After the road Old Grove is unlocked and selected, and Forest Path shows its picture unblended.
    out += selected("map-after", grove, button)
    out.append(("map-after", "pixel", forest[0] + 3, forest[1] + forest[2] - 2, button, TOLERANCE))
    return out


def main():
    out, script, pictures = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    captures, keys = script_frames(script)
    gold = level_gold()
    m = save_after_road(gold)
    # All of the gold collected, no re-spawn, and at most the frames from entering the mission to the results.
    mission_frames = captures["results"] - captures["mission-start"]
    seconds = mission_frames * STEP_MS // 1000
    rank, log = finished_ref.score(seconds // 60, seconds % 60, gold, gold, 0, finished_ref.PAR[LEVEL])
    m.record_gold(gold, gold)
    m.record_rank(rank)
    m.advance()
    assert m.adventure_level == "level-Forest02.tc" and m.record(NEXT_LEVEL) is not None
    with open(os.path.join(out, "savedata.bin"), "wb") as f:
        f.write(m.save())
    with open(os.path.join(out, "kitewing01.tc"), "wb") as f:
        f.write(settings_text())
    with open(os.path.join(out, "achievements.txt"), "w") as f:
        for name in ("FIRST_TREASURE", "FIRST_MONSTER", "FOREST1_FINISHED", "FOREST1_COMPLETED"):
            f.write("TROPHY__%s\n" % name)
    with open(os.path.join(out, "results.txt"), "w") as f:
        f.write("%s\n%d\n%d\n%d:%02d\n" % (log.replace("\n", "|"), rank, gold, seconds // 60, seconds % 60))
    finished, alphas = end_fade()
    with open(os.path.join(out, "fade.txt"), "w") as f:
        f.write("%d\n%s\n%s\n" % (finished, ",".join(str(a) for a in alphas),
                                    "\t".join(str(v) for v in health_frame(pictures))))
    with open(os.path.join(out, "probes.txt"), "w") as f:
        for p in probes(pictures):
            f.write("\t".join(str(v) for v in p) + "\n")


if __name__ == "__main__":
    main()
