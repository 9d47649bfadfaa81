#!/usr/bin/python3
"""Writes the particle records' text fixtures into the folder named first, from the documented schemas of the
parameter block, the point-cloud, cylinder and area emitters, the envelopes and the effectors and from the rules of
the text configuration form (standard library only):

- a block is its name on a line, "{", the member lines and "}", each at four spaces per nesting level; a member
  line is four spaces deeper: "name:n = number" (a float as "%.6f" of its 32-bit value with trailing zeros and
  then a trailing point removed; an int as "%i"), "name:b = true|false", "name:c = #RRGGBBAA" (an ARGB word
  written red, green, blue, alpha), 'name:s = "text"' for texts (protected for the reader, see config_text), "name:s = Item" for an Enum (its item's
  registered name); a nested record is an empty line and then its block one level deeper; a list of records
  is one empty line and then one block per element.
- expected texts ("*.tc"): what saving a record writes, for the defaults and a few set values;
- member listings ("<kind>_list.txt"): an emitter kind's member names and kind numbers, shared members first;
- inputs ("in_*.tc") with their expected save texts ("in_*.expected"): a record loads over its constructor's
  defaults, a member or block the file leaves out keeps its value, an Enum item its type lacks keeps the value,
  a point-cloud list takes the first 256 "point" blocks, each element loaded over the point defaults, and a text
  of more than 251 characters is cut.
  "random/NNN.tc" are 200 point-cloud files of 0 to 300 points with random omissions, "random/NNN.expected"
  their save texts.
- the post effect's parameter set and the surface descriptor ("visual/"): each of the eleven types' text at its
  defaults ("<type>-defaults.tc", the parameter set's checked against its documented listing) and as its class factory
  makes it ("<type>-zeros.tc"); a parameter set and a surface with the values PE_SET and SURFACE_SET ("*-set.tc").
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402

INT, FLOAT, BOOL, COLOR, STRING, LONG_STRING, ENUM, STRUCT, ARRAY = range(9)
TEXT_CAPACITY = {STRING: 59, LONG_STRING: 251}


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def number(v):
    """The "%.6f" text of the 32-bit value cut to 13 characters; a text that fits loses its trailing zeros and then
    its trailing point, a longer one (a million or more, minus a hundred thousand or less) is cut untrimmed."""
    text = '%.6f' % f32(v)
    if len(text) > 13:
        return text[:13]
    return text.rstrip('0').rstrip('.')


def xyz(x, y, z):
    return [('x', FLOAT, x), ('y', FLOAT, y), ('z', FLOAT, z)]


# ---- schemas: (member, kind, default or nested schema) in registration order ----

EMITTER = [
    ('rate', FLOAT, 100.0), ('burst_count', FLOAT, 1.0), ('single_shot', BOOL, False),
    ('random_image_frame', BOOL, False), ('random_rotation', BOOL, False), ('particle_size_deviation', FLOAT, 0.0),
    ('initial_particle_color', COLOR, 0xFFFFFFFF),
    ('particle_life_time', STRUCT, [('min', FLOAT, 2.0), ('max', FLOAT, 2.0)]),
    ('particle_size', STRUCT, [('x', FLOAT, 1.0), ('y', FLOAT, 1.0)]),
    ('initial_particle_acceleration', STRUCT, xyz(0.0, 0.0, 0.0)),
]
POINT = [('position', STRUCT, xyz(0.0, 0.0, 0.0)), ('normal', STRUCT, xyz(0.0, 1.0, 0.0))]
POINT_CLOUD = EMITTER + [
    ('shape', STRUCT, [('mesh_src', LONG_STRING, ''), ('point', ARRAY, POINT)]),
    ('initial_particle_velocity', STRUCT, [('min', FLOAT, 0.0), ('max', FLOAT, 10.0)]),
    ('particle_offset', STRUCT, [('min_value', FLOAT, 0.0), ('max_value', FLOAT, 0.0),
                                 ('direction', STRUCT, xyz(0.0, 1.0, 0.0))]),
]
MAX_POINTS = 256
POINT_EMITTER = EMITTER + [('initial_particle_offset', STRUCT, xyz(0.0, 0.0, 0.0))]
OMNI = EMITTER + [('particle_min_velocity', FLOAT, 0.0), ('particle_max_velocity', FLOAT, 10.0),
                  ('particle_offset', FLOAT, 0.0)]
CONE = OMNI + [('cone', STRUCT, [('angle', FLOAT, 30.0), ('direction', STRUCT, xyz(0.0, 0.0, 1.0))])]
# The emitter kinds: (name in the tests, block, schema).
EMITTER_KINDS = [('point', 'ps__Emitter_Point', POINT_EMITTER), ('omni', 'ps__Emitter_Omni', OMNI),
                 ('cone', 'ps__Emitter_Cone', CONE), ('point_cloud', 'ps__Emitter_PointCloud', POINT_CLOUD)]
# The attribute kinds' numbers in a member listing.
ATTR_KIND = {INT: 0, FLOAT: 1, BOOL: 2, COLOR: 3, STRING: 4, LONG_STRING: 7, ENUM: 11, STRUCT: 13, ARRAY: 14}

SYSTEM_PARAM = [
    ('host_space', BOOL, False), ('max_particle_count', INT, 1024), ('autokill_old_particles', BOOL, True),
    ('overbright', ENUM, 'x1'),  # the default "X1" names the item registered as "x1"
    ('particle_orientation', ENUM, 'Camera'), ('particle_offset', FLOAT, 0.0), ('sorted_particles', BOOL, False),
    ('keep_particle_order', BOOL, False), ('disable_depth_test', BOOL, False), ('particle_lighting', BOOL, False),
    ('texture', STRUCT, [('image', STRING, ''), ('blending', ENUM, 'Alpha')]),
    ('animation', STRUCT, [('enabled', BOOL, False), ('frame_rate', FLOAT, 0.0),
                           ('image_layout', STRUCT, [('col_count', INT, 4), ('row_count', INT, 4)])]),
    ('particle_illumination', STRUCT, [('enabled', BOOL, False), ('base', FLOAT, 0.3), ('scale', FLOAT, 1.0)]),
]

CYLINDER = EMITTER + [
    ('shape', STRUCT, [('up_axis', ENUM, 'Y'), ('radius', FLOAT, 1.0), ('height', FLOAT, 1.0)]),
    ('initial_particle_velocity', STRUCT, [('radial_direction', BOOL, True), ('min', FLOAT, 0.0),
                                           ('max', FLOAT, 10.0)]),
]
AREA = EMITTER + [
    ('area', STRUCT, [('width', FLOAT, 1.0), ('height', FLOAT, 1.0)]),
    ('initial_velocity', STRUCT, [('min_value', FLOAT, 0.0), ('max_value', FLOAT, 0.0), ('angle', FLOAT, 30.0)]),
]

ENVELOPE_2PT = [('duration', FLOAT, 2.0), ('initial_value', FLOAT, 1.0), ('final_value', FLOAT, 0.0)]
ENVELOPE_3PT = [('duration', FLOAT, 2.0), ('fadeout_duration', FLOAT, 0.5), ('initial_value', FLOAT, 1.0),
                ('peak_value', FLOAT, 1.0), ('final_value', FLOAT, 0.0)]
COLOR_ENVELOPE_2PT = [('duration', FLOAT, 2.0), ('initial_color', COLOR, 0xFFFFFFFF), ('final_color', COLOR, 0xFF000000)]
COLOR_ENVELOPE_3PT = [
    ('duration', FLOAT, 2.0), ('fadeout_duration', FLOAT, 0.5), ('initial_color', COLOR, 0xFF000000),
    ('peak_color', COLOR, 0xFFFFFFFF), ('final_color', COLOR, 0xFF000000),
]
COLOR_ENVELOPE_4PT = [
    ('duration', FLOAT, 2.0), ('fadein_duration', FLOAT, 0.5), ('fadeout_duration', FLOAT, 0.5),
    ('initial_color', COLOR, 0xFF000000), ('peak1_color', COLOR, 0xFFFFFFFF), ('peak2_color', COLOR, 0xFFFFFFFF),
    ('final_color', COLOR, 0xFF000000),
]
COLOR_BY_DEPTH = [
    ('near_plane', STRUCT, [('offset', FLOAT, -1.0), ('color', COLOR, 0xFFFFFFFF), ('alpha', FLOAT, 1.0)]),
    ('far_plane', STRUCT, [('offset', FLOAT, 1.0), ('color', COLOR, 0xFF000000), ('alpha', FLOAT, 0.0)]),
]
ATTRACTION = [('acceleration_k', FLOAT, 1.0)]

# The records saved with their defaults: (file, block, schema).
# The post effect's parameter set and the surface descriptor, each nested type by its own name.
PE_COLOR = xyz(1.0, 1.0, 1.0)
PE_R, PE_G, PE_B = xyz(1.0, 0.0, 0.0), xyz(0.0, 1.0, 0.0), xyz(0.0, 0.0, 1.0)
PE_BLOOM = [('threshold', FLOAT, 0.5), ('strength', FLOAT, 1.0), ('color', STRUCT, PE_COLOR)]
PE_HSV = [('enabled', BOOL, False), ('override_colormatrix', BOOL, True), ('hue_shift', FLOAT, 0.0),
          ('saturation', FLOAT, 1.0), ('brightness', FLOAT, 1.0)]
PE_MATRIX = [('r', STRUCT, PE_R), ('g', STRUCT, PE_G), ('b', STRUCT, PE_B)]
PE_TONEMAP = [('shoulder_strength', FLOAT, 0.22), ('linear_strength', FLOAT, 0.3), ('linear_angle', FLOAT, 0.1),
              ('toe_strength', FLOAT, 0.2), ('toe_numerator', FLOAT, 0.01), ('toe_denominator', FLOAT, 0.3),
              ('linear_white_point', FLOAT, 11.2)]
PE_DEFAULT = [('bloom', STRUCT, PE_BLOOM), ('hsv_correction', STRUCT, PE_HSV), ('color_matrix', STRUCT, PE_MATRIX),
              ('tonemap', STRUCT, PE_TONEMAP)]
SURFACE_WRAP = [('horizontal', FLOAT, 0.0), ('vertical', FLOAT, 0.0)]
SURFACE = [('name', STRING, ''), ('base_color', COLOR, 0xFFFFFFFF), ('diffuse', FLOAT, 0.0)] + [
    (m, LONG_STRING, '') for m in ('diffuse_map', 'diffuse_map2', 'diffuse_map3', 'diffuse_map4', 'detail_map',
                                   'lightmap')] + [
    ('luminosity', FLOAT, 0.0), ('luminosity_map', LONG_STRING, ''), ('specularity', FLOAT, 0.0),
    ('specular_power', FLOAT, 0.0), ('specularity_map', LONG_STRING, ''), ('transparency', FLOAT, 0.0),
    ('transparency_map', LONG_STRING, ''), ('reflectivity', FLOAT, 0.0), ('reflectivity_map', LONG_STRING, ''),
    ('bump_intensity', FLOAT, 0.0), ('bump_map', LONG_STRING, ''), ('script', LONG_STRING, ''),
    ('texture_wrap', STRUCT, SURFACE_WRAP)]
# The eleven types in registration order.
VISUAL_TYPES = [('pe_Default', PE_DEFAULT), ('bloom', PE_BLOOM), ('color', PE_COLOR), ('hsv_correction', PE_HSV),
                ('color_matrix', PE_MATRIX), ('r', PE_R), ('g', PE_G), ('b', PE_B), ('tonemap', PE_TONEMAP),
                ('Surface', SURFACE), ('texture_wrap', SURFACE_WRAP)]

# A default parameter set as the post effect's documentation lists its file.
PE_LISTING = """pe_Default
{

    bloom
    {
        threshold:n = 0.5
        strength:n = 1

        color
        {
            x:n = 1
            y:n = 1
            z:n = 1
        }
    }

    hsv_correction
    {
        enabled:b = false
        override_colormatrix:b = true
        hue_shift:n = 0
        saturation:n = 1
        brightness:n = 1
    }

    color_matrix
    {

        r
        {
            x:n = 1
            y:n = 0
            z:n = 0
        }

        g
        {
            x:n = 0
            y:n = 1
            z:n = 0
        }

        b
        {
            x:n = 0
            y:n = 0
            z:n = 1
        }
    }

    tonemap
    {
        shoulder_strength:n = 0.22
        linear_strength:n = 0.3
        linear_angle:n = 0.1
        toe_strength:n = 0.2
        toe_numerator:n = 0.01
        toe_denominator:n = 0.3
        linear_white_point:n = 11.2
    }
}
"""
# Values the tests set: the float cases of the writer, a switch, and texts longer than their members.
PE_SET = {'bloom': {'threshold': 1e-7}, 'hsv_correction': {'enabled': True},
          'tonemap': {'linear_white_point': 1234567.0, 'toe_strength': -0.5}}
SURFACE_SET = {'name': 'n' * 70, 'diffuse_map': 'maps/' + 'd' * 295, 'base_color': 0x80FF4020,
               'specular_power': 16.0, 'texture_wrap': {'horizontal': 0.5}}

DEFAULT_TEXTS = [
    ('system_param_default.tc', 'ps__SystemParam', SYSTEM_PARAM),
    ('cylinder_default.tc', 'ps__Emitter_Cylinder', CYLINDER),
    ('area_default.tc', 'ps__Emitter_Area', AREA),
    ('envelope_2pt_default.tc', 'ps__Envelope_2pt', ENVELOPE_2PT),
    ('envelope_3pt_default.tc', 'ps__Envelope_3pt', ENVELOPE_3PT),
    ('color_envelope_2pt_default.tc', 'ps__ColorEnvelope2pt', COLOR_ENVELOPE_2PT),
    ('color_envelope_3pt_default.tc', 'ps__ColorEnvelope3pt', COLOR_ENVELOPE_3PT),
    ('color_envelope_4pt_default.tc', 'ps__ColorEnvelope4pt', COLOR_ENVELOPE_4PT),
    ('color_by_depth_default.tc', 'ps__Effector_ColorByDepth', COLOR_BY_DEPTH),
    ('attraction_default.tc', 'ps__Effector_AttractionA', ATTRACTION),
]
# Inputs loaded over the defaults: (file stem, block, schema, what the file gives).
INPUTS = [
    ('in_cylinder_w', 'ps__Emitter_Cylinder', CYLINDER, {'shape': {'up_axis': 'W', 'radius': 2.0}}),
    ('in_cylinder_z', 'ps__Emitter_Cylinder', CYLINDER, {'shape': {'up_axis': 'Z'}}),
    ('in_area_only', 'ps__Emitter_Area', AREA, {'rate': 12.5, 'area': {'width': 4.0}}),
    ('in_far_plane', 'ps__Effector_ColorByDepth', COLOR_BY_DEPTH, {'far_plane': {'offset': 3.0, 'alpha': 0.25}}),
]


def zeros(schema):
    """A record as a class factory makes it: numbers and switches 0, texts empty, lists empty."""
    out = {}
    for name, kind, d in schema:
        out[name] = (zeros(d) if kind == STRUCT else [] if kind == ARRAY else '' if kind in (STRING, LONG_STRING)
                     else False if kind == BOOL else 0)
    return out


def defaults(schema):
    out = {}
    for name, kind, d in schema:
        out[name] = defaults(d) if kind == STRUCT else [] if kind == ARRAY else d
    return out


def overlay(schema, base, given):
    """base with the members the block gives (a missing member keeps its value); a list is replaced by the
    elements the block holds, each loaded over its type's defaults, cut at the capacity."""
    out = dict(base)
    for name, kind, d in schema:
        if kind == ARRAY:  # the blocks the record's own block holds, none when it holds none
            out[name] = [overlay(d, defaults(d), e) for e in given.get(name, [])[:MAX_POINTS]]
            continue
        if name not in given:
            continue
        if kind == STRUCT:
            out[name] = overlay(d, base[name], given[name])
        elif kind in TEXT_CAPACITY:
            out[name] = given[name][:TEXT_CAPACITY[kind]]
        else:
            out[name] = given[name]
    return out


