#!/usr/bin/python3
# Writes the seed inputs of fuzz_lua_script into corpus/lua_script: LuaScript payloads laid out from the
# format's rules (u32 chunk size, little-endian, then the chunk): a source text, a chunk compiled by
# luac5.2, the same with a 4-byte size_t in its header, a cut header, two damaged chunks laid out from Lua
# 5.2's chunk layout (tests/Core/script/data/lua_chunks.py: an empty string constant, which crashes Lua's
# loader, and a constant count of 2^27, for which it sets aside 2 GiB), a size beyond the bytes, and one
# whole record (a 20-byte header, version 9) for the raw reading. Every compiled chunk is refused.
import os
import struct
import subprocess
import sys
import tempfile

from seed_corpus import HERE, record, write

sys.path.insert(0, os.path.join(HERE, "..", "Core", "script", "data"))
import lua_chunks  # noqa: E402


def payload(chunk, stated=None):
    return struct.pack("<I", len(chunk) if stated is None else stated) + chunk


source = b"local n = 0\nfunction step(x) n = n + x return n end\n"
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "seed.lua")
    with open(path, "wb") as f:
        f.write(source)
    # Compiled by a relative name, so that the chunk's source name does not depend on the folder.
    subprocess.run(["luac5.2", "-o", "seed.luac", "seed.lua"], check=True, cwd=tmp)
    with open(path + "c", "rb") as f:
        binary = f.read()
narrow = binary[:8] + b"\x04" + binary[9:]
seeds = {
    "source.bin": payload(source),
    "binary.bin": payload(binary),
    "size_t4.bin": payload(narrow),
    "cut_header.bin": payload(binary[:10]),
    "empty_string_constant.bin": payload(lua_chunks.empty_string_constant()),
    "huge_constant_count.bin": payload(lua_chunks.huge_constant_count()),
    "oversized.bin": payload(source, 4096),
    "record.bin": record(9, payload(source)),
}
write("lua_script", seeds)
