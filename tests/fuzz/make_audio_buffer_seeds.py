#!/usr/bin/python3
# Writes the seed inputs of fuzz_audio_buffer into corpus/audio_buffer: whole "AudioBuffer" records laid
# out from the format's rules (the 20-byte resource header, then u32 type, rate, byte rate, u16 bits,
# channels, u32 PCM size, 16 zero bytes and the PCM; little-endian). The PCM is cut short, as the fuzzer's
# inputs are; the target pads it to the size named.
import struct

import seed_corpus


def record(version=2, rate=44100, bits=16, channels=1, size=12288, pcm=b"\x10\x00" * 64):
    body = struct.pack("<IIIHHI", 1, rate, rate * channels * bits // 8, bits, channels, size) + b"\0" * 16 + pcm
    return seed_corpus.record(version, body)


seeds = {
    "mono.bin": record(),
    "stereo.bin": record(channels=2, size=20000),
    "bits8.bin": record(bits=8),
    "version1.bin": record(version=1),
    "too_small.bin": record(size=100),
    "odd_size.bin": record(size=12289),
    "header_only.bin": record()[:20],
}

seed_corpus.write("audio_buffer", seeds)
