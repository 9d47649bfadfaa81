#!/usr/bin/python3
"""Writes the texture atlas fixtures into the folder given as the first argument, laid out byte by byte
from the rules of the "TextureAtlas" payload (version 6):

    "IMGS"
    name table: u32 text bytes, u32 name count, the names NUL-terminated and zero-padded to a multiple of 4
    u32 P, P x u32 name index of each page's texture
    u32 I, I x (u32 name index, u32 page index, f32 first u, first v, second u, second v, u32 rotated)

all little-endian. For each well-formed atlas it writes <name>.payload and the source text the atlas writer
takes, <name>.atlas (pages in order, names entered in the order they first appear); the damaged payloads
have no source. It also writes the page textures as DXT1 DDS files of the sizes given, all blocks zero.
The folder appears whole (written beside it and renamed), and only one writer runs at a time.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402


def name_table(names):
    area = b"".join(n.encode() + b"\0" * (4 - len(n) % 4) for n in names)
    return struct.pack("<II", len(area), len(names)) + area


class Atlas:
    def __init__(self, pages, images):
        self.pages = pages  # texture names
        self.images = images  # (name, page, ua, va, ub, vb, rotated)
        self.names = []
        for name in pages + [i[0] for i in images]:
            if name not in self.names:
                self.names.append(name)

    def payload(self):
        out = b"IMGS" + name_table(self.names)
        out += struct.pack("<I", len(self.pages))
        out += b"".join(struct.pack("<I", self.names.index(p)) for p in self.pages)
        out += struct.pack("<I", len(self.images))
        for name, page, ua, va, ub, vb, rotated in self.images:
            out += struct.pack("<II4fI", self.names.index(name), page, ua, va, ub, vb, 1 if rotated else 0)
        return out

    def source(self):
        lines = ["// pages, then images: name, page, first u and v, second u and v"]
        lines += ["page " + p for p in self.pages]
        for name, page, ua, va, ub, vb, rotated in self.images:
            lines.append("image %s %d %r %r %r %r%s" % (name, page, ua, va, ub, vb, " rotated" if rotated else ""))
        return "\n".join(lines) + "\n"


def dds_dxt1(width, height):
    blocks = max(1, width // 4) * max(1, height // 4)
    header = struct.pack("<7I", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, height, width, blocks * 8, 0, 0)
    header += b"\0" * 44
    header += struct.pack("<8I", 32, 0x4, 0x31545844, 0, 0, 0, 0, 0)
    header += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    assert len(header) == 124
    return b"DDS " + header + b"\0" * (blocks * 8)


WELL_FORMED = {
    # The dump of page 0, 512 x 256, shows this image as 256x64.
    "example": Atlas(["page512"], [("img", 0, 0.0, 0.0, 0.5, 0.25, False)]),
    # Frames named with suffixes, listed out of order, on two pages; one rotated.
    "frames": Atlas(["page512", "small"], [
        ("run10", 0, 0.0, 0.0, 0.25, 0.25, False),
        ("run2", 1, 0.5, 0.0, 1.0, 0.5, True),
        ("run1", 0, 0.25, 0.5, 0.5, 0.75, False),
        ("idle", 1, 0.0, 0.5, 0.5, 1.0, True),
    ]),
    # The same images on other pages, for a reload.
    "pages_a": Atlas(["small"], [("a", 0, 0.0, 0.0, 1.0, 1.0, False), ("b", 0, 0.0, 0.0, 0.5, 0.5, False)]),
    "pages_b": Atlas(["page512"], [("a", 0, 0.0, 0.0, 1.0, 1.0, False), ("b", 0, 0.0, 0.0, 0.5, 0.5, False)]),
    # No pages and no images.
    "empty": Atlas([], []),
}


def damaged():
    names = name_table(["page512", "a", "b"])
    image_a = struct.pack("<II4fI", 1, 0, 0.0, 0.0, 0.5, 0.5, 0)
    image_b = struct.pack("<II4fI", 2, 0, 0.5, 0.5, 1.0, 1.0, 1)
    one_page = struct.pack("<II", 1, 0)
    return {
        "bad_magic": b"IMGX" + names + one_page + struct.pack("<I", 0),
        # The name area says more bytes than remain.
        "names_past_end": b"IMGS" + struct.pack("<II", 4096, 3) + b"tex\0a\0\0\0",
        # The payload ends after the names.
        "no_page_count": b"IMGS" + names,
        "pages_past_end": b"IMGS" + names + struct.pack("<I", 0x40000000) + struct.pack("<I", 0),
        "no_image_count": b"IMGS" + names + one_page,
        # Two images stated, one present.
        "images_past_end": b"IMGS" + names + one_page + struct.pack("<I", 2) + image_a,
        "huge_image_count": b"IMGS" + names + one_page + struct.pack("<I", 0xFFFFFFFF) + image_a,
        # The first image's page does not exist: it is left out, the second stays.
        "page_out_of_range": b"IMGS" + names + one_page + struct.pack("<I", 2) +
                             struct.pack("<II4fI", 1, 1, 0.0, 0.0, 0.5, 0.5, 0) + image_b,
        # A page and an image whose name index is past the names.
        "name_out_of_range": b"IMGS" + names + struct.pack("<II", 1, 7) + struct.pack("<I", 2) + image_a +
                             struct.pack("<II4fI", 9, 0, 0.25, 0.25, 0.75, 0.75, 0),
        # "a" twice: the later one stays.
        "duplicate": b"IMGS" + names + one_page + struct.pack("<I", 2) + image_a +
                     struct.pack("<II4fI", 1, 0, 0.125, 0.25, 0.375, 0.5, 1),
    }


TEXTURES = {"page512": (512, 256), "small": (64, 32)}


def write(folder):
    for name, atlas in WELL_FORMED.items():
        with open(os.path.join(folder, name + ".payload"), "wb") as f:
            f.write(atlas.payload())
        with open(os.path.join(folder, name + ".atlas"), "w") as f:
            f.write(atlas.source())
    for name, payload in damaged().items():
        with open(os.path.join(folder, name + ".payload"), "wb") as f:
            f.write(payload)
    for name, (w, h) in TEXTURES.items():
        with open(os.path.join(folder, name + ".dds"), "wb") as f:
            f.write(dds_dxt1(w, h))


def main():
    write_folder(sys.argv[1], __file__, write)


if __name__ == "__main__":
    main()
