#!/usr/bin/python3
"""The road through the game end to end: the program runs headless (SDL's offscreen driver, Mesa's llvmpipe, OpenAL
Soft's loopback device, which the program renders step by step into a recording, or its null backend on the later
runs) in a fresh copy
of the data folder with HOME and XDG_DATA_HOME inside it and no developer file (retail), at a fixed step of 20 ms a
frame, driven by the input script road.script, and what it leaves and shows is checked against road_ref.py's
expectations: the log's lines in order, the captured frames' probes (the effects of the first swing, the cup's flight
and the level's end among them), no effect that fails to spawn, the save file and "kitewing01.tc" byte for byte, the
achievements as a set, the results' figure clear of their table, and the recorded sound against the game's tunes
decoded by oggdec (road_sound.py). A second run on the same user folder opens on the main menu, whose pointer is the
menus' pointer picture at the GUI's pointer, with Old Grove unlocked, and ends on the settings screen, whose rows all
show their labels. A third, short one starts on the save and settings files cut in half and a skeleton's hunt made an
endless loop (check_damaged_start). Each run's log holds no failed assertion (they are counted). Every check is run
and reported; the test fails when any fails.

Usage: road_test.py PROGRAM DATA-DIR PICTURES [WORK-DIR]
  PICTURES  the folder of the interface's PNG pictures the build writes (ui/, ui-back/)
  WORK-DIR  kept for a look afterwards when given (emptied first), else a temporary folder that goes
"""
import math
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import png_probe  # noqa: E402
import road_ref  # noqa: E402
import road_sound  # noqa: E402
from e2e_support import (check, check_exit, finish, read_bytes, remove_session_logs, run_program,  # noqa: E402
                         session_log_path, work_folder)
# The failed checks, which road_checks_test.py reads and clears here.
from e2e_support import failures  # noqa: E402,F401

# A guard against a hung program only: ctest's own timeout bounds the test, and a loaded machine may run slowly.
RUN_TIMEOUT = 540
# The second run: the main menu at once, its pointer shown by a mouse event that does not move it, then the map with
# Old Grove, the current level, selected; Escape back to the main menu, Down to its second button (Settings) and Enter.
SECOND_SCRIPT = """30 mouse move 0 0
40 capture again-menu
60 key down Return
64 key up Return
139 capture again-map
150 key down Escape
154 key up Escape
200 key down Down
204 key up Down
220 key down Return
224 key up Return
280 capture again-settings
290 quit
"""
# The settings screen's rows in the second run, which uses no gamepad: screen mode, mouse sensitivity, sound effects,
# music and language.
SETTINGS_ROWS = 5

# The frames read so far, by path.
_images = {}


def run(program, work, script, log_name, recording=None):
    """Runs the program on the script; with a recording path, the program renders its mix on OpenAL Soft's loopback
    device at every step of its fixed step and writes it there (TARVOS_SOUND_RECORD, the steps' frames beside it in
    RECORDING.frames), else OpenAL Soft's null backend plays it."""
    audio = dict(ALSOFT_DRIVERS="null", TARVOS_SOUND_RECORD=recording) if recording else None
    remove_session_logs(work)
    rc, text = run_program(program, work, script, os.path.join(work, "frames"), os.path.join(work, log_name + ".out"),
                           RUN_TIMEOUT, audio)
    log = session_log_path(work)
    if log:
        shutil.copy(log, os.path.join(work, log_name + ".log"))
    check_exit(rc, log_name)
    check(bool(text), "%s: a session log is written" % log_name)
    deletes = [line for line in text.splitlines() if "failed to delete buffer" in line]
    check(not deletes, "%s: every sound buffer is deleted at the end (%d refused)" % (log_name, len(deletes)))
    asserts = [line for line in text.splitlines() if "Assert failure" in line]
    check(not asserts, "%s: no assertion fails (%d in the log%s)" % (log_name, len(asserts),
                                                                     (", the first " + asserts[0]) if asserts else ""))
    return text


