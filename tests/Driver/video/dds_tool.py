#!/usr/bin/python3
"""DDS files for the texture tests, from the format's own rules (standard library only).

  dds_tool.py write <dir>            the odd fixtures no image tool writes (see ODD below)
  dds_tool.py levels <file.dds>      the header and where each level lies:
                                       "dds <width> <height> <mips> <fourcc or -> <bits> <caps> <caps2> <faces>"
                                       then "level <face> <level> <width> <height> <offset> <size>" per level
  dds_tool.py header <file.dds>      the header fields of a saved file, one "name value" per line, and
                                       "data <bytes after the header>"
  dds_tool.py floats <file.dds>      the data of a saved float file as 32-bit patterns, eight hex digits each
  dds_tool.py halves <hhhh>...       each 16-bit half (hex) as Python's struct 'e' reads it, as the 32-bit
                                       pattern of that value ("nan" for a NaN)
  dds_tool.py flat <file.dds> <size> <colour>...
                                     a square 32-bit texture of size x size with one level per colour
                                       (0xAARRGGBB), every texel of level k the k-th colour

Levels are laid out as the format documents them: faces in the order +X, -X, +Y, -Y, +Z, -Z (only those
flagged), each with all its levels, a level of w x h taking w*h*bits/8 bytes, or for DXT one 8- or
16-byte block per 4x4 pixels (at least one each way).
"""
import os
import struct
import sys

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH, DDSD_PIXELFORMAT = 0x1, 0x2, 0x4, 0x8, 0x1000
DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE = 0x20000, 0x80000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
CAPS_COMPLEX, CAPS_TEXTURE, CAPS_MIPMAP = 0x8, 0x1000, 0x400000
CAPS2_CUBEMAP = 0x200
FACE_FLAGS = [0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000]
BLOCK = {b"DXT1": 8, b"DXT2": 16, b"DXT3": 16, b"DXT4": 16, b"DXT5": 16}


def parse(data):
    if data[:4] != b"DDS ":
        raise ValueError("not a DDS file")
    h = struct.unpack_from("<31I", data, 4)
    head = {
        "size": h[0], "flags": h[1], "height": h[2], "width": h[3], "pitch": h[4], "depth": h[5],
        "mips": h[6], "pf_size": h[18], "pf_flags": h[19], "fourcc": data[84:88], "bits": h[21],
        "rmask": h[22], "gmask": h[23], "bmask": h[24], "amask": h[25], "caps": h[26], "caps2": h[27],
    }
    return head


