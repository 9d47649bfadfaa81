#!/usr/bin/python3
"""What the road sounds like: the mixed output that the program rendered on OpenAL Soft's loopback device at its fixed
step over the road, set against the game's music files decoded by oggdec, never against anything the program wrote
itself.

The recording runs in the game's own time: every step of the loop renders its 20 ms of sound, so a slow machine
makes the road take longer but not its sound, and the marks beside the recording place each game frame on it. The
stages are told apart by the tunes that play in them. Each quarter second the second from there on is matched against
every tune at every position of its loop (a circular cross-correlation, normalised over the same samples): the
correlation says how much of the window the tune explains (near 1 when it plays alone), its position where in its
loop the tune is, and the rest of the window, with the best tune's part taken out at that position and gain, is what
plays besides the music (the wind, the steps, the clicks). Where one tune gives way to the next, both tunes at their
positions are fitted to every two frames of the recording: a cross-fade shows as the one gain falling while the other
rises, their sum at the music level.

Usage: road_sound.py RECORDING MUSIC-DIR   prints the windows' tunes, positions and levels (for a look at a road).
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
# The analysis works on the mono mix at a quarter of the rate: a window of a second every quarter second.
DECIMATE = 4
ARATE = RATE // DECIMATE
WINDOW = ARATE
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

    def rest_rms(self):
        """The level of what plays besides the best tune."""
        rho = self.best()[1][0]
        return self.rms * np.sqrt(max(0.0, 1.0 - rho * rho))


# The matches found so far, by the tune's and the window's digests: the made-up recordings of the checks' own test
# share most of their windows, and a window matched once gives the same match again.
_matches = {}


def digest(x):
    return hashlib.sha1(np.ascontiguousarray(x).tobytes()).digest()


def best_match(w, e, spectrum, n, energy, tune_digest):
    """The tune's best position for the window: (correlation, position, gain)."""
    key = (tune_digest, digest(w))
    if key not in _matches:
        _matches[key] = _best_match(w, e, spectrum, n, energy)
    return _matches[key]


def _best_match(w, e, spectrum, n, energy):
    padded = np.zeros(n)
    padded[:WINDOW] = w
    c = np.fft.irfft(np.conj(np.fft.rfft(padded)) * spectrum, n)
    rho = c / np.sqrt(e * np.maximum(energy, 1e-12))
    k = int(np.argmax(rho))
    return float(rho[k]), k, float(c[k] / max(energy[k], 1e-12))


def analyse(recording, tunes):
    """The windows of the recording (analysis samples), each matched against every tune, and then what is left with
    the best tune taken out matched against the others (`second`): a second tune that plays at the same time shows
    there, a tune that only resembles the first one does not."""
    spectra = {}
    for name, (_, t) in tunes.items():
        n = len(t)
        energy = np.concatenate(([0.0], np.cumsum(np.concatenate((t, t[:WINDOW])) ** 2)))
        spectra[name] = (np.fft.rfft(t), n, energy[WINDOW:WINDOW + n] - energy[:n], digest(t))
    windows = []
    for at in range(0, len(recording) - WINDOW, HOP):
        w = recording[at:at + WINDOW]
        e = float(np.dot(w, w))
        window = Window(at / ARATE, np.sqrt(e / WINDOW))
        window.second = {}
        windows.append(window)
        if e < 1e-12:
            continue
        for name, spectrum in spectra.items():
            window.match[name] = best_match(w, e, *spectrum)
        first, (_, k, gain) = window.best()
        t = tunes[first][1]
        rest = w - gain * t[(k + np.arange(WINDOW)) % len(t)]
        r = float(np.dot(rest, rest))
        if r < 1e-12:
            continue
        for name, spectrum in spectra.items():
            if name != first:
                window.second[name] = best_match(rest, r, *spectrum) + (r / e,)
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
# Two runs of one tune with nothing between them sit at one position within this much (analysis samples: 10 ms).
JUMP_SLACK = ARATE // 100
# Two tunes may overlap for a crossfade (the longest of the road's is 1.5 s) and the windows around it.
OVERLAP = 2.5
# A tune that is not the best of a window counts as heard in it when it explains this much of it.
MIXED = 0.75
# A second tune under the first counts from this share of the window's energy on.
SECOND_SHARE = 0.001
# Holes of digital silence inside a tune that long or longer (the tunes themselves hold none of 10 ms).
HOLE_MS = 20


