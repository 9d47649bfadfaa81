#!/usr/bin/python3
"""What the road sounds like: the mixed output that OpenAL Soft's wave backend recorded over the road, set against the
game's music files decoded by oggdec, never against anything the program wrote itself.

The recording runs in real time while the road runs at its fixed step, so its times are the wall clock's; the stages
are told apart by the tunes that play in them. Each quarter second the half second around it is matched against
every tune at every position of its loop (a circular cross-correlation, normalised over the same samples): the
correlation says how much of the window the tune explains (near 1 when it plays alone), its position where in its
loop the tune is, and the rest of the window, with the best tune's part taken out at that position and gain, is what
plays besides the music (the wind, the steps, the clicks).

Usage: road_sound.py RECORDING MUSIC-DIR   prints the windows' tunes, positions and levels (for a look at a road).
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
# The analysis works on the mono mix at a quarter of the rate: a window of half a second every quarter second.
DECIMATE = 4
ARATE = RATE // DECIMATE
WINDOW = ARATE // 2
HOP = ARATE // 4
# The game's tunes by file, as the stages play them.
TUNES = ("demo-level", "worldmap", "forest", "forest-tense")


def read_wav(path):
    """The samples of a RIFF WAVE file (16-bit PCM or 32-bit float) as floats in [-1, 1], frames x channels, and the
    rate."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is not a WAVE file" % path)
    at, fmt, channels, rate, bits, samples = 12, None, 0, 0, 0, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if fmt == 0xFFFE and len(body) >= 26:
                fmt = struct.unpack("<H", body[24:26])[0]
        elif kind == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if samples is None or not channels:
        raise ValueError("%s has no format or no data" % path)
    if fmt == 3 and bits == 32:
        x = np.frombuffer(samples[:len(samples) // 4 * 4], dtype="<f4").astype(np.float64)
    elif fmt == 1 and bits == 16:
        x = np.frombuffer(samples[:len(samples) // 2 * 2], dtype="<i2").astype(np.float64) / 32768.0
    else:
        raise ValueError("%s: format %d with %d bits is not read here" % (path, fmt, bits))
    return x[:len(x) // channels * channels].reshape(-1, channels), rate


def decode(ogg, work):
    """oggdec's decoding of the file, frames x channels."""
    out = os.path.join(work, os.path.basename(ogg) + ".wav")
    subprocess.run(["oggdec", "-Q", "-o", out, ogg], check=True)
    x, rate = read_wav(out)
    if rate != RATE:
        raise ValueError("%s plays at %d Hz" % (ogg, rate))
    return x


def reduce(x):
    """The mono mix at the analysis rate."""
    mono = x.mean(axis=1)
    n = len(mono) // DECIMATE * DECIMATE
    return mono[:n].reshape(-1, DECIMATE).mean(axis=1)


def tune_table(music_dir, work):
    """name -> (the tune's samples at full rate, frames x channels; its analysis samples)."""
    table = {}
    for name in TUNES:
        full = decode(os.path.join(music_dir, name + ".ogg"), work)
        table[name] = (full, reduce(full))
    return table


class Window:
    """One analysis window: its start in seconds, its level, and per tune the correlation, the loop position (in
    analysis samples) and the gain of the best match."""

    def __init__(self, start, rms):
        self.start = start
        self.rms = rms
        self.match = {}

    def best(self):
        return max(self.match.items(), key=lambda item: item[1][0]) if self.match else (None, (0.0, 0, 0.0))

    def tunes_above(self, share):
        """The tunes that each explain at least that share of the window's energy."""
        return sorted(name for name, (rho, _, _) in self.match.items() if rho > 0 and rho * rho >= share)

    def rest_rms(self):
        """The level of what plays besides the best tune."""
        rho = self.best()[1][0]
        return self.rms * np.sqrt(max(0.0, 1.0 - rho * rho))


def analyse(recording, tunes):
    """The windows of the recording (analysis samples), each matched against every tune."""
    spectra = {}
    for name, (_, t) in tunes.items():
        n = len(t)
        energy = np.concatenate(([0.0], np.cumsum(np.concatenate((t, t[:WINDOW])) ** 2)))
        spectra[name] = (np.fft.rfft(t), n, energy[WINDOW:WINDOW + n] - energy[:n])
    windows = []
    for at in range(0, len(recording) - WINDOW, HOP):
        w = recording[at:at + WINDOW]
        e = float(np.dot(w, w))
        window = Window(at / ARATE, np.sqrt(e / WINDOW))
        windows.append(window)
        if e < 1e-12:
            continue
        for name, (spectrum, n, energy) in spectra.items():
            padded = np.zeros(n)
            padded[:WINDOW] = w
            c = np.fft.irfft(np.conj(np.fft.rfft(padded)) * spectrum, n)
            rho = c / np.sqrt(e * np.maximum(energy, 1e-12))
            k = int(np.argmax(rho))
            window.match[name] = (float(rho[k]), k, float(c[k] / max(energy[k], 1e-12)))
    return windows


def silent_runs(x, least):
    """The runs of at least `least` frames in which every channel is exactly zero: (start frame, length)."""
    zero = np.all(x == 0.0, axis=1)
    runs = []
    edges = np.diff(np.concatenate(([0], zero.astype(np.int8), [0])))
    for start, end in zip(np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)):
        if end - start >= least:
            runs.append((int(start), int(end - start)))
    return runs


# ---- the road's checks ----

# A tune's best position moves on by the window's hop from one window to the next while it plays (within a few
# samples: the windows are matched at the analysis rate).
TRACK_SLACK = 3
# A tune is counted in a window when it explains at least this much of it.
PRESENT = 0.3
# Two tunes may overlap for a crossfade (the longest of the road's is 1.5 s) and the windows around it.
OVERLAP = 2.5
# Holes of digital silence inside a tune that long or longer (the tunes themselves hold none of 10 ms).
HOLE_MS = 20


def tracks(windows, tunes):
    """Per tune, the runs of consecutive windows in which it plays: its position moves on with the windows and it
    explains at least PRESENT of each. Each run is (first window, last window, phase), the phase being where the
    tune stood at the recording's start had it played from there on (analysis samples, modulo its length)."""
    out = {}
    for name, (_, t) in tunes.items():
        n = len(t)
        runs, start = [], None
        for i, w in enumerate(windows):
            rho, k, _ = w.match.get(name, (0.0, 0, 0.0))
            ok = rho >= PRESENT
            if ok and i > 0 and start is not None:
                prev = windows[i - 1].match.get(name, (0.0, 0, 0.0))[1]
                step = (k - prev - HOP) % n
                ok = min(step, n - step) <= TRACK_SLACK
            if ok and start is None:
                start = i
            elif not ok and start is not None:
                if i - 1 > start:
                    runs.append((start, i - 1))
                start = i if rho >= PRESENT else None
        if start is not None and len(windows) - 1 > start:
            runs.append((start, len(windows) - 1))
        out[name] = [(a, b, (windows[a].match[name][1] - a * HOP) % n) for a, b in runs]
    return out


def sections(windows, runs, least=1.0):
    """The recording's music as a list of (tune, first window, last window): each tune's runs, the runs of one tune
    that follow each other with no other tune between joined, in time order; runs shorter than `least` seconds
    left out (a chance match)."""
    pieces = sorted((a, b, name) for name, rs in runs.items() for a, b, _ in rs if (b - a + 1) * HOP / ARATE >= least)
    out = []
    for a, b, name in pieces:
        if out and out[-1][0] == name:
            out[-1] = (name, out[-1][1], max(out[-1][2], b))
        else:
            out.append((name, a, b))
    return out


def subsequence(wanted, got):
    at = 0
    for name in got:
        if at < len(wanted) and name == wanted[at]:
            at += 1
    return at == len(wanted)


def db(x):
    return 20.0 * np.log10(max(float(x), 1e-9))


def envelope(x, frame):
    """The level of each `frame` samples of the mono signal x."""
    k = len(x) // frame
    return np.sqrt((x[:k * frame].reshape(k, frame) ** 2).mean(axis=1))


def music_model(recording, windows, name, run, tunes):
    """The tune as it plays over the run (analysis samples from the run's first window to the end of its last), at
    the gain each window fitted."""
    t = tunes[name][1]
    a, b, phase = run
    begin, end = a * HOP, b * HOP + WINDOW
    idx = (phase + np.arange(begin, end)) % len(t)
    gains = np.interp(np.arange(begin, end), [w * HOP + WINDOW / 2 for w in range(a, b + 1)],
                      [windows[w].match[name][2] for w in range(a, b + 1)])
    return begin, end, t[idx] * gains


def step_onsets(recording, windows, name, run, tunes):
    """The times (seconds) at which something sharp starts above the tune over the run: the tune taken out at its
    position and gain, the rest's level in 10 ms frames, an onset where it rises 12 dB over its median and the
    frame before stays below that."""
    begin, end, model = music_model(recording, windows, name, run, tunes)
    rest = recording[begin:end] - model
    env = envelope(rest, ARATE // 100)
    floor = np.median(env)
    above = env > floor * 4.0
    onsets = [i for i in range(1, len(env)) if above[i] and not above[i - 1]]
    # One step's burst counts once: onsets closer than 0.15 s to the one before are its own tail.
    kept = []
    for i in onsets:
        if not kept or (i - kept[-1]) * 0.01 >= 0.15:
            kept.append(i)
    return [begin / ARATE + i * 0.01 for i in kept]


def check_recording(path, music_dir, check, frames):
    """The sound checks of the road's recording. frames: the game frames (20 ms each) of the mission from its first
    step to the level's unloading and of the walk from its first step to the stop before the first skeleton."""
    recording, rate = read_wav(path)
    if not check(rate == RATE and len(recording) > RATE, "the recording is %d Hz and longer than a second" % rate):
        return
    full = recording
    with tempfile.TemporaryDirectory() as work:
        tunes = tune_table(music_dir, work)
    mono = reduce(recording)
    windows = analyse(mono, tunes)
    runs = tracks(windows, tunes)
    music = sections(windows, runs)
    names = [name for name, _, _ in music]
    print("the recording's music: " + ", ".join("%s %.1f-%.1f s" % (n, windows[a].start, windows[b].start + 0.5)
                                                 for n, a, b in music))

    # The stages by their tunes: the menu's (the demo level's zone), the map's, the level's with its tense loop
    # in the fight and its own loop after it, the map's and the menu's. (The results' screen, the demo level's zone
    # again, lasts less than a second of this road.)
    road = ["demo-level", "worldmap", "forest", "forest-tense", "forest", "worldmap", "demo-level"]
    check(subsequence(road, names), "the tunes follow the road: %s (heard: %s)" % (", ".join(road), ", ".join(names)))
    check(names[:1] == ["demo-level"] and names[-1:] == ["demo-level"], "the road opens and ends on the menu's tune")

    # One tune at a time: two tunes' runs overlap only for a crossfade.
    spans = sorted((a, b, name) for name, rs in runs.items() for a, b, _ in rs)
    worst = (0.0, None, None, 0.0)
    for i, (a1, b1, n1) in enumerate(spans):
        for a2, b2, n2 in spans[i + 1:]:
            if a2 > b1:
                break
            both = (min(b1, b2) - a2 + 1) * HOP / ARATE
            if n1 != n2 and both > worst[0]:
                worst = (both, n1, n2, windows[a2].start)
    check(worst[0] <= OVERLAP, "one tune at a time: no two tunes play together for more than %.1f s (longest: %s)"
          % (OVERLAP, "none" if not worst[1] else "%s with %s for %.1f s from %.1f s" % (worst[1], worst[2], worst[0],
                                                                                            worst[3])))

    # A looping tune goes on without a hole and without a jump: inside each stretch of one tune (its first and last
    # half second left out, where the stage starts and ends) no digital silence, and its runs there (a second or
    # longer) at one position.
    holes, jumps = [], []
    for name, a, b in music:
        piece = full[(a * HOP + WINDOW) * DECIMATE:b * HOP * DECIMATE]
        holes += [(name, windows[a].start + 0.5 + s / RATE, 1000.0 * n / RATE)
                  for s, n in silent_runs(piece, RATE * HOLE_MS // 1000)]
        n = len(tunes[name][1])
        inside = [r for r in runs[name] if r[0] >= a and r[1] <= b and (r[1] - r[0] + 1) * HOP / ARATE >= 1.0]
        for (a1, b1, p1), (a2, b2, p2) in zip(inside, inside[1:]):
            d = (p2 - p1) % n
            if min(d, n - d) > TRACK_SLACK:
                jumps.append((name, windows[a2].start, 1000.0 * min(d, n - d) / ARATE))
    check(not holes, "no digital silence of %d ms or more inside a playing tune%s" % (
        HOLE_MS, "" if not holes else " (%s at %.2f s: %.0f ms)" % holes[0]))
    check(not jumps, "a tune that plays on keeps its position (no jump)%s" % (
        "" if not jumps else " (%s at %.2f s by %.0f ms)" % jumps[0]))

    # The footsteps: over the level's first loop, from the walk's start to the first fight, sharp onsets above the
    # music at the walk's pace: two steps a cycle of 1 s of game time, which the recording's clock stretches by the
    # mission's pace (its game time over the time its music is heard).
    forest = [(name, a, b) for name, a, b in music if name == "forest"]
    level = [b for name, a, b in music if name in ("forest", "forest-tense")]
    if check(bool(forest), "the level's music is heard"):
        # The level's music plays from the mission's first frame until the level unloads.
        real = windows[level[-1]].start + WINDOW / ARATE - windows[forest[0][1]].start
        pace = frames["mission"] * 0.02 / max(real, 1e-3)
        first = next(r for r in runs["forest"] if r[0] >= forest[0][1])
        onsets = step_onsets(mono, windows, "forest", (first[0], forest[0][2], first[2]), tunes)
        # The hero walks alone at first; a skeleton that comes to meet it adds its own steps later.
        steps = [b - a for a, b in zip(onsets, onsets[1:])][:8]
        expected = 0.5 / pace
        median = float(np.median(steps)) if steps else 0.0
        walked = min(frames["walk"] * 0.02 / pace, windows[forest[0][2]].start - windows[forest[0][1]].start)
        check(len(onsets) >= 0.6 * walked / expected and 0.8 * expected <= median <= 1.25 * expected,
              "footsteps at the walk's pace: %d onsets over the %.1f s of the first loop, the first %.2f s apart "
              "(median; the walk's %.2f s at the mission's pace %.2f)" % (len(onsets), walked, median, expected,
                                                                         pace))

    # The menu: the first visit and the one after the level sound alike (its wind and its tune).
    first_menu, last_menu = music[0], music[-1]
    levels = []
    for name, a, b in (first_menu, last_menu):
        quiet = [w for w in windows[a:b + 1]]
        levels.append((float(np.median([db(w.rest_rms()) for w in quiet])),
                       float(np.median([db(w.match["demo-level"][2]) for w in quiet]))))
    check(abs(levels[0][0] - levels[1][0]) <= 4.0 and abs(levels[0][1] - levels[1][1]) <= 3.0,
          "the menu after the level sounds as on the first visit: its ambience at %.1f and %.1f dBFS, its tune's "
          "gain %.1f and %.1f dB" % (levels[0][0], levels[1][0], levels[0][1], levels[1][1]))

    # The balance at the default settings: the menu's tune within 6 dB of its ambience, and the tunes' loudest
    # moments within 6 dB of the interface's clicks (the loudest 50 ms of what plays besides the music in the menu
    # and map stages).
    name, a, b = last_menu
    tune = tunes[name][1]
    gain = float(np.median([w.match[name][2] for w in windows[a:b + 1]]))
    tune_level = db(gain * np.sqrt(np.mean(tune ** 2)))
    check(abs(tune_level - levels[1][0]) <= 6.0, "the menu's tune (%.1f dBFS) within 6 dB of its ambience (%.1f dBFS)"
          % (tune_level, levels[1][0]))
    loudest = max(db(envelope(tunes[n][1], ARATE // 20).max() * float(np.median(
        [windows[i].match[n][2] for i in range(a2, b2 + 1)]))) for n, a2, b2 in music)
    clicks = []
    for n, a2, b2 in music:
        if n in ("demo-level", "worldmap"):
            begin, end, model = music_model(mono, windows, n, (a2, b2, next(
                r[2] for r in runs[n] if r[0] <= b2 and r[1] >= a2)), tunes)
            clicks.append(db(envelope(mono[begin:end] - model, ARATE // 20).max()))
    click = max(clicks) if clicks else -180.0
    check(abs(loudest - click) <= 6.0, "the music's loudest moments (%.1f dBFS) within 6 dB of the interface's "
          "sounds (%.1f dBFS)" % (loudest, click))


def main():
    recording, rate = read_wav(sys.argv[1])
    if rate != RATE:
        print("the recording runs at %d Hz" % rate)
        return 1
    with tempfile.TemporaryDirectory() as work:
        tunes = tune_table(sys.argv[2], work)
    windows = analyse(reduce(recording), tunes)
    for w in windows:
        name, (rho, k, gain) = w.best()
        print("%7.2f s  %6.1f dBFS  %-13s rho %.3f at %6.2f s gain %.3f  rest %6.1f dBFS  %s" % (
            w.start, 20 * np.log10(max(w.rms, 1e-9)), name, rho, k / ARATE, gain,
            20 * np.log10(max(w.rest_rms(), 1e-9)), " ".join(
                "%s:%.2f" % (n[:6], m[0]) for n, m in sorted(w.match.items()))))
    for start, length in silent_runs(recording, RATE // 100):
        print("digital silence at %.3f s for %.0f ms" % (start / RATE, 1000.0 * length / RATE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