# ---- the text form ----

def config_text(value):
    """A quoted value's body as the writer protects it for the reader: "$(" and "*/" are broken by the empty reference
    "$()", a quote is escaped (one at the start is led by "$()"), a line feed is written \\n, a carriage return is
    dropped, a backslash before n, a quote, a backslash or the end is doubled, and a body ending in a backslash is
    closed by "$()"."""
    out = ['$()'] if value.startswith('"') else []
    i = 0
    while i < len(value):
        two = value[i:i + 2]
        if two in ('$(', '*/'):
            out.append('$$()(' if two == '$(' else '*$()/')
            i += 2
            continue
        c = value[i]
        if c == '"':
            out.append('\\"')
        elif c == '\n':
            out.append('\\n')
        elif c == '\\' and value[i + 1:i + 2] in ('n', '"', '\\', ''):
            out.append('\\\\')
        elif c != '\r':
            out.append(c)
        i += 1
    text = ''.join(out)
    return text + '$()' if text.endswith('\\') else text


def members(out, level, schema, values):
    ind = ' ' * (4 * level)
    for name, kind, d in schema:
        if name not in values:
            continue  # an input that leaves the member out
        v = values[name]
        if kind == INT:
            out.append('%s    %s:n = %i\n' % (ind, name, v))
        elif kind == FLOAT:
            out.append('%s    %s:n = %s\n' % (ind, name, number(v)))
        elif kind == BOOL:
            out.append('%s    %s:b = %s\n' % (ind, name, 'true' if v else 'false'))
        elif kind == COLOR:
            out.append('%s    %s:c = #%02X%02X%02X%02X\n' % (ind, name, (v >> 16) & 255, (v >> 8) & 255, v & 255,
                                                           (v >> 24) & 255))
        elif kind in (STRING, LONG_STRING):
            out.append('%s    %s:s = "%s"\n' % (ind, name, config_text(v)))
        elif kind == ENUM:
            out.append('%s    %s:s = %s\n' % (ind, name, v))
        elif kind == STRUCT:
            out.append('\n')
            block(out, level + 1, name, d, v)
        elif kind == ARRAY:
            out.append('\n')
            for e in v:
                block(out, level + 1, name, d, e)