def in_order(text, expected, what):
    """Each expected piece found on a line after the line of the one before it."""
    lines = text.splitlines()
    at = 0
    for piece in expected:
        found = next((i for i in range(at, len(lines)) if piece in lines[i]), None)
        if not check(found is not None, "%s: \"%s\" follows in the log" % (what, piece)):
            return False
        at = found + 1
    return True


def colours(text):
    return [tuple(int(c[i:i + 2], 16) for i in (0, 2, 4)) for c in text.split(",")]


def probe(frames, row):
    name, kind, args = row[0], row[1], row[2:]
    path = os.path.join(frames, name + ".png")
    if not check(os.path.exists(path), "frame \"%s\" is captured" % name):
        return
    if path not in _images:
        _images[path] = png_probe.read(path)
    image = _images[path]
    if kind == "blobs":
        found = png_probe.blobs(image, colours(args[0]), int(args[1]), int(args[2]))
        check(len(found) == int(args[3]), "frame \"%s\": %s blobs of the colours (%d found)" % (name, args[3], len(found)))
    elif kind == "black":
        t = int(args[0])
        worst = max(max(image.pixel(x, y)[:3]) for y in range(image.height) for x in range(image.width))
        check(worst <= t, "frame \"%s\" is black (brightest channel %d)" % (name, worst))
    elif kind == "pixel":
        x, y, cs, t = int(args[0]), int(args[1]), colours(args[2]), int(args[3])
        p = image.pixel(x, y)[:3]
        check(any(png_probe.near(p, c, t) for c in cs), "frame \"%s\": (%d, %d) is %s within %d (it is %02x%02x%02x)"
              % (name, x, y, args[2] if len(cs) == 1 else "one of " + args[2], t, *p))
    elif kind == "light":
        x0, y0, x1, y1, least, most = (int(v) for v in args[:6])
        n = count_light(image, (x0, y0, x1, y1), road_ref.is_light)
        check(least <= n <= most, "frame \"%s\": the box (%d, %d)-(%d, %d) holds %s pixels of additive yellow light "
              "(%d found)" % (name, x0, y0, x1, y1, "at most %d" % most if least == 0 else "at least %d" % least, n))
    elif kind == "run":
        x0, y0, x1, y1 = (int(v) for v in args[:4])
        c, t, share = colours(args[4])[0], int(args[5]), float(args[6])
        n = png_probe.count_in_box(image, (x0, y0, x1, y1), c, t)
        total = max(1, (x1 - x0) * (y1 - y0))
        check(n >= share * total, "frame \"%s\": the box (%d, %d)-(%d, %d) is %s within %d (%d of %d pixels)"
              % (name, x0, y0, x1, y1, args[4], t, n, total))
    else:
        check(False, "probe kind \"%s\" is known" % kind)


def count_light(image, box, test, leave_out=None):
    """The pixels of the box (x0, y0, x1, y1; the ends excluded, clipped to the image) that pass test, but for those
    in the box leave_out."""
    x0, y0, x1, y1 = (max(0, int(box[0])), max(0, int(box[1])), min(image.width, int(box[2])),
                      min(image.height, int(box[3])))
    n = 0
    for y in range(y0, y1):
        row = image.rows[y]
        for x in range(x0, x1):
            if leave_out and leave_out[0] <= x < leave_out[2] and leave_out[1] <= y < leave_out[3]:
                continue
            n += test(row[4 * x:4 * x + 3])
    return n


