#!/usr/bin/python3
"""The mission's developer overlays and keys end to end: the program runs headless (SDL's offscreen driver, Mesa's
llvmpipe, OpenAL's null driver) in a fresh copy of the data folder with the developer file present and the settings'
bypass_menu on, so that Forest Path starts at once, at a fixed step of 20 ms a frame. A level script of the run's own
calls "SLog" once when the level loads and, through a script thread 6.4 s later, opens the dialog "forest-gate" (as
the talk before the gate does). The input script presses Shift+H, Shift+H, H, H, F1 twice, Shift+F11, Ctrl+F1 and G
(the post effect off) with the modifiers named as SDL names them, and the captured frames are checked against the
overlays' rules: the script log's line in grey at the bottom left while it is shown (gone after Shift+H, back after
the second), the treasure panel gone with the HUD after H, the statistics box darkening the top right corner by its
alpha after Shift+F11, the debug HUD's label in the watch list's small font (5 pixels a character) after the second
F1, the log empty after Ctrl+F1; after G the hero's pixels its material's tan lit by the level's ambient and sun as
the lit mesh programs light it, and the dialog's first line in the speaker's colour inside the row's box of the
dialog's layout.

Usage: dev_keys_test.py PROGRAM DATA-DIR [WORK-DIR]
  WORK-DIR  kept for a look afterwards when given (emptied first), else a temporary folder that goes
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import png_probe  # noqa: E402
from e2e_support import bypassed_copy, check, check_exit, finish, run_program, work_folder  # noqa: E402

RUN_TIMEOUT = 240
W, H = 1280, 720
CLEAR_LOG = "overlay check 7"
SCRIPT = """# Forest Path from the start, its fade-in over by frame 60.
60 capture log
70 key down Left Shift
71 key down H
74 key up H
75 key up Left Shift
90 capture shift-h
100 key down Right Shift
101 key down H
104 key up H
105 key up Right Shift
120 capture shown-again
130 key down H
134 key up H
145 capture h
150 key down H
154 key up H
168 capture pre-hud
170 key down F1
174 key up F1
180 key down F1
184 key up F1
195 capture debug-hud
198 capture pre-stats
200 key down Left Shift
201 key down F11
204 key up F11
205 key up Left Shift
225 capture stats
240 key down Left Ctrl
241 key down F1
244 key up F1
245 key up Left Ctrl
260 capture ctrl-f1
# The post effect off: the frame is the lit meshes' own colours.
262 key down G
264 key up G
280 capture lit
# The dialog opens at about frame 325; its one row of 33 characters is revealed 0.66 s later.
380 capture dialog
390 quit
"""
LOG_SCRIPT = """SLog("overlay check %i", 7)
function DevKeysDialog(thread)
    ScriptThread.WaitFor(thread, 6.4)
    coroutine.yield()
    Comics.ShowDialog("forest-gate")
end
ScriptThread.Create("DevKeysDialog")
"""


def log_box():
    """The cells of the script log's only line: the normal font's 7 x 13 cells from x 40, the top at
    H - (1 x 15 + 40)."""
    top = H - (1 * 15 + 40)
    return 40, top, 40 + 7 * len(CLEAR_LOG), top + 13


def grey_count(image, box):
    """The pixels of the box within 2 of the log's grey 7F7F7F."""
    return png_probe.count_in_box(image, box, (0x7F, 0x7F, 0x7F), 2)


def treasure_panel_box():
    """The treasure panel's background of a level whose treasures are all small (Forest Path's coins and cup give
    one row of small cells and one of large: the rows do not move its top left corner): from
    (floor(W - 8s - 1.5m) - m, floor(1.5m) - m), s = 0.03 H, m = floor(0.02 H), a box well inside it."""
    s, m = 0.03 * H, int(0.02 * H)
    left = int(W - 8 * s - 1.5 * m)
    top = int(1.5 * m)
    return left - m + 4, top - m + 2, left + 60, top + 4


def differing(a, b, box, tolerance):
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            pa, pb = a.pixel(x, y)[:3], b.pixel(x, y)[:3]
            n += any(abs(pa[i] - pb[i]) > tolerance for i in range(3))
    return n


def check_stats_box(before, after):
    """The statistics box fills (W - 84, 0) to (W, 82) with 59000000 and writes its lines from x = W - 80: in the
    column W - 84 to W - 81 each pixel is the frame before times (255 - 0x59) / 255."""
    k = (255 - 0x59) / 255.0
    total = good = 0
    for y in range(0, 82):
        for x in range(W - 84, W - 80):
            b, a = before.pixel(x, y)[:3], after.pixel(x, y)[:3]
            total += 1
            good += all(abs(a[i] - b[i] * k) <= 3 for i in range(3))
    check(good >= 0.97 * total, "frame \"stats\": the statistics box's free column is the frame before darkened by "
          "0x59/255 (%d of %d pixels within 3)" % (good, total))
    outside = differing(before, after, (W - 120, 0, W - 90, 60), 6)
    check(outside <= 0.1 * 30 * 60, "frame \"stats\": left of the box the frame stays (%d of 1800 pixels differ)"
          % outside)