def level_size(head, w, h):
    if head["pf_flags"] & DDPF_FOURCC and head["fourcc"] in BLOCK:
        return max(1, (w + 3) // 4) * max(1, (h + 3) // 4) * BLOCK[head["fourcc"]]
    return w * h * head["bits"] // 8


def layout(data):
    head = parse(data)
    mips = head["mips"] if head["flags"] & DDSD_MIPMAPCOUNT and head["caps"] & CAPS_MIPMAP else 1
    mips = max(1, mips)
    if head["caps2"] & CAPS2_CUBEMAP:
        faces = [f for f in range(6) if head["caps2"] & FACE_FLAGS[f]]
    else:
        faces = [0]
    levels, at = [], 128
    for face in faces:
        for level in range(mips):
            w, h = max(1, head["width"] >> level), max(1, head["height"] >> level)
            size = level_size(head, w, h)
            levels.append((face, level, w, h, at, size))
            at += size
    return head, mips, faces, levels


def header_bytes(width, height, mips, fourcc=None, bits=32, caps2=0, pitch=None, linear=None, masks=None):
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    caps = CAPS_TEXTURE
    if mips > 1:
        flags |= DDSD_MIPMAPCOUNT
        caps |= CAPS_COMPLEX | CAPS_MIPMAP
    if caps2:
        caps |= CAPS_COMPLEX
    field = 0
    if fourcc:
        flags |= DDSD_LINEARSIZE
        field = linear if linear is not None else max(1, width // 4) * max(1, height // 4) * BLOCK.get(fourcc, 16)
        pf = struct.pack("<II4sI4I", 32, DDPF_FOURCC, fourcc, 0, 0, 0, 0, 0)
    else:
        flags |= DDSD_PITCH
        field = pitch if pitch is not None else width * bits // 8
        masks = masks or ((0xFF0000, 0xFF00, 0xFF, 0xFF000000) if bits == 32 else (0xFF0000, 0xFF00, 0xFF, 0))
        pf_flags = DDPF_RGB | (DDPF_ALPHAPIXELS if masks[3] else 0)
        pf = struct.pack("<II4sI4I", 32, pf_flags, b"\0\0\0\0", bits, *masks)
    body = struct.pack("<7I", 124, flags, height, width, field, 0, mips) + b"\0" * 44 + pf
    body += struct.pack("<5I", caps, caps2, 0, 0, 0)
    assert len(body) == 124
    return b"DDS " + body


def pattern(n, seed):
    return bytes((seed * 37 + i * 11 + (i >> 8) * 3) & 0xFF for i in range(n))


def chain(width, height, mips, fourcc=None, bits=32, faces=1, seed=1):
    head = {"pf_flags": DDPF_FOURCC if fourcc else 0, "fourcc": fourcc, "bits": bits}
    out = b""
    for face in range(faces):
        for level in range(mips):
            w, h = max(1, width >> level), max(1, height >> level)
            out += pattern(level_size(head, w, h), seed + face * 16 + level)
    return out


# The odd fixtures: name -> bytes.
def odd():
    files = {}
    files["py_cube_px_nz.dds"] = header_bytes(8, 8, 2, caps2=CAPS2_CUBEMAP | 0x400 | 0x8000) + chain(8, 8, 2, faces=2)
    files["py_cube_dxt1.dds"] = header_bytes(8, 8, 4, b"DXT1", caps2=0xFE00) + chain(8, 8, 4, b"DXT1", faces=6)
    files["py_rgb24.dds"] = header_bytes(4, 4, 1, bits=24) + chain(4, 4, 1, bits=24)
    files["py_line64x1.dds"] = header_bytes(64, 1, 1) + chain(64, 1, 1)
    files["py_pixel1x1.dds"] = header_bytes(1, 1, 1) + chain(1, 1, 1)
    files["py_bad_fourcc.dds"] = header_bytes(8, 8, 1, b"ATI2", linear=128) + bytes(128)
    full = header_bytes(16, 16, 5, b"DXT1") + chain(16, 16, 5, b"DXT1")
    files["py_truncated_dxt1.dds"] = full[: len(full) - 20]
    files["py_truncated_header.dds"] = full[:60]
    files["py_dxt5_4x4.dds"] = header_bytes(4, 4, 3, b"DXT5") + chain(4, 4, 3, b"DXT5")
    # Header fields that lie: a pitch of 4096 for rows of 32 bytes, a linear size of 1 MiB.
    files["py_pitch_lie.dds"] = header_bytes(8, 8, 4, pitch=4096) + chain(8, 8, 4)
    files["py_linear_lie.dds"] = header_bytes(8, 8, 1, b"DXT5", linear=1 << 20) + chain(8, 8, 1, b"DXT5")
    files["py_zero_width.dds"] = header_bytes(0, 8, 1) + bytes(64)
    files["py_too_many_mips.dds"] = header_bytes(4, 4, 4) + chain(4, 4, 4)
    files["py_too_wide.dds"] = header_bytes(8192, 1, 1) + bytes(16)
    files["py_cube_not_square.dds"] = header_bytes(8, 4, 1, caps2=0xFE00) + chain(8, 4, 1, faces=6)
    return files


def flat(size, colours):
    data = header_bytes(size, size, len(colours))
    for level, colour in enumerate(colours):
        side = max(1, size >> level)
        data += struct.pack("<I", colour) * (side * side)
    return data


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        os.makedirs(argv[2], exist_ok=True)
        for name, data in odd().items():
            with open(os.path.join(argv[2], name), "wb") as f:
                f.write(data)
        return 0
    if len(argv) == 3 and argv[1] == "levels":
        data = open(argv[2], "rb").read()
        if len(data) < 128:
            print("short header")
            return 0
        head, mips, faces, levels = layout(data)
        fourcc = head["fourcc"].decode("latin-1") if head["pf_flags"] & DDPF_FOURCC else "-"
        print("dds %u %u %u %s %u %u %u %u" % (head["width"], head["height"], mips, fourcc, head["bits"],
                                              head["caps"], head["caps2"], len(faces)))
        for face, level, w, h, at, size in levels:
            if at + size > len(data):
                print("short %u %u" % (face, level))
                break
            print("level %u %u %u %u %u %u" % (face, level, w, h, at, size))
        return 0
    if len(argv) == 3 and argv[1] == "header":
        data = open(argv[2], "rb").read()
        head = parse(data)
        for key in ("size", "flags", "height", "width", "pitch", "mips", "pf_size", "pf_flags", "bits", "rmask",
                    "gmask", "bmask", "amask", "caps", "caps2"):
            print("%s %u" % (key, head[key]))
        print("fourcc %u" % struct.unpack("<I", head["fourcc"])[0])
        print("data %u" % (len(data) - 128))
        return 0
    if len(argv) == 3 and argv[1] == "floats":
        data = open(argv[2], "rb").read()[128:]
        print(" ".join("%08x" % v for v in struct.unpack("<%uI" % (len(data) // 4), data[: len(data) // 4 * 4])))
        return 0
    if len(argv) >= 2 and argv[1] == "halves":
        out = []
        for text in argv[2:]:
            value = struct.unpack("<e", struct.pack("<H", int(text, 16)))[0]
            out.append("nan" if value != value else "%08x" % struct.unpack("<I", struct.pack("<f", value))[0])
        print(" ".join(out))
        return 0
    if len(argv) >= 5 and argv[1] == "flat":
        with open(argv[2], "wb") as f:
            f.write(flat(int(argv[3]), [int(text, 16) for text in argv[4:]]))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