def frame_of_segment(text, segment):
    """The frame of the first prefixed log line after the segment's start: the frame in which its stage entered."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if segment in line), None)
    if start is None:
        return None
    for line in lines[start + 1:]:
        m = re.match(r"(\d{4,})\[", line)
        if m:
            return int(m.group(1))
    return None


def read_fade(ref):
    with open(os.path.join(ref, "fade.txt")) as f:
        finished, alphas, box = f.read().split("\n")[:3]
    return int(finished), [int(a) for a in alphas.split(",")], tuple(int(v) for v in box.split("\t"))


def fade_begin(text, ref):
    """The end fade's first frame, from the frame the results entered: the update after the one that found the fade
    finished enters them. None when the results never entered."""
    entered = frame_of_segment(text, '{111} start segment "mission-finished"')
    return None if entered is None else entered - 1 - read_fade(ref)[0]


def check_end_fade(text, frames, ref, script):
    """A frame inside the end fade is the unfaded mission frame darkened by the fade's alpha, where the health
    display's frame picture stays as it is: the fade began its frames before the results entered."""
    finished, alphas, (x0, y0, x1, y1) = read_fade(ref)
    captured, _ = road_ref.script_frames(script)
    begin = fade_begin(text, ref)
    if not check(begin is not None, "the end fade leads to the results"):
        return
    k = captured["end-fade"] - begin
    if not check(0 < k < finished, "the capture \"end-fade\" at frame %d is inside the end fade (frames %d to %d)"
                 % (captured["end-fade"], begin, begin + finished)):
        return
    paths = [os.path.join(frames, n + ".png") for n in ("mission", "end-fade")]
    if not check(all(os.path.exists(p) for p in paths), "the frames \"mission\" and \"end-fade\" are captured"):
        return
    clear, faded = (png_probe.read(p) for p in paths)
    a = alphas[k]
    worst = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            c, d = clear.pixel(x, y), faded.pixel(x, y)
            worst = max([worst] + [abs(d[i] - c[i] * (255 - a) / 255.0) for i in range(3)])
    check(worst <= 3, "the end fade's frame %d darkens by alpha %d/255 within 3 per channel (off by %.1f)"
          % (k, a, worst))


def check_end_effects(text, frames, ref, script):
    """The frames "cup" and "end", whose places depend on when the hero reached the end trigger, which the end
    fade's first frame tells: the cup's icon in the band of its flight (the treasure panel left out), the glow of the
    level's end in its box."""
    captured, _ = road_ref.script_frames(script)
    begin = fade_begin(text, ref)
    if not check(begin is not None, "the end trigger's frame is known from the end fade"):
        return
    path = os.path.join(frames, "cup.png")
    if check(os.path.exists(path), "frame \"cup\" is captured"):
        image = png_probe.read(path)
        (s0, s1), rects, panel = road_ref.cup_band(begin, captured["cup"])
        x0, y0 = min(r[0] for r in rects), min(r[1] for r in rects)
        x1, y1 = max(r[2] for r in rects), max(r[3] for r in rects)
        inside = set()
        for r in rects:
            for y in range(max(0, int(r[1])), min(image.height, int(math.ceil(r[3])))):
                for x in range(max(0, int(r[0])), min(image.width, int(math.ceil(r[2])))):
                    if not (panel[0] <= x < panel[2] and panel[1] <= y < panel[3]):
                        inside.add((x, y))
        n = sum(1 for x, y in inside if road_ref.is_gold_icon(image.pixel(x, y)))
        check(n >= road_ref.LEAST_CUP, "frame \"cup\": the band of the icon's flight from share %.2f to %.2f "
              "(%d pixels within (%d, %d)-(%d, %d), the panel left out) holds at least %d pixels of the cup's gold "
              "(%d found)" % (s0, s1, len(inside), x0, y0, x1, y1, road_ref.LEAST_CUP, n))
    path = os.path.join(frames, "end.png")
    if check(os.path.exists(path), "frame \"end\" is captured"):
        box = road_ref.end_box(begin, captured["end"])
        n = count_light(png_probe.read(path), box, road_ref.is_light)
        check(n >= road_ref.LEAST_END, "frame \"end\": the box (%d, %d)-(%d, %d) of the level end's glow holds at "
              "least %d pixels of additive yellow light (%d found)" % (box + (road_ref.LEAST_END, n)))


