#!/usr/bin/python3
"""The road's checks catch a road gone wrong: road_test.py's checks of the log and of what the road leaves in the user
folder run over made-up outputs, never the program's. The outputs of a road as road_ref.py expects it pass them; the
same outputs with a wrong rank planted (the results and the save say a rank one lower), with a pickup lost (2 gold
fewer, scored and saved as such) or with the save skipped each fail them, on the checks that name the fault. The effect
frames' checks run over made-up frames of flat grass and sky: with the swing's flash, the cup's flying icon and the
end's glow painted where road_ref.py places them they pass, and with each left out the check of its frame fails. The
settings screen's check passes a made-up screen whose rows show their labels and arrows and fails one with the selected
row a black bar or grey labels; the pointer's check passes the pointer's picture on the focused button's middle and
fails a red square or the picture 6 pixels off.

Usage: road_checks_test.py PICTURES
  PICTURES  the folder of the interface's PNG pictures the build writes (ui/, ui-back/), which road_ref.py reads
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "reference"))
import road_ref  # noqa: E402
import road_sound  # noqa: E402
import road_test  # noqa: E402
from ref_images import png  # noqa: E402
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
    m.record_gold(road_ref.level_gold(), gold)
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


# The made-up forest: a dim blue sky over dark grass, the horizon at a third of the height.
SKY, GRASS = (81, 90, 133), (35, 58, 16)


def forest(paint=()):
    """The rows of the made-up forest with the boxes (x0, y0, x1, y1, colour) painted over it."""
    w, h = road_ref.WIDTH, road_ref.HEIGHT
    rows = []
    for y in range(h):
        # Opaque RGBA, as the shared PNG writer takes it.
        row = bytearray(bytes((*(SKY if y < h // 3 else GRASS), 255)) * w)
        for x0, y0, x1, y1, c in paint:
            if y0 <= y < y1:
                row[4 * x0:4 * x1] = bytes((*c, 255)) * (x1 - x0)
        rows.append(row)
    return rows


def effect_failures(ref, frames, log, paint):
    """The failing checks of the effect frames, made up as the forest with paint (by frame name) over it."""
    shutil.rmtree(frames, ignore_errors=True)
    os.makedirs(frames)
    for name in ("pre-hit", "first-hit", "cup", "end"):
        with open(os.path.join(frames, name + ".png"), "wb") as f:
            f.write(png(road_ref.WIDTH, road_ref.HEIGHT, forest(paint.get(name, ()))))
    road_test.failures.clear()
    road_test._images.clear()
    with open(os.path.join(ref, "probes.txt")) as f:
        for line in f:
            row = line.rstrip("\n").split("\t")
            if row[0] in ("pre-hit", "first-hit"):
                road_test.probe(frames, row)
    road_test.check_end_effects(log, frames, ref, os.path.join(HERE, "road.script"))
    return list(road_test.failures)


def check_effects(top, ref, bad):
    """The effect frames' checks over made-up frames: the flash as a yellow square of the flash's peak colour added
    to the grass in the middle of its box, the icon as a gold square at the middle of its flight's share range, the
    glow as a white block in the middle of its box; then each left out."""
    captures, _ = road_ref.script_frames(os.path.join(HERE, "road.script"))
    # An end fade that begins 140 frames after the frame "cup".
    begin = captures["cup"] + 140
    finished = road_test.read_fade(ref)[0]
    log = '{111} start segment "mission-finished"\n%04d[i] KTW1            > results\n' % (begin + finished + 1)
    hit = road_ref.hit_box()
    hx, hy = (hit[0] + hit[2]) // 2, (hit[1] + hit[3]) // 2
    flash = (hx - 25, hy - 25, hx + 25, hy + 25, tuple(min(255, g + c) for g, c in zip(GRASS, (255, 208, 64))))
    (s0, s1), rects, _ = road_ref.cup_band(begin, captures["cup"])
    ix0, iy0, ix1, iy1 = rects[len(rects) // 2]
    icon = (int(ix0) + 4, int(iy0) + 4, int(ix1) - 4, int(iy1) - 4, (240, 192, 48))
    end = road_ref.end_box(begin, captures["end"])
    ex, ey = (end[0] + end[2]) // 2, (end[1] + end[3]) // 2
    glow = (ex - 60, ey - 60, ex + 60, ey + 60, (144, 144, 144))
    full = {"first-hit": [flash], "cup": [icon], "end": [glow]}
    frames = os.path.join(top, "frames")
    got = effect_failures(ref, frames, log, full)
    print("the expected effects: %d checks fail%s" % (len(got), "".join("\n    " + g for g in got)))
    if got:
        bad.append("the expected effects fail %d checks" % len(got))
    for left_out, fault in (("first-hit", 'frame "first-hit"'), ("cup", 'frame "cup"'), ("end", 'frame "end"')):
        paint = dict(full)
        del paint[left_out]
        got = effect_failures(ref, frames, log, paint)
        print("no %s effect: %d checks fail%s" % (left_out, len(got), "".join("\n    " + g for g in got)))
        if len(got) != 1 or fault not in got[0]:
            bad.append("no %s effect: the checks that fail are not that frame's alone" % left_out)
    # The flash painted before its time: the frame before the swing shows light in its box.
    paint = dict(full)
    paint["pre-hit"] = [flash]
    got = effect_failures(ref, frames, log, paint)
    print("an early flash: %d checks fail%s" % (len(got), "".join("\n    " + g for g in got)))
    if len(got) != 1 or 'frame "pre-hit"' not in got[0]:
        bad.append("an early flash: the checks that fail are not the frame \"pre-hit\"'s alone")


def frame_failures(frames, name, boxes, pixels, check):
    """The failing checks of check over a made-up frame name: the forest with the boxes (x0, y0, x1, y1, colour) and
    the pixels (x, y, colour) painted over it."""
    shutil.rmtree(frames, ignore_errors=True)
    os.makedirs(frames)
    image = forest(boxes)
    for x, y, c in pixels:
        image[y][4 * x:4 * x + 4] = bytes((*c, 255))
    with open(os.path.join(frames, name + ".png"), "wb") as f:
        f.write(png(road_ref.WIDTH, road_ref.HEIGHT, image))
    road_test.failures.clear()
    check(frames)
    return list(road_test.failures)


def expect_frames(name, got, fault, bad):
    print("%s: %d checks fail%s" % (name, len(got), "".join("\n    " + g for g in got)))
    if fault is None and got:
        bad.append("%s: %d checks fail" % (name, len(got)))
    if fault is not None and not any(fault in g for g in got):
        bad.append("%s: no failing check names \"%s\"" % (name, fault))


def check_menu_frames(top, pictures, bad):
    """The settings screen's and the pointer's checks over made-up frames. Settings: six rows 70 pixels apart, each
    a white label and its two arrows, pass; the selected row as a black bar, or the labels grey as under a darkened
    background, fail the check that names it. The pointer: the focused button with the pointer's picture on its
    middle passes; a red square in its place, or the picture 6 pixels off, fails."""
    def rgb(name):
        c = road_ref.colour_of(pictures, name, 32, 32)
        return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))

    arrow = rgb("ui/arrow")

    def row(y, label=(255, 255, 255)):
        return [(70, y + 8, 300, y + 28, label), (516, y, 552, y + 36, arrow), (927, y, 963, y + 36, arrow)]

    tops = [60 + 70 * k for k in range(road_test.SETTINGS_ROWS)]
    frames = os.path.join(top, "menu-frames")
    settings = lambda f: road_test.check_settings(f, pictures)  # noqa: E731
    for name, boxes, fault in (
            ("the expected settings", [b for y in tops for b in row(y)], None),
            ("a black bar for the selected row",
             [b for y in tops for b in (row(y) if y != tops[1] else [(48, y - 4, 976, y + 40, (0, 0, 0))])],
             "rows show both arrows"),
            ("grey labels", [b for y in tops for b in row(y, (77, 77, 77))], "shows its label in white")):
        expect_frames(name, frame_failures(frames, "again-settings", boxes, (), settings), fault, bad)

    button = (519, 160, 941, 222, rgb("ui/menu_button_over"))
    cx, cy = (button[0] + button[2]) / 2.0, (button[1] + button[3]) / 2.0
    pointer = road_ref.pointer_pixels(pictures, cx, cy)
    menu = lambda f: road_test.check_pointer(f, pictures)  # noqa: E731
    for name, pixels, fault in (
            ("the expected pointer", pointer, None),
            ("a red square pointer", [(x, y, (224, 64, 64)) for x, y, _ in pointer], "pointer at"),
            ("a pointer 6 pixels off", road_ref.pointer_pixels(pictures, cx + 6, cy), "pointer at")):
        expect_frames(name, frame_failures(frames, "again-menu", [button], pixels, menu), fault, bad)


def made_up_recording(path, tunes, faults):
    """A recording of the road in the game's time (a frame every 20 ms), made up from the tunes oggdec decodes (their
    full-rate samples) at the game's gains: the menu's tune over a steady noise with a click, the map's, the level's
    loop with a step burst every half second of its walk, a linear cross-fade of 1.5 s into the tense loop, one of
    0.8 s back into the level's loop, the map's, the menu's again. faults plants a hole at the level loop's seam
    ("hole"), the menu's tune under the level's loop ("two tunes"), the walk without steps ("no steps"), the menu's
    noise 6 dB louder after the level than before it ("loud wind"), the fade into the tense loop over 4 s ("slow
    fade"), the fade into the tense loop held half-way for 0.8 s ("held fade": as a dialog's freeze of the time
    line holds it, frames 1237 to 1276, the streams playing on), the way back with both tunes at full for its 0.8 s
    ("doubled fade") or nothing after the map's tune
    ("silent menu"). "fight at the end" is no fault but another road: the level ends in a second fight, its fade
    into the tense loop under the fight's blows, the tense loop cut in its staccato bars (a hit, then rests) as the
    level ends, the results' tune for 2 s after it before the map; "tense into the results" plants the tense loop going on
    at full for 0.3 s under the results' tune there; "cut at the freeze" a tone stopped at its crest as the freeze of
    the "held fade" begins. The recording's marks, (frame, seconds), are returned."""
    import numpy as np
    rate = road_sound.RATE
    rng = np.random.default_rng(7)
    frames = 3240
    total = frames * rate // 50
    out = np.zeros((total, 2))

    def play(name, start, end, gain, offset=0.0, ramp=None):
        """The tune from start to end (seconds) at gain, from offset seconds into it, its gain ramped linearly from
        ramp[0] to ramp[1] times gain when given."""
        t = tunes[name][0]
        n = int(round((end - start) * rate))
        idx = (int(offset * rate) + np.arange(n)) % len(t)
        g = gain if ramp is None else gain * np.linspace(ramp[0], ramp[1], n)
        at = int(round(start * rate))
        out[at:at + n] += (g * t[idx].T).T

    def noise(start, end, level):
        n = int((end - start) * rate)
        x = np.convolve(rng.standard_normal(n + 64), np.ones(64) / 64.0, "same")[:n]
        out[int(start * rate):int(start * rate) + n] += (level / np.sqrt(np.mean(x ** 2)) * x)[:, None]

    def click(at):
        c = 0.02 * np.sin(2 * np.pi * 1800 * np.arange(int(0.04 * rate)) / rate)
        out[int(at * rate):int(at * rate) + len(c)] += c[:, None]

    # The menu's first visit to the map's first frame (63), the map to the level's start (frame 165).
    play("demo-level", 0.0, 1.26, 0.05)
    noise(0.0, 1.26, 0.005)
    click(0.7)
    play("worldmap", 1.26, 3.3, 0.06)
    # The level's loop to its fight at 24 s, the steps of the walk (frames 210 to 1190) from 4.5 s.
    seam = 3.3 + len(tunes["forest"][0]) / rate
    if "hole" in faults:
        # The last block's zero tail: the loop starts again 260 ms late.
        play("forest", 3.3, seam, 0.06)
        play("forest", seam + 0.26, 24.0, 0.06)
    else:
        play("forest", 3.3, 24.0, 0.06)
    if "no steps" not in faults:
        for k in range(39):
            at = int((4.5 + 0.5 * k) * rate)
            burst = rng.standard_normal(int(0.06 * rate)) * np.linspace(0.02, 0.0, int(0.06 * rate))
            out[at:at + len(burst)] += burst[:, None]
    # Into the tense loop and back: the level's loop resumes where it stood.
    fade_in = 4.0 if "slow fade" in faults else 2.3 if "held fade" in faults else 1.5
    if "held fade" in faults:
        for start, end, ramp in ((24.0, 24.75, (0.0, 0.5)), (24.75, 25.55, (0.5, 0.5)), (25.55, 26.3, (0.5, 1.0))):
            play("forest", start, end, 0.06, 20.7 + start - 24.0, (1.0 - ramp[0], 1.0 - ramp[1]))
            play("forest-tense", start, end, 0.06, start - 24.0, ramp)
    else:
        play("forest", 24.0, 24.0 + fade_in, 0.06, 20.7, (1.0, 0.0))
        play("forest-tense", 24.0, 24.0 + fade_in, 0.06, 0.0, (0.0, 1.0))
    play("forest-tense", 24.0 + fade_in, 30.0, 0.06, fade_in)
    if "doubled fade" in faults:
        play("forest-tense", 30.0, 30.8, 0.06, 6.0)
        play("forest", 30.0, 30.8, 0.06, 20.7 + fade_in)
    else:
        play("forest-tense", 30.0, 30.8, 0.06, 6.0, (1.0, 0.0))
        play("forest", 30.0, 30.8, 0.06, 20.7 + fade_in, (0.0, 1.0))
    if "fight at the end" in faults or "tense into the results" in faults:
        # The second fight from 48 s: the fade under blows (loud bursts every 0.3 s), the tense loop to the level's
        # end at 54 s, where it stands in its staccato bars (6.3 s into it: rests follow), cut; the results' tune
        # for 2 s, the map's from there.
        play("forest", 30.8, 48.0, 0.06, 21.5 + fade_in)
        play("forest", 48.0, 49.5, 0.06, 21.5 + fade_in + 17.2, (1.0, 0.0))
        play("forest-tense", 48.0, 49.5, 0.06, 0.3, (0.0, 1.0))
        tail = 0.3 if "tense into the results" in faults else 0.0
        play("forest-tense", 49.5, 54.0 + tail, 0.06, 1.8)
        for k in range(int(6.0 / 0.3)):
            at = int((48.0 + 0.3 * k) * rate)
            blow = rng.standard_normal(int(0.08 * rate)) * np.linspace(0.05, 0.0, int(0.08 * rate))
            out[at:at + len(blow)] += blow[:, None]
        play("demo-level", 54.0, 56.0, 0.05)
        play("worldmap", 56.0, 57.7, 0.06)
    else:
        play("forest", 30.8, 54.0, 0.06, 21.5 + fade_in)
        # The map from the results (frame 2745) and the menu after it (frame 2885) to the end.
        play("worldmap", 54.0, 57.7, 0.06)
    if "two tunes" in faults:
        play("demo-level", 40.0, 46.0, 0.015)
    if "cut at the freeze" in faults:
        # A tone of the interface's level stopped at its crest as the freeze begins (frame 1237).
        n = int(0.1 * rate)
        tone = 0.05 * np.sin(2 * np.pi * 440 * np.arange(n) / rate + np.pi / 2 - 2 * np.pi * 440 * n / rate)
        at = 1237 * rate // 50 - n
        out[at:at + n] += tone[:, None]
    if "silent menu" not in faults:
        play("demo-level", 57.7, frames / 50.0, 0.05)
        noise(57.7, frames / 50.0, 0.01 if "loud wind" in faults else 0.005)
        click(59.0)
    # 32-bit float, as the program writes (16 bits would round the tunes' quiet tails to zero).
    data = out.astype("<f4").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 3, 2, rate, rate * 8, 8, 32) + b"data" + struct.pack("<I", len(data)))
        f.write(data)
    return [(f, f / 50.0) for f in range(frames)]