def tracks(windows, tunes, table="match", present=0.3, share=0.0):
    """Per tune, the runs of consecutive windows in which it plays: its position moves on with the windows, and it
    explains at least `present` of each (of the window, or of what the best tune left: table "second", where it
    must also make up `share` of the whole window; "either": as the best tune or as the second). Each run is (first window, last window, phase), the phase being
    where the tune stood at the recording's start had it played from there on (analysis samples, modulo its
    length)."""
    out = {}
    for name, (_, t) in tunes.items():
        n = len(t)

        def at(i):
            if table == "either":
                # As the best tune, in what the best one left, or as one that explains much of the window without
                # being the best (two tunes at a like level).
                m = windows[i].match.get(name)
                if windows[i].best()[0] == name:
                    return m[1] if m[0] >= present else None
                r = windows[i].second.get(name)
                if r and r[0] >= present and r[0] * r[0] * r[3] >= share:
                    return r[1]
                return m[1] if m and m[0] >= MIXED else None
            m = getattr(windows[i], table).get(name)
            if not m or m[0] < present or (len(m) > 3 and m[0] * m[0] * m[3] < share):
                return None
            # In the windows themselves only the best tune counts: the others may resemble it.
            if table == "match" and windows[i].best()[0] != name:
                return None
            return m[1]

        runs, start, last = [], None, None
        for i in range(len(windows) + 1):
            k = at(i) if i < len(windows) else None
            if k is not None and start is not None:
                step = (k - last - HOP) % n
                if min(step, n - step) <= TRACK_SLACK:
                    last = k
                    continue
            if start is not None and i - 1 > start:
                runs.append((start, i - 1))
            start, last = (i, k) if k is not None else (None, None)
        out[name] = [(a, b, (at(a) - a * HOP) % n) for a, b in runs]
    return out


def sections(windows, runs, least=2):
    """The recording's music as a list of (tune, first window, last window): each tune's runs, the runs of one tune
    that follow each other with no other tune between joined, in time order; runs of fewer than `least` windows
    left out (a chance match)."""
    pieces = sorted((a, b, name) for name, rs in runs.items() for a, b, _ in rs if b - a + 1 >= least)
    out = []
    for a, b, name in pieces:
        if out and out[-1][0] == name:
            out[-1] = (name, out[-1][1], max(out[-1][2], b))
        elif not out or b > out[-1][2]:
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
    """The times (seconds) at which a short burst rises above the tune over the run: the tune taken out at its
    position and gain, the rest's level in 10 ms frames, a burst where it rises 12 dB over its median (and over
    -70 dBFS) and falls back
    within 150 ms (a step; a wind's swell or a gap in the music lasts longer)."""
    begin, end, model = music_model(recording, windows, name, run, tunes)
    rest = recording[begin:end] - model
    env = envelope(rest, ARATE // 100)
    if not len(env):
        return []
    # The tune's own remainder after its subtraction (rounding, a gain between two windows' fits) stays far under
    # -70 dBFS.
    above = env > max(np.median(env) * 4.0, 10 ** (-70 / 20.0))
    edges = np.diff(np.concatenate(([0], above.astype(np.int8), [0])))
    bursts = [(a, b) for a, b in zip(np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)) if a > 0]
    kept = []
    for a, b in bursts:
        if b - a <= 15 and (not kept or (a - kept[-1]) * 0.01 >= 0.15):
            kept.append(a)
    return [begin / ARATE + i * 0.01 for i in kept]


def fade_gains(mono, tunes, pieces, begin, end, block):
    """The gains of the tunes (name, phase) that best make up each block of `block` analysis samples of the mono
    recording from begin to end (a least-squares fit of the tunes at their positions) and their standard errors:
    blocks x tunes each, and the blocks' starts. A tune whose own samples there are silent (under a thousandth of
    its blocks' mean energy) tells nothing of its gain: NaN, and the block is fitted with the other tune alone."""
    starts = list(range(max(0, begin), min(len(mono), end) - block + 1, block))
    gains = np.full((len(starts), len(pieces)), np.nan)
    errors = np.full((len(starts), len(pieces)), np.nan)
    floor = [0.001 * block * float(np.mean(tunes[name][1] ** 2)) for name, _ in pieces]
    for row, at in enumerate(starts):
        idx = np.arange(at, at + block)
        basis = [tunes[name][1][(phase + idx) % len(tunes[name][1])] for name, phase in pieces]
        used = [i for i, x in enumerate(basis) if float(np.dot(x, x)) >= floor[i]]
        if not used:
            continue
        a = np.stack([basis[i] for i in used], axis=1)
        y = mono[at:at + block]
        fit = np.linalg.lstsq(a, y, rcond=None)[0]
        rest = y - a @ fit
        variance = float(np.dot(rest, rest)) / max(1, block - len(used))
        gains[row, used] = fit
        errors[row, used] = np.sqrt(variance * np.diag(np.linalg.pinv(a.T @ a)))
    return gains, errors, starts