def check_spawns(text):
    """Every effect and particle system the road spawns is known: the log has no "can't spawn" line."""
    failed = [line for line in text.splitlines() if "can't spawn" in line]
    check(not failed, "every effect the road spawns is known%s" % ((" (" + failed[0].strip() + ")") if failed else ""))


def check_pointer(frames, pictures):
    """The second run's main menu shows the menus' pointer picture with its hot spot on the GUI's pointer, which stands
    in the middle of the focused button (the flat picture "ui/menu_button_over") until the mouse moves it: the pixels
    road_ref.pointer_pixels gives for a pointer within a pixel of that middle (in half pixels, for the rounding of the
    middle and of the pixel centres) are all the picture's."""
    path = os.path.join(frames, "again-menu.png")
    if not check(os.path.exists(path), "frame \"again-menu\" is captured"):
        return
    image = png_probe.read(path)
    focused = png_probe.blobs(image, colours(road_ref.MENU_BUTTONS[1]), road_ref.TOLERANCE, 400)
    if not check(len(focused) == 1, "frame \"again-menu\": one button is focused (%d found)" % len(focused)):
        return
    x0, y0, x1, y1 = focused[0]
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    best = None
    for dy in (-1.0, -0.5, 0.0, 0.5, 1.0):
        for dx in (-1.0, -0.5, 0.0, 0.5, 1.0):
            expected = road_ref.pointer_pixels(pictures, cx + dx, cy + dy)
            off = [(x, y, image.pixel(x, y)[:3], c) for x, y, c in expected
                   if not png_probe.near(image.pixel(x, y), c, 2)]
            if best is None or len(off) < len(best[2]):
                best = (cx + dx, cy + dy, off, len(expected))
    px, py, off, count = best
    check(count >= 20 and not off, "frame \"again-menu\": the %d pixels the pointer at (%.1f, %.1f), by the focused "
          "button's middle, decides alone are its picture's within 2%s" % (count, px, py, (
              " (%d are not, the first (%d, %d) is %s where the picture gives %s)" % ((len(off),) + off[0]))
              if off else ""))


def check_settings(frames, pictures):
    """The settings screen of the second run: each row, found by its two arrows (the flat pictures "ui/arrow" and
    "ui/arrow_over"), shows its label in white left of its left arrow, the selected row too."""
    path = os.path.join(frames, "again-settings.png")
    if not check(os.path.exists(path), "frame \"again-settings\" is captured"):
        return
    image = png_probe.read(path)
    arrows = [road_ref.colour_of(pictures, "ui/" + name, 32, 32) for name in ("arrow", "arrow_over")]
    found = png_probe.blobs(image, colours(",".join(arrows)), road_ref.TOLERANCE, 200)
    rows = []
    for box in sorted(found, key=lambda b: (b[1], b[0])):
        if rows and box[1] < rows[-1][0][3] and box[3] > rows[-1][0][1]:
            rows[-1].append(box)
        else:
            rows.append([box])
    rows = [r for r in rows if len(r) == 2]
    check(len(rows) == SETTINGS_ROWS, "frame \"again-settings\": the %d rows show both arrows (%d found)"
          % (SETTINGS_ROWS, len(rows)))
    margin = int(0.06 * road_ref.HEIGHT)
    for r in rows:
        left = min(b[0] for b in r)
        y0, y1 = r[0][1], r[0][3]
        white = sum(1 for y in range(y0, y1) for x in range(margin, left) if min(image.pixel(x, y)[:3]) >= 235)
        check(white >= 40, "frame \"again-settings\": the row at y %d-%d shows its label in white left of x %d "
              "(%d white pixels)" % (y0, y1, left, white))


def check_results_figure(frames):
    """The results' figure stands clear of the table: its box, seen from the finish scene's camera marker
    (road_ref.finish_figure_box), ends left of the panel column."""
    box = road_ref.finish_figure_box()
    left = road_ref.results_table_left()
    check(box[2] <= left, "the results' figure (x %d-%d) stands left of the table (from x %d)" % (box[0], box[2], left))