def check_sound(top, bad):
    """The sound checks over made-up recordings: the road as it should sound passes them, and each planted fault
    fails the check that names it."""
    music = os.path.join(HERE, "..", "..", "data", "music")
    tunes = road_sound.tune_table(music, top)
    cases = [("the road's sound", (), []),
             ("the road's sound with faults", ("hole", "two tunes", "no steps", "loud wind", "slow fade"),
              ["no digital silence", "keeps its position", "one tune at a time", "footsteps at the walk's pace",
               "sounds as on the first visit", "from forest to forest-tense"]),
             ("a doubled fade and a silent menu", ("doubled fade", "silent menu"),
              ["from forest-tense to forest", "the tunes follow the road", "ends on the menu's tune"]),
             ("the road's sound with a fight at its end", ("fight at the end",), []),
             ("the tense loop on into the results", ("tense into the results",),
              ["from forest-tense to demo-level"])]
    # The frames of the "held fade"'s freeze.
    freeze = [(1237, 1276)]
    cases = [(name, faults, names, ()) for name, faults, names in cases]
    cases += [("a fade held by a freeze of the time line", ("held fade",), [], freeze),
              ("a fade held as long without a freeze", ("held fade",), ["from forest to forest-tense"], ()),
              ("a sound cut as the time line freezes", ("held fade", "cut at the freeze"),
               ["the start of the freeze at frame 1237 cuts no sound"], freeze)]
    for name, faults, names, frozen in cases:
        path = os.path.join(top, "made-up.wav")
        marks = made_up_recording(path, tunes, faults)
        got = []
        spans = dict(road_test.SOUND_SPANS, **{"menu-again": road_test.menu_again("")})
        road_sound.check_recording(path, music, lambda ok, what: ok or got.append(what) or False, marks, spans,
                                   frozen=frozen)
        print("%s: %d checks fail%s" % (name, len(got), "".join("\n    " + g for g in got)))
        for fault in names:
            if not any(fault in g for g in got):
                bad.append("%s: no failing check names \"%s\"" % (name, fault))
        if not names and got:
            bad.append("%s: fails %d checks" % (name, len(got)))


def main():
    pictures = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="kt-road-checks-")
    ref = os.path.join(top, "ref")
    subprocess.run([sys.executable, os.path.join(HERE, "road_ref.py"), ref, os.path.join(HERE, "road.script"),
                    pictures], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(ref, "results.txt")) as f:
        results, rank, gold, longest, max_gold = f.read().split("\n")[:5]
    rank, gold, max_gold = int(rank), int(gold), int(max_gold)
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
    lost_rank, lost_log = finished_ref.score(minutes, seconds, gold - 2, max_gold, 0, par)
    expect("a lost pickup", road_log(lost_log.replace("\n", "|")), save_of(gold - 2, lost_rank),
           ["%d of %d, is collected" % (gold, max_gold), "the save file"])
    # A skipped save: the results as expected, no save file.
    expect("a skipped save", road_log(results), None, ["the save file"])

    check_effects(top, ref, bad)
    check_menu_frames(top, pictures, bad)
    check_sound(top, bad)

    shutil.rmtree(top, ignore_errors=True)
    for b in bad:
        print("FAILED: " + b)
    print("road checks: %s" % ("%d faults" % len(bad) if bad else "passed"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
