#!/usr/bin/python3
"""The representation descriptors' schemas and .tc texts, laid out from their documented rules.

Sections, each opened by a line "@@ <name>":
  schema: one line per member, fields separated by tabs: family (physical or visual), record, member, kind,
          type name, default, semantics, comment, options, nested record, capacity ("-" for no type name,
          nested record or capacity).
  text <name>: the exact lines of the .tc text that save_text_file writes for that record content:
          physical-example (one part at its defaults, "mask" holding the one group "ground"),
          visual-example (one part at its defaults), visual-empty (no part).

The text rules: a block is its name and "{" on two lines and "}" after its members, four spaces of indent per
level, member lines four spaces deeper than the braces; an empty line before every embedded record and array;
floats "%.6f" without trailing zeros and then without a trailing point (cut to 13 characters when longer);
ints "%i"; bools true or false; colours "#RRGGBBAA"; names, strings and tag lists in double quotes; enums
unquoted with the registered item name.
"""
import struct

NONE = "-"

# Kinds of the reflection layer.
INT, FLOAT, BOOL, COLOR, STRING, LONG_STRING, NAME, ENUM, TAG_SET, STRUCT, ARRAY = 0, 1, 2, 3, 4, 7, 10, 11, 12, 13, 14

# The registered items of the enum types the members name (registered outside the descriptors).
ENUM_ITEMS = {
    "CollisionShape.Type": ["Sphere", "CapsuleY", "CapsuleX", "CapsuleZ", "CylinderY", "CylinderX", "CylinderZ",
                            "Box", "ConvexHull", "TriMesh"],
    "RigidBody.Type": ["bodyStatic", "bodyDynamic", "bodyKinematic"],
    "game3d.PhysicalRepresentation.PartLink": ["None", "Actor", "VisualPart", "SkeletonBone"],
    "game3d.VisualRepresentation.PartType": ["None", "StaticMesh", "MultiMesh", "Billboard", "SegmentBillboard",
                                             "ParticleSystem", "Sound3D", "Sound", "Trail", "BillboardTrail"],
    "Blending": ["Opaque", "Alpha", "Additive"],
    "Overbright": ["x1", "x2", "x4"],
    "AnimationType": ["None", "Once", "Loop", "LoopBack", "LoopWithDelay"],
}


def m(name, kind, default=None, type_name=NONE, semantics="", comment="", options="", nested=NONE, capacity=NONE):
    return dict(name=name, kind=kind, default=default, type=type_name, semantics=semantics, comment=comment,
                options=options, nested=nested, capacity=capacity)


def xyz(value, comment=""):
    return [m(axis, FLOAT, value, comment=comment) for axis in ("x", "y", "z")]


# Record tables in their documented order: (record, members).
PHYSICAL = [
    ("Descriptor", [m("part", ARRAY, options="collapsed_by_default=yes;", nested="part", capacity=4)]),
    ("part", [m("uid", NAME, ""), m("collision", STRUCT, nested="collision"),
              m("rigid_body", STRUCT, nested="rigid_body"), m("link", STRUCT, nested="link")]),
    ("collision", [
        m("group", TAG_SET, "", "CollisionGroup", comment="comma-separated list of collision-groups object belongs to"),
        m("mask", TAG_SET, "*", "CollisionGroup",
          comment="comma-separated list of collision-groups object collides with"),
        m("shape", ARRAY, nested="shape", capacity=4)]),
    ("shape", [
        m("type", ENUM, "sphere", "CollisionShape.Type"),
        m("rc_name", NAME, "", semantics="Resource,Custom", options="rc_class=CollisionGeometry2;"),
        m("extent", STRUCT, semantics="vector3f", nested="extent"),
        m("offset", STRUCT, semantics="vector3f", comment="used only for compound-shapes",
          options="collapsed_by_default=yes;", nested="offset"),
        m("rotation", STRUCT, semantics="vector3f", comment="used only for compound-shapes",
          options="collapsed_by_default=yes;", nested="rotation")]),
    ("extent", xyz(0.5)),
    ("offset", xyz(0.0)),
    ("rotation", xyz(0.0, "in degrees")),
    ("rigid_body", [
        m("is_used", BOOL, True, comment="when 'no', the CollisionObject is created instead of RigidBody"),
        m("type", ENUM, "bodyDynamic", "RigidBody.Type"),
        m("gravity", FLOAT, 10.0, comment="gravity force (NOT accelearation)"),
        m("mass", FLOAT, 1.0), m("linear_damping", FLOAT, 0.1), m("linear_damping_k", FLOAT, 1.0),
        m("angular_damping", FLOAT, 0.1), m("angular_damping_k", FLOAT, 1.0), m("friction", FLOAT, 0.1),
        m("restitution", FLOAT, 0.5),
        m("angular_factor", STRUCT, semantics="vector3f", nested="angular_factor")]),
    ("angular_factor", xyz(1.0)),
    ("link", [m("type", ENUM, "none", "game3d.PhysicalRepresentation.PartLink"), m("target", NAME, "")]),
]

