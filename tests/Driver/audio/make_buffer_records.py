#!/usr/bin/python3
"""Writes compiled "AudioBuffer" records, laid out from the format's rules, and WAV files made with the
wave module, with the payloads expected of them, into the folder given.

Each file is the 20-byte resource header followed by the payload: type, rate, byte rate, bits, channels,
PCM size, 16 zero bytes and the PCM (little-endian signed 16-bit samples)."""
import io
import os
import struct
import sys
import wave


def sample(i):
    return (i * 37) % 20001 - 10000


PERIOD = struct.pack("<20001h", *[sample(i) for i in range(20001)])


def samples(count):
    """The packed samples 0 to count - 1 (they repeat every 20,001)."""
    whole = PERIOD * (count // 20001 + 1)
    return whole[:count * 2]


def record(version=2, rate=44100, bits=16, channels=1, size=12288, pcm_bytes=None, kind=1):
    if pcm_bytes is None:
        pcm_bytes = size
    pcm = samples(pcm_bytes // 2) + b"\0" * (pcm_bytes % 2)
    payload = struct.pack("<IIIHHI", kind, rate, rate * channels * bits // 8, bits, channels, size)
    payload += b"\0" * 16 + pcm
    header = struct.pack("<IIIBBBBI", 16 + len(payload), 0, 0, version, 0, 0, 0, len(payload))
    return header + payload


RECORDS = {
    "min": record(size=12288),
    "short": record(size=12287),
    "largest": record(size=4194302),
    # Below the limit, but not whole 16-bit samples: OpenAL refuses it.
    "largest_odd": record(size=4194303),
    "too_large": record(size=4194304),
    "bits8": record(bits=8),
    "bits24": record(bits=24),
    "rate0": record(rate=0),
    "channels6": record(channels=6),
    "version1": record(version=1),
    "version3": record(version=3),
    "stereo": record(channels=2, size=44100),
    # The size names more bytes than the record holds.
    "cut": record(size=40000, pcm_bytes=12288),
}


def wav(channels, rate, sampwidth, frames):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(sampwidth)
        w.setframerate(rate)
        count = frames * channels
        if sampwidth == 2:
            w.writeframes(samples(count))
        else:
            w.writeframes(bytes(count * sampwidth))
    return out.getvalue()


def payload(channels, rate, frames):
    """The writer's payload for a 16-bit file of the frames, laid out from the format's rules."""
    data = samples(frames * channels)
    size = max(len(data), 12288)
    return (struct.pack("<IIIHHI", 1, rate, rate * channels * 2, 16, channels, size) + b"\0" * 16 + data +
            b"\0" * (size - len(data)))


# WAV files for the writer, with the payloads expected of them ("*.payload"; none where it refuses).
WAVS = {
    "mono_short": (wav(1, 44100, 2, 1000), payload(1, 44100, 1000)),
    "stereo": (wav(2, 22050, 2, 10000), payload(2, 22050, 10000)),
    "bits8": (wav(1, 44100, 1, 20000), None),
    "bits24": (wav(1, 44100, 3, 20000), None),
    "too_large": (wav(1, 44100, 2, 2097152), None),
    "largest": (wav(1, 44100, 2, 2097151), payload(1, 44100, 2097151)),
}


def write(path, data):
    # Test programs run side by side: each file is written aside and renamed into place.
    part = "%s.%d" % (path, os.getpid())
    with open(part, "wb") as out:
        out.write(data)
    os.replace(part, path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (data, expected) in WAVS.items():
        write(os.path.join(folder, name + ".wav"), data)
        if expected is not None:
            write(os.path.join(folder, name + ".payload"), expected)
    for name, data in RECORDS.items():
        write(os.path.join(folder, name + ".rec"), data)


if __name__ == "__main__":
    main()