def check_road_log(text, ref):
    """The road's log: both pre-allocation lines, the segments and the results' lines in order, the level's time
    within the script's frames and the gold that lies on the path."""
    check("PS pre-allocated" in text and '"ktw1\'HitSplash" PS pre-allocated' in text,
          "the HitSplash systems are pre-allocated")
    check('"ktw1\'FireBall" PS pre-allocated' in text, "the FireBall systems are pre-allocated")
    with open(os.path.join(ref, "results.txt")) as f:
        log, rank, collected, longest, gold = f.read().split("\n")[:5]
    results = [line for line in log.split("|") if line]
    # The time line is the program's own clock, at most the script's frames from the map's Enter to the results.
    expected = ['{111} start segment "main-menu"', '{222} start segment "world-map"', '{1010} start segment "mission"',
                '{111} start segment "mission-finished"']
    expected += [line.strip() for line in results if not line.strip().startswith("time :")]
    expected += ["unlocked level {1020}", '{222} start segment "world-map"', '{111} start segment "main-menu"',
                 "quit to OS"]
    in_order(text, expected, "the road")
    times = re.findall(r"time : (\d+):(\d\d) / 4:00", text)
    if check(bool(times), "the results log the level's time against 4:00"):
        m, s = (int(v) for v in times[0])
        lm, ls = (int(v) for v in longest.split(":"))
        check(m * 60 + s <= lm * 60 + ls, "the level's time %d:%02d is within the script's %s" % (m, s, longest))
    check("gold : %s / %s" % (collected, gold) in text,
          "the gold on the path, %s of %s, is collected" % (collected, gold))


def save_path(work):
    return os.path.join(work, "xdg", "Brightfold", "KTW1R-steam", "savedata.bin")


def check_stores(work, ref):
    """What the road leaves in the user folder: the save file and "kitewing01.tc" byte for byte, the achievements as
    a set."""
    check(read_bytes(save_path(work)) == read_bytes(os.path.join(ref, "savedata.bin")),
          "the save file equals savedata_ref.py's after the road")
    check(read_bytes(os.path.join(work, "kitewing01.tc")) == read_bytes(os.path.join(ref, "kitewing01.tc")),
          "\"kitewing01.tc\" equals the settings text")
    state = read_bytes(os.path.join(work, "xdg", "Brightfold", "steam-standin", "Kitewing01", "achievements.txt"))
    got = set((state or b"").decode("utf-8", "replace").split())
    want = set(read_bytes(os.path.join(ref, "achievements.txt")).decode("utf-8").split())
    check(got == want, "the achievements are %s (unlocked: %s)" % (sorted(want), sorted(got)))


# The stretches of the road the sound checks listen to, in game frames of road.script: the menu's first visit (from
# its language screen's capture to the map's first frame, on which the map's tune starts), the walk from the first
# step to the first strike, and the menu after the level (from the Escape on the map, once the menu has loaded, to
# Quit).
SOUND_SPANS = {"menu": (10, 63), "map": 63, "walk": (210, 1190), "menu-after": (3095, 3215)}


def menu_again(text):
    """The frames of the menu's visit after the level that stand where the first visit's span stood in it (the
    same frames after the menu's start, so that its wind plays the same stretch of its loop), from the log's
    main-menu segments; the frames after the second start that the road's script gives when the log lacks them."""
    lines = text.splitlines()
    starts = []
    for i, line in enumerate(lines):
        if '{111} start segment "main-menu"' in line:
            frame = next((int(m.group(1)) for m in (re.match(r"(\d{4,})\[", l) for l in lines[i + 1:]) if m), None)
            if frame is not None:
                starts.append(frame)
    first, again = (starts[0], starts[-1]) if len(starts) >= 2 else (0, 2881)
    return tuple(again + f - first for f in SOUND_SPANS["menu"])


