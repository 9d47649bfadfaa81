#!/usr/bin/python3
"""The interface's sounds ("ui--*") and the portraits' emotion sounds ("emotion--*") that the build writes, read as
the WAVE files they are (Python's wave module and numpy, nothing of the program): each starts and ends at rest, has
no step inside (no sample moves from the one before it by more than a sine of at most 2.2 kHz at its family's level
moves), and sits at the level of the others of its family (its peak and its RMS within a few decibels of the
family's medians). A sound whose parts are joined mid-wave, or one part of which is left at full scale, fails.

Usage: short_sounds_test.py UI-SOUNDS-DIR PORTRAIT-SOUNDS-DIR
"""
import os
import sys
import wave

import numpy as np

FAMILIES = {
    "interface": ("ui--click", "ui--back", "ui--select", "ui--activate"),
    "portrait": ("emotion--cinder-1", "emotion--cinder-2", "emotion--panda-1", "emotion--panda-2",
                 "emotion--default"),
}
RATE = 44100
# The most a sine of amplitude 1 and at most this frequency moves from one sample to the next: 2 sin(pi f / rate).
HIGHEST_HZ = 2200.0
STEP_SHARE = 2.0 * np.sin(np.pi * HIGHEST_HZ / RATE)
# The first and last samples at rest: within this share of the family's peak (a few LSBs of 16 bits at the
# interface's level).
REST_SHARE = 0.05
# A sound's peak and RMS within these of the family's medians.
PEAK_DB = 4.0
RMS_DB = 6.0


def read(path):
    """The samples as floats in [-1, 1], frames x channels; 16-bit PCM at 44,100 Hz only."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getframerate() != RATE:
            raise ValueError("%s is not 16-bit PCM at %d Hz" % (path, RATE))
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        return data.reshape(-1, w.getnchannels())


def db(x):
    return 20.0 * np.log10(max(float(x), 1e-9))


def measure(x):
    """peak, RMS, the largest sample-to-sample step (and its time in ms), the first and last samples' size."""
    steps = np.abs(np.diff(x, axis=0)).max(axis=1)
    at = int(np.argmax(steps))
    return dict(peak=float(np.abs(x).max()), rms=float(np.sqrt(np.mean(x ** 2))), step=float(steps[at]),
                step_ms=1000.0 * (at + 1) / RATE, first=float(np.abs(x[0]).max()), last=float(np.abs(x[-1]).max()))


def family_faults(sounds, show=False):
    """The faults of one family, from name -> measure(); show prints the measures."""
    faults = []
    peak = float(np.median([m["peak"] for m in sounds.values()]))
    rms = float(np.median([m["rms"] for m in sounds.values()]))
    for name, m in sounds.items():
        if show:
            print("%-20s peak %6.1f dBFS  RMS %6.1f dBFS  largest step %.4f at %5.1f ms  first %.4f  last %.4f"
                  % (name, db(m["peak"]), db(m["rms"]), m["step"], m["step_ms"], m["first"], m["last"]))
        if m["step"] > STEP_SHARE * peak:
            faults.append("%s: a step of %.4f at %.1f ms (a sine of %.0f Hz at the family's peak %.4f moves at most "
                          "%.4f)" % (name, m["step"], m["step_ms"], HIGHEST_HZ, peak, STEP_SHARE * peak))
        for end in ("first", "last"):
            if m[end] > REST_SHARE * peak:
                faults.append("%s: its %s sample is %.4f, not at rest (at most %.4f)" % (name, end, m[end],
                                                                                       REST_SHARE * peak))
        if abs(db(m["peak"]) - db(peak)) > PEAK_DB:
            faults.append("%s: its peak %.1f dBFS is not within %.0f dB of the family's %.1f dBFS"
                          % (name, db(m["peak"]), PEAK_DB, db(peak)))
        if abs(db(m["rms"]) - db(rms)) > RMS_DB:
            faults.append("%s: its RMS %.1f dBFS is not within %.0f dB of the family's %.1f dBFS"
                          % (name, db(m["rms"]), RMS_DB, db(rms)))
    return faults


def made_up_faults():
    """The checks over made-up sounds: a family of clean chirps passes; a part left at full scale, parts joined
    mid-wave and a sound that ends mid-wave each fail."""
    t = np.arange(int(0.08 * RATE)) / RATE

    def chirp(f0, f1, gain, length=0.08):
        n = int(length * RATE)
        tt = np.arange(n) / RATE
        phase = 2 * np.pi * (f0 * tt + 0.5 * (f1 - f0) * tt * tt / length)
        env = np.minimum(1.0, np.minimum(tt / 0.005, (length - tt) / 0.02).clip(0.0))
        return gain * np.sin(phase) * env

    good = {"a": chirp(800, 800, 0.05), "b": chirp(600, 1200, 0.05), "c": chirp(1500, 900, 0.05)}
    bad = []
    cases = (
        ("a loud first part", np.concatenate((chirp(900, 900, 0.7), chirp(1350, 1350, 0.05))), "peak"),
        ("parts joined mid-wave", np.concatenate((0.05 * np.sin(2 * np.pi * 910 * t), chirp(1300, 1300, 0.05))),
         "a step"),
        ("an end mid-wave", 0.05 * np.sin(2 * np.pi * 437 * t[:-7] + 0.3), "last sample"),
    )
    if family_faults({k: measure(v[:, None]) for k, v in good.items()}):
        bad.append("made-up clean chirps fail the checks")
    for name, x, fault in cases:
        sounds = {k: measure(v[:, None]) for k, v in good.items()}
        sounds["x"] = measure(x[:, None])
        got = family_faults(sounds)
        if not any(g.startswith("x:") and fault in g for g in got):
            bad.append("made-up %s: no fault names \"%s\" (%s)" % (name, fault, "; ".join(got) or "none"))
    return bad


def main():
    ui_dir, portrait_dir = sys.argv[1:3]
    faults = made_up_faults()
    for family, names in FAMILIES.items():
        folder = ui_dir if family == "interface" else portrait_dir
        sounds = {}
        for name in names:
            path = os.path.join(folder, name + ".wav")
            if not os.path.exists(path):
                faults.append("%s is missing" % path)
                continue
            sounds[name] = measure(read(path))
        print("the %s sounds:" % family)
        faults += family_faults(sounds, True)
    for f in faults:
        print("FAILED: " + f)
    print("short sounds: %s" % ("%d faults" % len(faults) if faults else "passed"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