def check_label_font(plain, hud):
    """The debug HUD's white frame around the picked actor and its label "{UID} class.subclass" above it, in the
    small font the watch list selects: the label's white pixels (those the debug HUD adds) lie in a band at most 9
    rows high (the small font's glyphs are 5 x 8, the normal one's 7 x 13) and span about 5 pixels a character."""
    added = set()
    for y in range(H):
        for x in range(W):
            p, q = hud.pixel(x, y)[:3], plain.pixel(x, y)[:3]
            if p != q and all(c >= 250 for c in p):
                added.add((x, y))
    rows = {}
    for x, y in added:
        rows.setdefault(y, []).append(x)
    # The frame's top edge: the highest long run of added white.
    long_rows = sorted(y for y, xs in rows.items() if len(xs) > 30)
    if not check(bool(long_rows), "frame \"debug-hud\": the picked actor is framed in white"):
        return
    top = long_rows[0]
    left = min(rows[top])
    label = [(x, y) for x, y in added if top - 30 <= y < top - 1 and left - 20 <= x < left + 250]
    if not check(bool(label), "frame \"debug-hud\": a label above the frame"):
        return
    height = max(y for _, y in label) - min(y for _, y in label) + 1
    width = max(x for x, _ in label) - min(x for x, _ in label) + 1
    check(height <= 9, "frame \"debug-hud\": the label's glyphs are at most 9 rows high (%d)" % height)
    # "{N} Character.CinderBoy" with a UID of 1 to 3 digits: 23 to 25 characters.
    check(5 * 23 - 8 <= width <= 5 * 25, "frame \"debug-hud\": the label is %d pixels wide, 5 a character of its "
          "23 to 25" % width)


def read_tc_value(path, pattern):
    with open(path, encoding="utf-8") as f:
        return re.search(pattern, f.read(), re.S).group(1)


def dialog_row_box(row, w=W, h=H):
    """Row i of the dialog's text, left and top aligned in its box, in a w x h window (this run's by default): from
    (BX + P, BY + P + i LH), BW - 2P by 0.9 LH, with the box's left BX = 0.1 w, top BY = 0.48 h, width BW = 0.8 w,
    inner margin P = 0.02 w and row pitch LH = 0.1 h."""
    bx, by, bw, p, lh = 0.1 * w, 0.48 * h, 0.8 * w, 0.02 * w, 0.1 * h
    top = by + p + row * lh
    return int(math.ceil(bx + p)), int(math.ceil(top)), int(bx + bw - p), int(top + 0.9 * lh)


def speaker_colour(data, character):
    """The character's text colour in config/comics.tc (#RRGGBBAA)."""
    text = read_tc_value(os.path.join(data, "config", "comics.tc"),
                         r'uid = "%s"\s+text_color = #([0-9A-Fa-f]{6})' % character)
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def check_dialog_text(data, before, dialog):
    """The first line of "forest-gate" is the panda's one row: its pixels in the speaker's colour fill the first
    row's box (beyond what the campfire's glow gave there before the dialog), and none the second row's box."""
    colour = speaker_colour(data, "panda")
    first, second = dialog_row_box(0), dialog_row_box(1)
    shown = png_probe.count_in_box(dialog, first, colour, 24)
    earlier = png_probe.count_in_box(before, first, colour, 24)
    check(shown >= earlier + 300, "frame \"dialog\": the panda's line shows in its colour %s in the first row's box "
          "%s (%d pixels, %d before the dialog)" % (colour, first, shown, earlier))
    stray = png_probe.count_in_box(dialog, second, colour, 24)
    check(stray <= 5, "frame \"dialog\": the one-row line leaves the second row empty (%d pixels)" % stray)


def lit_family(data):
    """The hero's pixels as the lit mesh programs give them with the post effect off and no fog within 14 m:
    material x (ambient + irradiance grey 0x60 x 0.25 + k x sun colour), 0 <= k <= 1 (k the sun's cosine on the
    surface; the hero stands far beyond the rocks' point light), the material's tan from make_hero.py and the
    level's ambient and distant light from level/level.tc."""
    m = read_tc_value(os.path.join(data, "hero", "make_hero.py"), r'"baseColorFactor": \[([^\]]*)\]')
    material = [float(v) for v in m.split(",")[:3]]
    level = os.path.join(data, "level", "level.tc")
    ambient = [float(v) for v in read_tc_value(level, r'ambient = "([^"]*)"').split()]
    sun = [float(v) for v in read_tc_value(level, r'type = "distant"\s+color = "([^"]*)"').split()[:3]]
    base = [material[i] * (ambient[i] + 0x60 / 255.0 * 0.25) * 255 for i in range(3)]
    slope = [material[i] * sun[i] * 255 for i in range(3)]
    return base, slope