def read_marks(recording):
    """The recording's frames: (game frame, seconds into the recording) for the first loop step of each frame, from
    RECORDING.frames ("<first sample> <frame>" a step)."""
    marks = {}
    try:
        with open(recording + ".frames") as f:
            for line in f:
                words = line.split()
                if len(words) == 2:
                    marks.setdefault(int(words[1]), int(words[0]) / float(road_sound.RATE))
    except OSError:
        return []
    return sorted(marks.items())


def frozen_spans(text):
    """The game frames (first, last) over which the time line stood frozen, from the log's "frozen" and
    "un-frozen" lines (a freeze the log does not end lasts to its last frame)."""
    spans, since, last = [], None, 0
    for line in text.splitlines():
        m = re.match(r"(\d{4,})\[i\] TimeLine\s+> (un-)?frozen", line)
        if m:
            frame = int(m.group(1))
            if m.group(2) and since is not None:
                spans.append((since, frame - 1))
                since = None
            elif not m.group(2) and since is None:
                since = frame
        m = re.match(r"(\d{4,})\[", line)
        if m:
            last = int(m.group(1))
    if since is not None:
        spans.append((since, last))
    return spans


def longest_fade(work):
    """The longest cross-fade the music's sources give (seconds): the largest crossfade_duration or fadein_duration
    of the road's level and of the map's and the level's music configuration."""
    longest = 0.0
    for name in ("level-Forest01.tc", os.path.join("config", "map-music.tc"), os.path.join("config", "level-music.tc")):
        with open(os.path.join(work, name)) as f:
            for m in re.finditer(r"(?:crossfade|fadein)_duration(?::n)?\s*=\s*([0-9.]+)", f.read()):
                longest = max(longest, float(m.group(1)))
    return longest


def check_sound(recording, work, script, text):
    """The recording's checks (road_sound.py). The program renders its mix step by step at its fixed step, so the
    recording runs in the game's own time whatever the machine's load; the steps' marks place each game frame on
    it."""
    if not check(os.path.exists(recording), "the road's sound is recorded"):
        return
    marks = read_marks(recording)
    last = max(int(line.split()[0]) for line in open(script) if line[:1].isdigit())
    samples, rate = road_sound.read_wav(recording)
    end = marks[-1][1] if marks else 0.0
    if check(len(marks) > 0.9 * last and abs(len(samples) / float(rate) - end) <= 0.1,
             "the recording's %d marks cover the road's %d frames and its %.1f s of sound" % (len(marks), last,
                                                                                         len(samples) / float(rate))):
        spans = dict(SOUND_SPANS, **{"menu-again": menu_again(text)})
        road_sound.check_recording(recording, os.path.join(work, "music"), check, marks, spans, longest_fade(work),
                                   frozen_spans(text))


# The third run: the first run's way into Forest Path, a frame captured after the skeletons' first steps, and out.
DAMAGED_SCRIPT = """10 capture damaged-language
20 key down Return
24 key up Return
60 key down Return
64 key up Return
160 pad down a
164 pad up a
230 capture damaged-mission
240 quit
"""
LOOP_LINE = "            while true do end -- the hunt never ends\n"