def block(out, level, name, schema, values):
    ind = ' ' * (4 * level)
    out.append('%s%s\n%s{\n' % (ind, name, ind))
    members(out, level, schema, values)
    out.append('%s}\n' % ind)


def text(name, schema, values):
    out = []
    block(out, 0, name, schema, values)
    return ''.join(out)


def cloud_text(values):
    return text('ps__Emitter_PointCloud', POINT_CLOUD, values)


# ---- values the tests set or read ----

# The point emitter's values the tests set: the text writer's cases of a float, a negative float, a whole number,
# a flag and a colour word with alpha 128 and red 255.
POINT_SET = {'rate': 12.5, 'burst_count': 3.0, 'particle_size_deviation': -0.25, 'random_rotation': True,
             'initial_particle_color': 0x80FF0000}
# The omni emitter of the text form's example.
OMNI_EXAMPLE = {'rate': 250.0, 'random_image_frame': True, 'random_rotation': True, 'particle_size_deviation': 0.25,
                'initial_particle_color': 0xFFFFC080, 'particle_life_time': {'min': 0.5, 'max': 1.5},
                'initial_particle_acceleration': {'y': -9.81}}

# The one point the test inserts and sets by path.
ONE_POINT = {'shape': {'mesh_src': 'meshes/mirror.msh',
                       'point': [{'position': {'x': 1.5, 'y': -2.0, 'z': 0.25},
                                  'normal': {'x': 0.0, 'y': 0.5, 'z': -1.0}}]}}


