"""Direct3D 9 shader tokens and compiled shader records, written from the formats' documented rules and
independent of the engine's code: an encoder of shader tokens, a reader of compiled packages ("TP25") and
of the constant table ("CTAB") comment, for the tests of the shader tools.

Token encoding (D3D9 shader byte code):
  version      0xFFFE0000 (vertex) or 0xFFFF0000 (pixel) | major << 8 | minor
  instruction  opcode in bits 0-15; from shader model 2 on, the number of parameter tokens in bits 24-27
  destination  bit 31, register number bits 0-10, register type bits 28-30 (low three) and 11-12 (high
               two), write mask bits 16-19 (x 1, y 2, z 4, w 8), result modifier bits 20-23
  source       bit 31, register number, register type as above, relative addressing bit 13, swizzle bits
               16-23 (two bits per component, x 0 .. w 3), source modifier bits 24-27; from shader model 2
               on a relatively addressed source is followed by the address token (the address register
               as a source with its component replicated)
  declaration  opcode 31; its first parameter is bit 31 with the usage in bits 0-4 and the usage index in
               bits 16-19, or, for a sampler, the texture type in bits 27-30 (2D 2, cube 3, volume 4)
  def          opcode 81: the destination and four raw 32-bit floats
  comment      0xFFFE | dword count << 16, then the dwords; end token 0x0000FFFF
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
from string_hash_table import lookup2  # noqa: E402  (the engine's name hash, written from its definition)

# Register types (D3DSHADER_PARAM_REGISTER_TYPE).
TEMP, INPUT, CONST, ADDR, TEXTURE, RASTOUT, ATTROUT, OUTPUT, CONSTINT, COLOROUT = 0, 1, 2, 3, 3, 4, 5, 6, 7, 8
TEXCRDOUT = OUTPUT
SAMPLER, CONSTBOOL = 10, 14

# Opcodes (D3DSHADER_INSTRUCTION_OPCODE_TYPE).
MOV, ADD, MUL, DP4, M4X4, DCL, MOVA, TEX, TEXBEM, DEF = 1, 2, 5, 9, 20, 31, 46, 66, 67, 81
TEXLD = TEX
END = 0x0000FFFF

# Declaration usages (D3DDECLUSAGE) and sampler texture types (D3DSAMPLER_TEXTURE_TYPE).
POSITION, BLENDINDICES, TEXCOORD, COLOR = 0, 2, 5, 10
TEX_2D, TEX_CUBE = 2, 3

COMPONENTS = "xyzw"


def version(kind, major, minor):
    return (0xFFFE0000 if kind == "vs" else 0xFFFF0000) | major << 8 | minor


def _type_bits(regtype):
    return (regtype & 7) << 28 | (regtype & 0x18) << 8


def dst(regtype, number, mask="xyzw"):
    bits = sum(1 << COMPONENTS.index(c) for c in mask)
    return 0x80000000 | _type_bits(regtype) | number | bits << 16


def _swizzle(swz):
    swz = (swz + swz[-1] * 4)[:4]
    return sum(COMPONENTS.index(c) << (2 * i) for i, c in enumerate(swz))


def src(regtype, number, swz="xyzw", relative=False):
    return 0x80000000 | _type_bits(regtype) | number | (0x2000 if relative else 0) | _swizzle(swz) << 16


def address(component="x"):
    """The address token of a relatively addressed source (shader model 2 and later): a0.<component>."""
    return src(ADDR, 0, component)


def ins(opcode, params, sm2):
    return [opcode | (len(params) << 24 if sm2 else 0)] + params


def dcl(usage, index, destination, sm2):
    return ins(DCL, [0x80000000 | usage | index << 16, destination], sm2)


def dcl_sampler(texture_type, number):
    return ins(DCL, [0x80000000 | texture_type << 27, dst(SAMPLER, number)], True)


def def_(number, values):
    return ins(DEF, [dst(CONST, number)] + [struct.unpack("<I", struct.pack("<f", v))[0] for v in values], True)


def element(stream, offset, decl_type, method, usage, index):
    """A D3DVERTEXELEMENT9: stream and offset as 16-bit values, then type, method, usage, usage index."""
    return struct.pack("<HHBBBB", stream, offset, decl_type, method, usage, index)


DECL_END = element(0xFF, 0, 17, 0, 0, 0)


def read_package(path):
    """The records of a package whose records are stored: a list of dicts with class_key, name, version,
    method, flags, record_size and payload."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"TP25", "not a package"
    at = 12
    (ref_size,) = struct.unpack_from("<I", data, at)
    at += 4 + ref_size
    names_size, name_count = struct.unpack_from("<II", data, at)
    at += 8
    names = [n.decode() for n in data[at:at + names_size].split(b"\0") if n][:name_count]
    at += names_size
    (count,) = struct.unpack_from("<I", data, at)
    at += 4
    table = [struct.unpack_from("<IIII", data, at + 16 * i) for i in range(count)]
    at += 16 * count
    (data_size,) = struct.unpack_from("<I", data, at)
    at += 4
    assert at + data_size == len(data), "data section size"
    records = []
    for class_key, _, name_index, _ in table:
        record_size, key, index = struct.unpack_from("<III", data, at)
        ver, method, flags, reserved = data[at + 12:at + 16]
        (payload_size,) = struct.unpack_from("<I", data, at + 16)
        assert (key, index) == (class_key, name_index), "record against its table entry"
        records.append({"class_key": key, "name": names[index], "version": ver, "method": method, "flags": flags,
                        "reserved": reserved, "record_size": record_size, "payload_size": payload_size,
                        "payload": data[at + 20:at + 4 + record_size]})
        at += 4 + record_size
    assert at == len(data), "records fill the data section"
    return records


def tokens_of(code):
    assert len(code) % 4 == 0
    return list(struct.unpack("<%dI" % (len(code) // 4), code))


def split_ctab(tokens):
    """(constants, tokens without the constant table) for code whose second token starts a CTAB comment;
    constants are (name, register set, register index, register count, class, type, rows, columns,
    elements)."""
    assert tokens[1] & 0xFFFF == 0xFFFE, "a comment follows the version"
    length = tokens[1] >> 16 & 0x7FFF
    body = struct.pack("<%dI" % length, *tokens[2:2 + length])
    assert body[:4] == b"CTAB"
    table = body[4:]
    size, creator, ver, count, info, flags, target = struct.unpack_from("<7I", table, 0)
    assert size == 28 and ver == tokens[0]

    def text(offset):
        return table[offset:table.index(b"\0", offset)].decode()

    constants = []
    for i in range(count):
        name, regset, regindex, regcount, _, typeinfo, _ = struct.unpack_from("<IHHHHII", table, info + 20 * i)
        cls, typ, rows, columns, elements, _members, _ = struct.unpack_from("<6HI", table, typeinfo)
        constants.append((text(name), regset, regindex, regcount, cls, typ, rows, columns, elements))
    return constants, [tokens[0]] + tokens[2 + length:]