def check_damaged_start(program, work):
    """A start on damaged files: the save file and "kitewing01.tc" cut in half are kept aside as they were, each with
    a warning, and never written over; the game starts from the defaults. A skeleton's hunt made an endless loop is
    stopped at its bound, naming the script and the loop's line, and the next frames are drawn."""
    save = save_path(work)
    settings = os.path.join(work, "kitewing01.tc")
    cut_save, cut_settings = read_bytes(save), read_bytes(settings)
    if not check(bool(cut_save) and bool(cut_settings), "the road leaves a save file and a settings file"):
        return
    cut_save, cut_settings = cut_save[:len(cut_save) // 2], cut_settings[:len(cut_settings) // 2]
    for path, data in ((save, cut_save), (settings, cut_settings)):
        with open(path, "wb") as f:
            f.write(data)
    script_path = os.path.join(work, "config", "scripts", "skeleton.lua")
    with open(script_path) as f:
        lines = f.readlines()
    hunt = next(i for i, line in enumerate(lines) if line.strip() == "hunt = function(task)")
    lines.insert(hunt + 1, LOOP_LINE)
    with open(script_path, "w") as f:
        f.writelines(lines)
    # Lua names a chunk loaded from a text by its name in brackets; the loop is the line after the hunt's head.
    place = '[string "skeleton.lua"]:%d: the script ran past' % (hunt + 2)

    damaged = os.path.join(work, "damaged.script")
    with open(damaged, "w") as f:
        f.write(DAMAGED_SCRIPT)
    text = run(program, work, damaged, "damaged")
    check(read_bytes(save + ".broken") == cut_save, "the cut save file is kept as savedata.bin.broken as it was")
    check(read_bytes(settings + ".broken") == cut_settings,
          "the cut settings file is kept as kitewing01.tc.broken as it was")
    check('is unreadable, kept as "%s.broken"' % save in text, "the kept save file is reported")
    check('the game settings "kitewing01.tc" are unreadable, kept as "kitewing01.tc.broken"' in text,
          "the kept settings file is reported")
    check(read_bytes(save) != cut_save and read_bytes(settings) != cut_settings,
          "the defaults are written beside the kept files")
    check(place in text, "the endless hunt is stopped with its place (%s)" % place)
    check('{1010} start segment "mission"' in text, "the damaged run reaches the mission")
    path = os.path.join(work, "frames", "damaged-mission.png")
    if check(os.path.exists(path), "frame \"damaged-mission\" after the skeletons' first steps is captured"):
        image = png_probe.read(path)
        brightest = max(max(image.pixel(x, y)[:3]) for y in range(0, image.height, 8) for x in range(0, image.width, 8))
        check(brightest > 40, "frame \"damaged-mission\" shows the level (brightest channel %d)" % brightest)


def main():
    program, data, pictures = (os.path.abspath(a) for a in sys.argv[1:4])
    kept = sys.argv[4] if len(sys.argv) > 4 else None
    work = work_folder(kept, "kt-road-")
    shutil.copytree(data, work, dirs_exist_ok=True)
    for name in ("kitewing01.tc", "Kitewing01-dev.tc"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    os.makedirs(os.path.join(work, "frames"))
    ref = os.path.join(work, "ref")
    script = os.path.join(HERE, "road.script")
    subprocess.run([sys.executable, os.path.join(HERE, "road_ref.py"), ref, script, pictures], check=True)

    recording = os.path.join(work, "road.wav")
    text = run(program, work, script, "road", recording)
    check_road_log(text, ref)
    check_sound(recording, work, script, text)

    with open(os.path.join(ref, "probes.txt")) as f:
        for line in f:
            if line.strip():
                probe(os.path.join(work, "frames"), line.rstrip("\n").split("\t"))

    check_end_fade(text, os.path.join(work, "frames"), ref, script)
    check_end_effects(text, os.path.join(work, "frames"), ref, script)
    check_spawns(text)
    check_stores(work, ref)
    save = save_path(work)

    check_results_figure(os.path.join(work, "frames"))
    second = os.path.join(work, "again.script")
    with open(second, "w") as f:
        f.write(SECOND_SCRIPT)
    saved = read_bytes(save)
    text = run(program, work, second, "again")
    check('{111} start segment "main-menu"' in text, "the second run opens on the main menu")
    probe(os.path.join(work, "frames"), ["again-menu", "blobs", "3050a0,5078d0", "2", "400", "4"])
    with open(os.path.join(ref, "probes.txt")) as f:
        after = [line.rstrip("\n").split("\t") for line in f if line.startswith("map-after\t")]
    for row in after:
        probe(os.path.join(work, "frames"), ["again-map"] + row[1:])
    check(read_bytes(save) == saved, "the second run writes the save back as it read it")
    check_pointer(os.path.join(work, "frames"), pictures)
    check_settings(os.path.join(work, "frames"), pictures)

    check_damaged_start(program, work)

    return finish("road", work, kept)


if __name__ == "__main__":
    sys.exit(main())
