#!/usr/bin/python3
"""Writes compiled "AudioBuffer" records, laid out from the format's rules, into the folder given.

Each file is the 20-byte resource header followed by the payload: type, rate, byte rate, bits, channels,
PCM size, 16 zero bytes and the PCM (little-endian signed 16-bit samples)."""
import os
import struct
import sys


def sample(i):
    return (i * 37) % 20001 - 10000


def record(version=2, rate=44100, bits=16, channels=1, size=12288, pcm_bytes=None, kind=1):
    if pcm_bytes is None:
        pcm_bytes = size
    count = pcm_bytes // 2
    pcm = struct.pack("<%dh" % count, *[sample(i) for i in range(count)]) + b"\0" * (pcm_bytes % 2)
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


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    # Test programs run side by side: each file is written aside and renamed into place.
    for name, data in RECORDS.items():
        path = os.path.join(folder, name + ".rec")
        part = "%s.%d" % (path, os.getpid())
        with open(part, "wb") as out:
            out.write(data)
        os.replace(part, path)


if __name__ == "__main__":
    main()