def numbered_points(n):
    """Point i at (i, 2i, -i) with normal (0, i + 1, 0): the test can tell which blocks were kept."""
    return [{'position': {'x': float(i), 'y': float(2 * i), 'z': float(-i)},
             'normal': {'x': 0.0, 'y': float(i + 1), 'z': 0.0}} for i in range(n)]


def random_values(rng):
    """A point-cloud file with random values and random omissions."""
    def maybe(p):
        return rng.random() < p

    def value():
        return round(rng.uniform(-100.0, 100.0), 3)

    def vec():
        return {k: value() for k in 'xyz' if maybe(0.85)}
    given = {}
    if maybe(0.7):
        given['rate'] = round(rng.uniform(0.0, 500.0), 2)
    if maybe(0.5):
        given['single_shot'] = maybe(0.5)
    if maybe(0.5):
        given['initial_particle_color'] = rng.getrandbits(32)
    if maybe(0.5):
        given['particle_life_time'] = {'min': round(rng.uniform(0.1, 5.0), 3)}
    points = []
    for _ in range(rng.choice([0, rng.randint(1, 40), rng.randint(1, 300), rng.randint(250, 300)])):
        p = {}
        if maybe(0.9):
            p['position'] = vec()
        if maybe(0.8):
            p['normal'] = vec()
        points.append(p)
    shape = {'point': points}
    if maybe(0.8):
        alphabet = 'abcdefghijklmnopqrstuvwxyz0123456789_./-'
        length = rng.choice([rng.randint(0, 40), rng.randint(240, 300)])
        shape['mesh_src'] = ''.join(rng.choice(alphabet) for _ in range(length))
    given['shape'] = shape
    if maybe(0.7):
        given['initial_particle_velocity'] = {k: value() for k in ('min', 'max') if maybe(0.8)}
    if maybe(0.7):
        o = {k: value() for k in ('min_value', 'max_value') if maybe(0.8)}
        if maybe(0.7):
            o['direction'] = vec()
        given['particle_offset'] = o
    return given