VISUAL = [
    ("Descriptor", [
        m("base_priority", INT, 0, comment="visualization priority, relative to default-priority"),
        m("part", ARRAY, semantics="Custom", options="collapsed_by_default=yes;custom_type=transform;",
          nested="part", capacity=16),
        m("dynamic_shadow", STRUCT, nested="dynamic_shadow")]),
    ("part", [
        m("uid", NAME, "", comment="id used to reference part in animation or scripts"),
        m("type", ENUM, "None", "game3d.VisualRepresentation.PartType"),
        m("rc_name", LONG_STRING, "", semantics="Resource,Custom"),
        m("subcls_name", STRING, "default"),
        m("bone_name", STRING, "", semantics="Custom",
          comment="bone-name part is attached to (skeleton of first MultiMesh-part is used)",
          options="custom_type=SkeletonBone;"),
        m("image_color", COLOR, 0xFFFFFFFF),
        m("image_blending", ENUM, "Opaque", "Blending"),
        m("image_overbright", ENUM, "X1", "Overbright"),
        m("image_animation_type", ENUM, "None", "AnimationType"),
        m("image_animation_fps", FLOAT, 0.0),
        m("life_time", FLOAT, 0.0),
        m("initially_visible", BOOL, True),
        m("priority", INT, 0, comment="visualization priority, relative to base_priority"),
        m("scale", STRUCT, semantics="vector3f", nested="scale"),
        m("offset", STRUCT, semantics="vector3f", nested="offset"),
        m("rotation", STRUCT, semantics="vector3f", nested="rotation"),
        m("pivot", STRUCT, semantics="vector3f", nested="pivot")]),
    ("scale", xyz(1.0)),
    ("offset", xyz(0.0)),
    ("rotation", xyz(0.0, "angle in degrees")),
    ("pivot", xyz(0.0)),
    ("dynamic_shadow", [
        m("is_enabled", BOOL, False), m("color", COLOR, 0xFF000000), m("opacity", FLOAT, 0.5),
        m("thickness", FLOAT, 10.0), m("decal_size", FLOAT, 2.0),
        m("decal_texture_size", INT, 128, comment="must be power-of-two"), m("blur_radius", FLOAT, 1.0)]),
]


def default_text(member):
    d = member["default"]
    if d is None:
        return NONE
    if member["kind"] == BOOL:
        return "1" if d else "0"
    if member["kind"] == COLOR:
        return "0x%08X" % d
    return str(d)


def schema_lines():
    for family, tables in (("physical", PHYSICAL), ("visual", VISUAL)):
        for record, members in tables:
            for x in members:
                yield "\t".join([family, record, x["name"], str(x["kind"]), x["type"], default_text(x), x["semantics"],
                                 x["comment"], x["options"], x["nested"], str(x["capacity"])])


# ---- record content and its text ----

def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def float_text(value):
    text = "%.6f" % f32(value)
    if len(text) > 13:
        return text[:13]
    text = text.rstrip("0")
    return text[:-1] if text.endswith(".") else text


def escaped(text):
    return text.replace("\r", "").replace("\"", "\\\"").replace("\n", "\\n")


def item_name(type_name, item):
    for name in ENUM_ITEMS[type_name]:
        if name.lower() == item.lower():
            return name
    return "<unknown>"


def defaults(tables, record):
    """A record's content as its attribute defaults give it: arrays empty, embedded records at their defaults."""
    members = dict(tables)[record]
    out = {}
    for x in members:
        if x["kind"] == STRUCT:
            out[x["name"]] = defaults(tables, x["nested"])
        elif x["kind"] == ARRAY:
            out[x["name"]] = []
        else:
            out[x["name"]] = x["default"]
    return out


def write_record(tables, record, content, level, lines):
    indent = " " * (4 * level)
    for x in dict(tables)[record]:
        name, kind, value = x["name"], x["kind"], content[x["name"]]
        if kind == INT:
            lines.append("%s    %s:n = %i" % (indent, name, value))
        elif kind == FLOAT:
            lines.append("%s    %s:n = %s" % (indent, name, float_text(value)))
        elif kind == BOOL:
            lines.append("%s    %s:b = %s" % (indent, name, "true" if value else "false"))
        elif kind == COLOR:
            lines.append("%s    %s:c = #%02X%02X%02X%02X" % (indent, name, (value >> 16) & 255, (value >> 8) & 255,
                                                           value & 255, value >> 24))
        elif kind in (STRING, LONG_STRING, NAME, TAG_SET):
            lines.append("%s    %s:s = \"%s\"" % (indent, name, escaped(value)))
        elif kind == ENUM:
            lines.append("%s    %s:s = %s" % (indent, name, item_name(x["type"], value)))
        elif kind == STRUCT:
            lines.append("")
            write_block(tables, x["nested"], value, level + 1, lines)
        elif kind == ARRAY:
            lines.append("")
            for element in value:
                write_block(tables, x["nested"], element, level + 1, lines)


def write_block(tables, record, content, level, lines):
    indent = " " * (4 * level)
    lines.append(indent + record)
    lines.append(indent + "{")
    write_record(tables, record, content, level, lines)
    lines.append(indent + "}")


def text_file(tables, content):
    lines = []
    write_block(tables, "Descriptor", content, 0, lines)
    return lines


def physical_example():
    d = defaults(PHYSICAL, "Descriptor")
    part = defaults(PHYSICAL, "part")
    part["collision"]["mask"] = "ground"
    d["part"] = [part]
    return text_file(PHYSICAL, d)


def visual_example():
    d = defaults(VISUAL, "Descriptor")
    d["part"] = [defaults(VISUAL, "part")]
    return text_file(VISUAL, d)


def visual_empty():
    return text_file(VISUAL, defaults(VISUAL, "Descriptor"))


def main():
    print("@@ schema")
    for line in schema_lines():
        print(line)
    for name, lines in (("physical-example", physical_example()), ("visual-example", visual_example()),
                        ("visual-empty", visual_empty())):
        print("@@ text " + name)
        for line in lines:
            print(line)


if __name__ == "__main__":
    main()