def sun_term(pixel, base, slope):
    """The k in 0..1 whose base + k slope lies nearest the pixel."""
    k = sum((pixel[i] - base[i]) * slope[i] for i in range(3)) / sum(s * s for s in slope)
    return min(1.0, max(0.0, k))


def on_lit_line(pixel, base, slope, tolerance):
    """Whether the pixel is base + k slope for some k in 0..1, within tolerance per channel."""
    k = sun_term(pixel, base, slope)
    return all(abs(pixel[i] - base[i] - k * slope[i]) <= tolerance for i in range(3))


def back_sun_cosine(data):
    """The sun's k on the faces the follow camera sees: the camera stands behind the hero, which faces the
    engine's +Z, so they are its boxes' faces of glTF normal +Z (make_hero.py's box_mesh), the engine's (0, 0, -1)
    once z turns around; k = max(0, N . -L) with L the level's distant light direction made unit length."""
    level = os.path.join(data, "level", "level.tc")
    light = read_tc_value(level, r'(light \{ type = "distant"[^}]*\})')
    direction = [float(v) for v in re.search(r'direction = "([^"]*)"', light).group(1).split()]
    length = math.sqrt(sum(v * v for v in direction))
    normal = (0.0, 0.0, -1.0)
    return max(0.0, -sum(n * d for n, d in zip(normal, direction)) / length)


def check_lit_hero(data, image):
    """The hero stands in the middle column, below the middle, of the follow camera's view: in that box most
    of its pixels are the material's colour lit by the level's light, and its back (the faces turned to the
    camera) takes the sun at that face's cosine (within 0.05 for the idle sway)."""
    base, slope = lit_family(data)
    expected = back_sun_cosine(data)
    box = (600, 340, 690, 500)
    lit = sunlit = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            pixel = image.pixel(x, y)[:3]
            if on_lit_line(pixel, base, slope, 2):
                lit += 1
                sunlit += abs(sun_term(pixel, base, slope) - expected) <= 0.05
    check(lit >= 800, "frame \"lit\": the hero's pixels in %s are its material lit by the level's light, from "
          "(%.0f, %.0f, %.0f) in the shade (%d pixels)" % (box, base[0], base[1], base[2], lit))
    check(sunlit >= 600, "frame \"lit\": the hero's back faces the camera and takes the sun at k = %.3f "
          "(%d pixels)" % (expected, sunlit))


def main():
    program, data = (os.path.abspath(a) for a in sys.argv[1:3])
    kept = sys.argv[3] if len(sys.argv) > 3 else None
    work = work_folder(kept, "kt-dev-keys-")
    frames, script = bypassed_copy(data, work, "zz-dev-keys-log.lua", LOG_SCRIPT, "dev-keys.script", SCRIPT)
    with open(os.path.join(work, "Kitewing01-dev.tc"), "w") as f:
        f.write("// developer mode\n")

    rc, text = run_program(program, work, script, frames, os.path.join(work, "run.out"), RUN_TIMEOUT)
    check_exit(rc)
    check("does not parse" not in text, "every line of the input script parses")
    check('{1010} start segment "mission"' in text, "Forest Path starts at once")
    check("Assert failure" not in text, "no assertion fails")

    images = {}
    names = ("log", "shift-h", "shown-again", "h", "pre-hud", "debug-hud", "pre-stats", "stats", "ctrl-f1", "lit",
             "dialog")
    for name in names:
        path = os.path.join(frames, name + ".png")
        if check(os.path.exists(path), "frame \"%s\" is captured" % name):
            images[name] = png_probe.read(path)
    if len(images) == len(names):
        box = log_box()
        shown, hidden = grey_count(images["log"], box), grey_count(images["shift-h"], box)
        check(shown >= hidden + 20, "the script log's line shows in grey (%d pixels) and Shift+H hides it (%d)"
              % (shown, hidden))
        again = grey_count(images["shown-again"], box)
        check(again >= hidden + 20, "the second Shift+H shows it again (%d)" % again)
        check(grey_count(images["h"], box) <= hidden + 2, "H hides the log with the HUD")
        panel = treasure_panel_box()
        size = (panel[2] - panel[0]) * (panel[3] - panel[1])
        gone = differing(images["shift-h"], images["h"], panel, 12)
        check(gone >= 0.5 * size, "H hides the treasure panel with the HUD (%d of %d pixels change)" % (gone, size))
        back = differing(images["shift-h"], images["pre-stats"], panel, 12)
        check(back <= 0.1 * size, "the second H shows it again (%d of %d pixels differ)" % (back, size))
        check_stats_box(images["pre-stats"], images["stats"])
        check_label_font(images["pre-hud"], images["debug-hud"])
        check(grey_count(images["ctrl-f1"], box) <= hidden + 2, "Ctrl+F1 clears the script log")
        check_lit_hero(data, images["lit"])
        check_dialog_text(data, images["lit"], images["dialog"])
    return finish("dev keys", work, kept)


if __name__ == "__main__":
    sys.exit(main())