def write(folder):
    def put(name, content):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', newline='') as f:
            f.write(content)

    cloud = defaults(POINT_CLOUD)
    put('point_cloud_default.tc', cloud_text(cloud))
    put('point_cloud_one.tc', cloud_text(overlay(POINT_CLOUD, cloud, ONE_POINT)))
    for name, given in (('in_300', {'shape': {'point': numbered_points(300)}}),
                        ('in_two', {'shape': {'point': numbered_points(2)}}),
                        ('in_no_normal', {'shape': {'point': [{'position': {'x': 3.0, 'y': 4.0, 'z': 5.0}},
                                                              {'normal': {'x': 1.0, 'y': 0.0, 'z': 0.0}}]}}),
                        ('in_no_points', {'shape': {'mesh_src': 'empty'}})):
        put(name + '.tc', cloud_text(given))
        put(name + '.expected', cloud_text(overlay(POINT_CLOUD, cloud, given)))
    put('in_other.tc', 'ps__Emitter_Point\n{\n    rate:n = 5\n}\n')

    rng = random.Random(179)
    for i in range(200):
        given = random_values(rng)
        put('random/%03d.tc' % i, cloud_text(given))
        put('random/%03d.expected' % i, cloud_text(overlay(POINT_CLOUD, cloud, given)))

    point = defaults(POINT_EMITTER)
    point_set = overlay(POINT_EMITTER, point, POINT_SET)
    offset_y = {'initial_particle_offset': {'y': 2.0}}
    put('point_default.tc', text('ps__Emitter_Point', POINT_EMITTER, point))
    put('point_set.tc', text('ps__Emitter_Point', POINT_EMITTER, point_set))
    put('in_point_offset_y.tc', text('ps__Emitter_Point', POINT_EMITTER, offset_y))
    put('in_point_offset_y.expected', text('ps__Emitter_Point', POINT_EMITTER, overlay(POINT_EMITTER, point_set,
                                                                                       offset_y)))
    put('omni_example.tc', text('ps__Emitter_Omni', OMNI, overlay(OMNI, defaults(OMNI), OMNI_EXAMPLE)))
    put('cone_default.tc', text('ps__Emitter_Cone', CONE, defaults(CONE)))
    for kind, _, schema in EMITTER_KINDS:
        put(kind + '_list.txt', ''.join('%s\t%d\n' % (name, ATTR_KIND[k]) for name, k, _ in schema))

    assert text('pe_Default', PE_DEFAULT, defaults(PE_DEFAULT)) == PE_LISTING, "the listing's rules"
    for name, schema in VISUAL_TYPES:
        put('visual/%s-defaults.tc' % name, text(name, schema, defaults(schema)))
        put('visual/%s-zeros.tc' % name, text(name, schema, zeros(schema)))
    put('visual/pe_Default-set.tc', text('pe_Default', PE_DEFAULT, overlay(PE_DEFAULT, defaults(PE_DEFAULT), PE_SET)))
    put('visual/Surface-set.tc', text('Surface', SURFACE,
                                      overlay(SURFACE, defaults(SURFACE), SURFACE_SET)))
    for name, block_name, schema in DEFAULT_TEXTS:
        put(name, text(block_name, schema, defaults(schema)))
    put('area_width.tc', text('ps__Emitter_Area', AREA, overlay(AREA, defaults(AREA), {'area': {'width': 2.5}})))
    for stem, block_name, schema, given in INPUTS:
        put(stem + '.tc', text(block_name, schema, given))
        expected = overlay(schema, defaults(schema), given)
        if stem == 'in_cylinder_w':
            expected['shape']['up_axis'] = 'Y'  # no item of "Axis": the value stays
        put(stem + '.expected', text(block_name, schema, expected))


if __name__ == '__main__':
    write_folder(sys.argv[1], os.path.abspath(__file__), write)