def smooth(x, k=5):
    """The running median of k values, NaNs left out; NaN where the value itself is (a block that tells nothing of a
    tune is not filled in from its neighbours: a tune's rest just after a cut would take the gain it had before)."""
    x = np.asarray(x, dtype=float)
    out = np.full(len(x), np.nan)
    for i in range(len(x)):
        if np.isnan(x[i]):
            continue
        near = x[max(0, i - k // 2):i + k // 2 + 1]
        near = near[~np.isnan(near)]
        if len(near):
            out[i] = np.median(near)
    return out


# About a freeze's start and end: the frames either side looked at, and the largest bend of the recording there (a
# sound cut mid-wave at the music's level bends by several hundredths).
FREEZE_EDGE_FRAMES = 5
FREEZE_BEND = 0.02
# A cross-fade's gains are fitted over two game frames at a time.
FADE_BLOCK = 2 * ARATE // 50
# A tune counts as heard in a fade while its gain is over this share of its level: over a linear fade both are for
# all but this share at each end.
FADE_EDGE = 0.1
FADE_SPAN = 1.0 - 2 * FADE_EDGE
# Over the fade the two gains, each as a share of its tune's level, sum to 1: within FADE_SUM in the median block and
# FADE_SUM_MOST in nine blocks of ten (the steps and the wind move a fit of two frames).
FADE_SUM = 0.15
FADE_SUM_MOST = 0.35
# A fade's length may exceed the longest the music's sources give by this many game frames (the fit's blocks).
FADE_SLACK_FRAMES = 10
# Fewer blocks than this with both tunes heard make a cut, not a fade; gaps shorter than it in a tune's hearing are
# bridged.
FADE_LEAST_BLOCKS = 3
# A tune's hearing ends after this many blocks in which it is not heard, whether the fit says it is not or cannot
# tell (longer than the tunes' own rests, which tell nothing: forest-tense rests for 10 frames at most).
FADE_QUIET_BLOCKS = 8


def crossfades(mono, windows, music, runs, tunes):
    """Every change of tune in the recording's music: (outgoing, incoming, the first block's start in analysis
    samples, per block the gains as shares of each tune's level (outgoing u, incoming v; smoothed) and whether each
    tune is heard (1: its gain less two standard errors over FADE_EDGE of its level, 0: its gain and two standard
    errors under it, NaN: the fit cannot tell, or the tune rests there; smoothed), the two levels). A tune's level
    is the median gain of the windows of all its stretches in which it plays alone (explains nine tenths of the
    window), or else in which it is the best tune: a short stretch between two changes holds few windows, most of
    them over a fade. A change whose tunes' positions are not known (no run of a second) is left out."""
    out = []
    for k in range(len(music) - 1):
        (n1, a1, b1), (n2, a2, b2) = music[k], music[k + 1]
        if n1 == n2:
            continue
        before = [r for r in runs[n1] if a1 <= r[0] and r[1] <= b1 and (r[1] - r[0] + 1) * HOP >= ARATE]
        after = [r for r in runs[n2] if a2 <= r[0] and r[1] <= b2 and (r[1] - r[0] + 1) * HOP >= ARATE]
        if not before or not after:
            continue
        levels = []
        for name in (n1, n2):
            best = [windows[i].match[name] for n, a, b in music if n == name for i in range(a, b + 1)
                    if windows[i].best()[0] == name]
            alone = [m[2] for m in best if m[0] >= 0.9] or [m[2] for m in best]
            levels.append(float(np.median(alone)) if alone else 0.0)
        l1, l2 = levels
        if not (l1 > 0.0 and l2 > 0.0):
            continue
        out_run, in_run = before[-1], after[0]
        # From the outgoing tune's last second alone to the incoming one's first second alone, and a second either
        # side, within the stretches of the two tunes (not into the changes before and after).
        begin = max(out_run[0] * HOP, min(out_run[1], in_run[0]) * HOP - ARATE)
        end = min(in_run[1] * HOP + WINDOW, max(out_run[1], in_run[0]) * HOP + WINDOW + ARATE)
        if k > 0:
            begin = max(begin, music[k - 1][2] * HOP + WINDOW)
        if k + 2 < len(music):
            end = min(end, music[k + 2][1] * HOP)
        gains, errors, starts = fade_gains(mono, tunes, [(n1, out_run[2]), (n2, in_run[2])], begin, end, FADE_BLOCK)
        if len(starts) < 3 * FADE_LEAST_BLOCKS:
            continue
        shares, heard = [], []
        for g, e, l in ((gains[:, 0], errors[:, 0], l1), (gains[:, 1], errors[:, 1], l2)):
            # A block whose fit leaves the gain uncertain by more than a quarter of the level says nothing of it.
            known = ~np.isnan(g) & (e <= 0.25 * l)
            shares.append(smooth(np.where(known, g / l, np.nan)))
            # Heard where the gain less two standard errors is over the edge, not heard where the gain and two
            # standard errors stay under it; in between the fit does not tell.
            h = np.where(g - 2.0 * e > FADE_EDGE * l, 1.0, np.where(g + 2.0 * e < FADE_EDGE * l, 0.0, np.nan))
            h = smooth(np.where(known, h, np.nan))
            heard.append(np.where(np.isnan(h), np.nan, h > 0.5))
        out.append((n1, n2, starts[0], shares[0], shares[1], heard[0], heard[1], l1, l2))
    return out


def fade_faults(u, v, heard_u, heard_v, longest_frames, frozen=None):
    """What is wrong with one change of tune, from the outgoing gain u and the incoming gain v (shares of their
    levels, a value every FADE_BLOCK), whether each is heard there (1, 0, or NaN where the fit cannot tell), the
    longest fade the sources give (game frames) and per block the game frames in which the time line stood frozen
    (a fade holds its gains then): a list of texts, and the fade's length in frames the time line ran (0 for a
    cut). The outgoing tune is heard from the start on up to its end, the incoming one from its start to the end
    (gaps of FADE_LEAST_BLOCKS - 1 blocks it is not heard in bridged, of blocks that cannot tell up to
    FADE_QUIET_BLOCKS); where the two overlap is the fade, FADE_SPAN of a linear fade's length."""
    frames = FADE_BLOCK * 50.0 / ARATE
    gap = FADE_LEAST_BLOCKS

    def held(heard):
        """The blocks from the first on for which heard holds, but for gaps shorter than `gap` (blocks that cannot
        tell left out) and of at most FADE_QUIET_BLOCKS: the last one."""
        last, missed = -1, 0
        for i, h in enumerate(heard):
            if last >= 0 and i - last > FADE_QUIET_BLOCKS:
                break
            if np.isnan(h):
                # The tune rests here, or the fit cannot tell: neither heard nor missed.
                continue
            if h:
                last, missed = i, 0
            else:
                missed += 1
                if missed >= gap:
                    break
        return last

    end = held(list(heard_u))
    start = len(heard_v) - 1 - held(list(heard_v)[::-1])
    if end < 0 or start >= len(heard_v) or end - start + 1 < FADE_LEAST_BLOCKS:
        # The one tune ends before the other begins, or where it begins: a cut, not a fade.
        return [], 0.0
    held_frames = 0.0 if frozen is None else float(np.sum(frozen[start:end + 1]))
    length = max(0.0, (end - start + 1) * frames - held_frames) / FADE_SPAN
    faults = []
    if length > longest_frames + FADE_SLACK_FRAMES:
        faults.append("lasts %.0f frames (the longest fade is %d)" % (length, longest_frames))
    total = (u + v)[start:end + 1]
    total = total[~np.isnan(total)]
    off = np.abs(total - 1.0)
    if len(off) and (np.median(off) > FADE_SUM or np.percentile(off, 90) > FADE_SUM_MOST):
        faults.append("the gains sum to %.2f of the music's level in the median block (%.2f to %.2f)"
                      % (float(np.median(total)), float(total.min()), float(total.max())))

    def change(x):
        """How much x moves from the first third of its known values over the fade to the last third: over the
        whole change where the fade holds fewer than two (the tune rests through most of it)."""
        known = x[start:end + 1][~np.isnan(x[start:end + 1])]
        if len(known) < 2:
            known = x[~np.isnan(x)]
        if len(known) < 2:
            return 0.0
        third = max(1, len(known) // 3)
        return float(np.mean(known[-third:]) - np.mean(known[:third]))

    falls, rises = -change(u), change(v)
    if not (falls > 0.15 and rises > 0.15):
        faults.append("the outgoing gain falls by %.2f and the incoming one rises by %.2f over it" % (falls, rises))
    return faults, length


def check_recording(path, music_dir, check, marks, spans, longest_fade=1.5, frozen=()):
    """The sound checks of the road's recording. marks: (game frame, seconds into the recording) pairs, between
    which the frames are spread evenly; spans: the game frames (first, last) of the first visit of the menu ("menu"),
    the frame the map's tune starts on ("map"), of the hero's walk to the first skeleton ("walk") and of the menu's
    visit after the level ("menu-after"), and, when given, the frames of that visit that stand where the first visit's
    span stood in it ("menu-again"); longest_fade: the longest cross-fade of the music's sources (seconds of
    game time); frozen: the game frames (first, last) over which the time line stood frozen (a dialog's), in which
    a cross-fade holds its gains."""
    recording, rate = read_wav(path)
    if not check(rate == RATE and len(recording) > RATE, "the recording is %d Hz and longer than a second" % rate):
        return
    with tempfile.TemporaryDirectory() as work:
        tunes = tune_table(music_dir, work)
    mono = reduce(recording)
    windows = analyse(mono, tunes)
    runs = tracks(windows, tunes)
    music = sections(windows, runs)
    names = [name for name, _, _ in music]
    print("the recording's music: " + ", ".join("%s %.1f-%.1f s" % (n, windows[a].start, windows[b].start + 0.5)
                                                 for n, a, b in music))
    marks = sorted(marks)
    if not check(len(marks) >= 2, "the recording's frames are known"):
        return

    def seconds(frame):
        return float(np.interp(frame, [f for f, _ in marks], [t for _, t in marks]))

    def frame_at(t):
        return float(np.interp(t, [t for _, t in marks], [f for f, _ in marks]))

    # The map's tune starts from its beginning on the map's first frame (the first visit, before the level): its run's
    # phase places its first sample on the recording, within a frame.
    level_start = next((a for name, a, _ in music if name == "forest"), len(windows))
    first_map = next((a for name, a, _ in music if name == "worldmap" and a < level_start), None)
    if check(first_map is not None, "the map's tune is heard"):
        n = len(tunes["worldmap"][1])
        run = next((r for r in runs["worldmap"] if r[0] >= first_map), None)
        begun = frame_at(((n - run[2]) % n) / ARATE) if run else -1.0
        check(abs(begun - spans["map"]) <= 1.5, "the map's tune starts with the map's first frame %d (from frame %.1f)"
              % (spans["map"], begun))

    def span_windows(span):
        begin, end = seconds(span[0]), seconds(span[1])
        inside = [w for w in windows if w.start >= begin and w.start + WINDOW / ARATE <= end]
        return inside or [min(windows, key=lambda w: abs(w.start + 0.5 * WINDOW / ARATE - 0.5 * (begin + end)))]

    # A freeze of the time line (a dialog's) cuts no sound mid-wave: within FREEZE_EDGE_FRAMES of its start and of its
    # end no sample of either channel bends from its neighbours by more than FREEZE_BEND (a sound stopped at a crest
    # bends by its amplitude there; a tone's own bend is its amplitude times (2 pi f / rate) squared).
    for first, last in frozen:
        for edge in (first, last + 1):
            a = max(0, int(seconds(edge - FREEZE_EDGE_FRAMES) * rate))
            b = min(len(recording), int(seconds(edge + FREEZE_EDGE_FRAMES) * rate))
            if b - a < 3:
                continue
            bend = float(np.max(np.abs(np.diff(recording[a:b], 2, axis=0))))
            check(bend <= FREEZE_BEND, "the %s of the freeze at frame %d cuts no sound: the recording bends by %.4f "
                  "there (at most %.2f)" % ("start" if edge == first else "end", edge, bend, FREEZE_BEND))

    # Each change of tune is a cut or a cross-fade: over the fade the outgoing tune's gain falls while the incoming
    # one's rises, the two summing to the music's level throughout, and it lasts no longer in game frames than the
    # longest fade of the sources, the frames over which a freeze of the time line held it left out.
    longest_frames = int(round(longest_fade * 50))
    for n1, n2, begin, u, v, heard_u, heard_v, l1, l2 in crossfades(mono, windows, music, runs, tunes):
        # The frozen frames of each block of the fade's fit.
        block_frames = [frame_at((begin + i * FADE_BLOCK) / ARATE) for i in range(len(u) + 1)]
        held = np.array([sum(max(0.0, min(b, f1 + 1) - max(a, f0)) for f0, f1 in frozen)
                         for a, b in zip(block_frames, block_frames[1:])])
        faults, length = fade_faults(u, v, heard_u, heard_v, longest_frames, held)
        at = frame_at(begin / ARATE)
        check(not faults, "the change from %s to %s near frame %.0f is %s (the tunes' levels %.1f and %.1f dB)%s" % (
            n1, n2, at, "a cut" if not length else "a cross-fade of %.0f frames, one gain falling as the other rises "
            "to the music's level" % length, db(l1), db(l2), "" if not faults else ": " + "; ".join(faults)))

    # The stages by their tunes: the menu's (the demo level's zone), the map's, the level's with its tense loop
    # in the fight and its own loop after it, the map's and the menu's. (The results' screen, the demo level's zone
    # again, lasts less than a second of this road.)
    road = ["demo-level", "worldmap", "forest", "forest-tense", "forest", "worldmap", "demo-level"]
    check(subsequence(road, names), "the tunes follow the road: %s (heard: %s)" % (", ".join(road), ", ".join(names)))
    check(names[:1] == ["demo-level"] and names[-1:] == ["demo-level"], "the road opens and ends on the menu's tune")

    # One tune at a time: a tune is heard in a window as the best one, or in what the best one leaves there (making
    # up a hundredth of the sound or more, 20 dB under it: still heard); two tunes playing on together with the
    # windows that way only for a crossfade.
    second = tracks(windows, tunes, "second", 0.5, SECOND_SHARE)
    heard = tracks(windows, tunes, "either", 0.5, SECOND_SHARE)
    # A tune whose own passages repeat can be found at another position for a window; its runs count together.
    count = np.zeros(len(windows), dtype=int)
    for rs in heard.values():
        mask = np.zeros(len(windows), dtype=bool)
        for a, b, _ in rs:
            mask[a:b + 1] = True
        count += mask
    worst, start, longest = 0, None, (0.0, 0.0)
    for i, c in enumerate(list(count) + [0]):
        if c >= 2 and start is None:
            start = i
        elif c < 2 and start is not None:
            if (i - start) * HOP / ARATE > longest[0]:
                longest = ((i - start) * HOP / ARATE, windows[start].start)
            start = None
    names_at = lambda t: [n for n, rs in heard.items() if any(windows[a].start <= t <= windows[b].start
                                                              for a, b, _ in rs)]
    check(longest[0] <= OVERLAP, "one tune at a time: no two tunes play together for more than %.1f s (longest: %s)"
          % (OVERLAP, "none" if not longest[0] else "%s for %.1f s from %.1f s" % (
              " with ".join(names_at(longest[1])), longest[0], longest[1])))

    # A looping tune goes on without a hole and without a jump: inside each stretch of one tune (its first and last
    # second left out, where the stage starts and ends) no digital silence, and its runs there (a second or
    # longer) at one position.
    holes, jumps = [], []
    for name, a, b in music:
        piece = recording[(a * HOP + WINDOW) * DECIMATE:b * HOP * DECIMATE]
        holes += [(name, windows[a].start + WINDOW / ARATE + s / RATE, 1000.0 * n / RATE)
                  for s, n in silent_runs(piece, RATE * HOLE_MS // 1000)]
        n = len(tunes[name][1])
        inside = [r for r in runs[name] if r[0] >= a and r[1] <= b and (r[1] - r[0] + 1) * HOP / ARATE >= 1.0]
        for (a1, b1, p1), (a2, b2, p2) in zip(inside, inside[1:]):
            d = (p2 - p1) % n
            if min(d, n - d) > JUMP_SLACK:
                jumps.append((name, windows[a2].start, 1000.0 * min(d, n - d) / ARATE))
    check(not holes, "no digital silence of %d ms or more inside a playing tune%s" % (
        HOLE_MS, "" if not holes else " (%s at %.2f s: %.0f ms)" % holes[0]))
    check(not jumps, "a tune that plays on keeps its position (no jump)%s" % (
        "" if not jumps else " (%s at %.2f s by %.0f ms)" % jumps[0]))

    # The footsteps: over the hero's walk to the first skeleton, sharp onsets above the music (whichever of the
    # level's tunes plays), as many as the walk's pace gives, two steps a cycle of 1 s of game time, and at most
    # twice as many again from the companion that follows the hero and the skeleton that comes to meet it.
    walk = spans["walk"]
    begin, end = seconds(walk[0]), seconds(walk[1])
    expected = 2.0 * (walk[1] - walk[0]) * 0.02
    # Only where one tune plays alone is what is left after it the steps: the windows with a second tune under the
    # first are left out, and the count expected shrinks with them.
    clean = np.ones(len(windows), dtype=bool)
    for rs in second.values():
        for a, b, _ in rs:
            clean[a:b + 1] = False
    onsets = []
    for name, a, b in music:
        if name in ("forest", "forest-tense"):
            for run in runs[name]:
                if run[0] >= a and run[1] <= b:
                    onsets += [t for t in step_onsets(mono, windows, name, run, tunes)
                               if begin <= t <= end and clean[min(len(windows) - 1, int(t * ARATE) // HOP)]]
    walk_windows = [i for i, w in enumerate(windows) if begin <= w.start < end]
    heard = float(np.mean(clean[walk_windows])) if walk_windows else 0.0
    check(heard >= 0.5 and 0.6 * expected * heard <= len(onsets) <= 3.0 * expected * heard,
          "footsteps at the walk's pace: %d onsets over %.0f%% of the walk's %.1f s of game time heard with one "
          "tune (its pace gives %.0f there)" % (len(onsets), 100.0 * heard, (walk[1] - walk[0]) * 0.02,
                                              expected * heard))

    # The menu: the first visit and the one after the level sound alike, its tune and what plays besides it (its
    # wind): the tune's gain as fitted window by window, and the rest, the sound less the tune at its position and
    # gain, in 50 ms frames; its level over a visit is the median frame's, which leaves out the clicks. The first
    # visit holds a second of game time of the wind, whose swells move that level from one second to another: the
    # visit after the level is heard over the same frames after its start ("menu-again"), where the wind plays the
    # same stretch of its loop.
    tune = tunes["demo-level"][1]

    def besides_tune(span, to_end=False):
        rest = []
        for w in (span_windows(span) if not to_end else [w for w in windows if w.start >= seconds(span[0])]):
            _, k, gain = w.match.get("demo-level", (0.0, 0, 0.0))
            i = int(round(w.start * ARATE))
            rest.append(mono[i:i + HOP] - gain * tune[(k + np.arange(HOP)) % len(tune)])
        return envelope(np.concatenate(rest), ARATE // 20)

    def quiet(frames):
        return db(np.median(frames))

    levels = []
    for span in (spans["menu"], spans.get("menu-again", spans["menu-after"])):
        levels.append((quiet(besides_tune(span)),
                       float(np.median([db(w.match.get("demo-level", (0, 0, 0.0))[2]) for w in span_windows(span)]))))
    check(abs(levels[0][0] - levels[1][0]) <= 2.0 and abs(levels[0][1] - levels[1][1]) <= 1.5,
          "the menu after the level sounds as on the first visit: besides its tune at %.1f and %.1f dBFS, its tune's "
          "gain %.1f and %.1f dB" % (levels[0][0], levels[1][0], levels[0][1], levels[1][1]))

    # The balance at the default settings, in the menu after the level: its tune within 6 dB of its ambience (the
    # median 50 ms of what plays besides the tune), and the tune's loudest 50 ms within 6 dB of the interface's
    # clicks (the loudest 50 ms of it from the visit's start to the recording's end, the Enter on Quit among them).
    rest = besides_tune(spans["menu-after"])
    ambience, click = db(np.median(rest)), db(besides_tune(spans["menu-after"], True).max())
    tune_level = db(10 ** (levels[1][1] / 20.0) * np.sqrt(np.mean(tune ** 2)))
    check(abs(tune_level - ambience) <= 6.0, "the menu's tune (%.1f dBFS) within 6 dB of its ambience (%.1f dBFS)"
          % (tune_level, ambience))
    loudest = db(10 ** (levels[1][1] / 20.0) * envelope(tune, ARATE // 20).max())
    check(abs(loudest - click) <= 6.0, "the menu's tune at its loudest (%.1f dBFS) within 6 dB of the interface's "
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
