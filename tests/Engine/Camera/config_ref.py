#!/usr/bin/python3
"""Writes the camera configuration fixtures into the folder named first, from the records' documented
schemas and the text configuration format:

- defaults.txt: one line "table|key|kind|default|semantics|comment" per member of the scenic tables (in their
  registration order, the two rotation tables named "camera.rotation" and "box.rotation") and of the vehicle
  table ("vehicle"). Kinds are the attribute kind numbers (attrFloat 1, attrBool 2, attrString 4, attrEnum 11,
  attrStruct 13, attrStructArray 14); defaults are written as floats are in text, bools 0/1, enums as their item,
  strings quoted, "-" for nested members.
- empty.tc: the scenic record after its reset (no areas) as a text file; three.tc: the record holding the
  three areas of AREAS below. Block begin "%s%s\\n%s{\\n", member lines four spaces deeper ("%s    %s:n = %s\\n"
  with "%.6f" cut of trailing zeros and point, ":b = true/false", ':s = "text"', ":s = Item" for enums), an
  empty line before each nested member (one before the whole area list), each level four spaces more.
- three.print: the log text of printing that record: two spaces per level, "%s = %f", '%s = "%s"', "%s = %s
  (%u, %08X)" for enums, "true"/"false", "%s :" before a nested record, "%s (%u) :" before a list and
  "%s[%u] :" before each element.
- inputs: many.tc (70 areas), sparse.tc (areas that leave things out or go wrong), reload.tc, other.tc (no
  "Config" block), vehicle_height.tc, vehicle_nodistance.tc, camera_norot.tc, camera_other.tc.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402

FLOAT, BOOL, STRING, ENUM, STRUCT, ARRAY = 1, 2, 4, 11, 13, 14
INTERPOLATION = {'Linear': 1, 'Square': 2, 'Bicubic': 3}
AXIS = {'X': 0, 'Y': 1, 'Z': 2, 'none': 4}
COMMENT = 'additional blend by distance to plane of box-center,major-axis'


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def number(v):
    text = '%.6f' % f32(v)
    if '.' in text:
        text = text.rstrip('0').rstrip('.')
    return text


def xyz(x, y, z):
    return [('x', FLOAT, x), ('y', FLOAT, y), ('z', FLOAT, z)]


# table label -> members (key, kind, default, semantics, comment)
SCHEMA = [
    ('Config', [('player_radius', FLOAT, 1.0), ('lin_proportion_k', FLOAT, 1.0), ('max_lin_speed', FLOAT, 200.0),
                ('max_lin_acceleration', FLOAT, 0.1), ('full_slerp_time', FLOAT, 0.2),
                ('max_ang_speed', FLOAT, 180.0), ('area', ARRAY, None)]),
    ('area', [('name', STRING, ''), ('target_distance', FLOAT, 10.0),
              ('translation_interpolation', ENUM, 'Bicubic'), ('rotation_interpolation', ENUM, 'Bicubic'),
              ('blend', STRUCT, None), ('camera', STRUCT, None), ('box', STRUCT, None),
              ('blend_by_distance', STRUCT, None, '', COMMENT)]),
    ('blend', [('time', FLOAT, 1.0)]),
    ('camera', [('position', STRUCT, None, 'vector3f'), ('rotation', STRUCT, None),
                ('offset', STRUCT, None, 'vector3f')]),
    ('position', xyz(0.0, 10.0, 10.0)),
    ('camera.rotation', xyz(0.0, 0.0, 0.0)),
    ('offset', xyz(0.0, 0.0, 0.0)),
    ('box', [('center', STRUCT, None, 'vector3f'), ('extent', STRUCT, None, 'vector3f'), ('rotation', STRUCT, None)]),
    ('center', xyz(0.0, 0.0, 0.0)),
    ('extent', xyz(10.0, 10.0, 10.0)),
    ('box.rotation', xyz(0.0, 0.0, 0.0)),
    ('blend_by_distance', [('enabled', BOOL, False), ('major_axis', ENUM, 'X'), ('interpolation', ENUM, 'Bicubic'),
                           ('max_distance', FLOAT, 50.0), ('min_distance', FLOAT, 5.0)]),
    ('vehicle', [('distance', FLOAT, 5.0), ('height', FLOAT, 2.5), ('lookahead_distance', FLOAT, 10.0),
                 ('lookahead_height', FLOAT, 0.0), ('fullslerp_time', FLOAT, 500.0),
                 ('lock_orientation_horizontal', BOOL, False)]),
]


def defaults_text():
    lines = []
    for table, members in SCHEMA:
        for m in members:
            key, kind, default = m[0], m[1], m[2]
            semantics = m[3] if len(m) > 3 else ''
            comment = m[4] if len(m) > 4 else ''
            if kind == FLOAT:
                d = number(default)
            elif kind == BOOL:
                d = '1' if default else '0'
            elif kind == STRING:
                d = '"%s"' % default
            elif kind == ENUM:
                d = default
            else:
                d = '-'
            lines.append('|'.join([table, key, str(kind), d, semantics, comment]))
    return '\n'.join(lines) + '\n'


# The three areas of three.tc; the test sets the same values.
AREAS = [
    dict(name='north gate', target_distance=12.5, translation_interpolation='Linear', rotation_interpolation='Square',
         time=0.75, position=(-3.25, 8, 14.5), camera_rotation=(-30, 45.5, 0), offset=(0, 1.5, -2),
         center=(10, 0, -20), extent=(4.5, 3, 6.25), box_rotation=(0, 90, 0),
         enabled=True, major_axis='Y', interpolation='Linear', max_distance=40.5, min_distance=2.25),
    dict(name='bridge', target_distance=7, translation_interpolation='Bicubic', rotation_interpolation='Linear',
         time=2, position=(1, 2, 3), camera_rotation=(10, -20, 30), offset=(-0.5, 0, 0.5),
         center=(-100, 5, 0.125), extent=(1, 1, 1), box_rotation=(0, 0, -45),
         enabled=False, major_axis='Z', interpolation='Square', max_distance=60, min_distance=10),
    dict(name='cave end 3', target_distance=0.5, translation_interpolation='Square', rotation_interpolation='Bicubic',
         time=0.1, position=(0, 10, 10), camera_rotation=(0, 0, 0), offset=(0, 0, 0),
         center=(0, 0, 0), extent=(10, 10, 10), box_rotation=(5, 0, 0),
         enabled=True, major_axis='none', interpolation='Bicubic', max_distance=50, min_distance=5),
]
LIMITS = [('player_radius', 1.0), ('lin_proportion_k', 1.0), ('max_lin_speed', 200.0),
          ('max_lin_acceleration', 0.1), ('full_slerp_time', 0.2), ('max_ang_speed', 180.0)]


class Text:
    """The text configuration form."""

    def __init__(self):
        self.out = []

    def begin(self, level, name):
        ind = ' ' * (4 * level)
        self.out.append('%s%s\n%s{\n' % (ind, name, ind))

    def end(self, level):
        self.out.append('%s}\n' % (' ' * (4 * level)))

    def number(self, level, key, v):
        self.out.append('%s    %s:n = %s\n' % (' ' * (4 * level), key, number(v)))

    def boolean(self, level, key, v):
        self.out.append('%s    %s:b = %s\n' % (' ' * (4 * level), key, 'true' if v else 'false'))

    def string(self, level, key, v):
        self.out.append('%s    %s:s = "%s"\n' % (' ' * (4 * level), key, v))

    def item(self, level, key, v):
        self.out.append('%s    %s:s = %s\n' % (' ' * (4 * level), key, v))

    def nested(self, level, name, body):
        self.out.append('\n')
        self.begin(level + 1, name)
        body(level + 1)
        self.end(level + 1)

    def text(self):
        return ''.join(self.out)


def write_xyz(t, level, v):
    for key, c in zip('xyz', v):
        t.number(level, key, c)


def write_area(t, level, a):
    t.string(level, 'name', a['name'])
    t.number(level, 'target_distance', a['target_distance'])
    t.item(level, 'translation_interpolation', a['translation_interpolation'])
    t.item(level, 'rotation_interpolation', a['rotation_interpolation'])
    t.nested(level, 'blend', lambda l: t.number(l, 'time', a['time']))

    def camera(l):
        t.nested(l, 'position', lambda m: write_xyz(t, m, a['position']))
        t.nested(l, 'rotation', lambda m: write_xyz(t, m, a['camera_rotation']))
        t.nested(l, 'offset', lambda m: write_xyz(t, m, a['offset']))
    t.nested(level, 'camera', camera)

    def box(l):
        t.nested(l, 'center', lambda m: write_xyz(t, m, a['center']))
        t.nested(l, 'extent', lambda m: write_xyz(t, m, a['extent']))
        t.nested(l, 'rotation', lambda m: write_xyz(t, m, a['box_rotation']))
    t.nested(level, 'box', box)

    def bbd(l):
        t.boolean(l, 'enabled', a['enabled'])
        t.item(l, 'major_axis', a['major_axis'])
        t.item(l, 'interpolation', a['interpolation'])
        t.number(l, 'max_distance', a['max_distance'])
        t.number(l, 'min_distance', a['min_distance'])
    t.nested(level, 'blend_by_distance', bbd)


def config_text(areas):
    t = Text()
    t.begin(0, 'Config')
    for key, v in LIMITS:
        t.number(0, key, v)
    t.out.append('\n')
    for a in areas:
        t.begin(1, 'area')
        write_area(t, 1, a)
        t.end(1)
    t.end(0)
    return t.text()


def print_text(areas):
    out = []

    def put(level, text):
        out.append(' ' * (2 * level) + text + '\n')

    def num(level, key, v):
        put(level, '%s = %f' % (key, f32(v)))

    def item(level, key, name, values):
        put(level, '%s = %s (%u, %08X)' % (key, name, values[name], values[name]))

    def vec(level, name, v):
        put(level, '%s :' % name)
        for key, c in zip('xyz', v):
            num(level + 1, key, c)

    for key, v in LIMITS:
        num(0, key, v)
    put(0, 'area (%u) :' % len(areas))
    for i, a in enumerate(areas):
        put(1, 'area[%u] :' % i)
        put(2, 'name = "%s"' % a['name'])
        num(2, 'target_distance', a['target_distance'])
        item(2, 'translation_interpolation', a['translation_interpolation'], INTERPOLATION)
        item(2, 'rotation_interpolation', a['rotation_interpolation'], INTERPOLATION)
        put(2, 'blend :')
        num(3, 'time', a['time'])
        put(2, 'camera :')
        vec(3, 'position', a['position'])
        vec(3, 'rotation', a['camera_rotation'])
        vec(3, 'offset', a['offset'])
        put(2, 'box :')
        vec(3, 'center', a['center'])
        vec(3, 'extent', a['extent'])
        vec(3, 'rotation', a['box_rotation'])
        put(2, 'blend_by_distance :')
        put(3, 'enabled = %s' % ('true' if a['enabled'] else 'false'))
        item(3, 'major_axis', a['major_axis'], AXIS)
        item(3, 'interpolation', a['interpolation'], INTERPOLATION)
        num(3, 'max_distance', a['max_distance'])
        num(3, 'min_distance', a['min_distance'])
    return ''.join(out)


LONG_NAME = ''.join(chr(ord('a') + i % 26) for i in range(80))


def inputs():
    files = {}
    many = ['Config\n{\n']
    for i in range(70):
        many.append('    area\n    {\n        name:s = "area %d"\n        target_distance:n = %d\n    }\n' % (i, i))
    many.append('}\n')
    files['many.tc'] = ''.join(many)
    files['sparse.tc'] = (
        'Config\n{\n    max_ang_speed:n = 90\n    player_radius:n = 2.5\n'
        '    area\n    {\n        name:s = "lonely"\n    }\n'
        '    area\n    {\n        name:s = "%s"\n        blend_by_distance\n        {\n'
        '            major_axis:s = none\n        }\n    }\n'
        '    area\n    {\n        translation_interpolation:s = Quintic\n        rotation_interpolation:s = Linear\n'
        '    }\n'
        '    area\n    {\n        box\n        {\n            center\n            {\n                x:n = 7\n'
        '            }\n        }\n    }\n'
        '}\n' % LONG_NAME)
    files['reload.tc'] = 'Config\n{\n    player_radius:n = 3\n    area\n    {\n        name:s = "only"\n    }\n}\n'
    files['other.tc'] = 'Other\n{\n    player_radius:n = 3\n}\n'
    files['vehicle_height.tc'] = 'Config\n{\n    height:n = 4\n}\n'
    files['vehicle_nodistance.tc'] = 'Config\n{\n    lookahead_height:n = 1.5\n    lock_orientation_horizontal:b = true\n}\n'
    files['camera_norot.tc'] = ('camera\n{\n    position\n    {\n        x:n = 1\n        y:n = 2\n        z:n = 3\n    }\n'
                                '    offset\n    {\n        z:n = -4\n    }\n}\n')
    files['camera_other.tc'] = 'box\n{\n}\n'
    return files


def write(folder):
    def put(name, text):
        with open(os.path.join(folder, name), 'w', newline='') as f:
            f.write(text)
    put('defaults.txt', defaults_text())
    put('empty.tc', config_text([]))
    put('three.tc', config_text(AREAS))
    put('three.print', print_text(AREAS))
    for name, text in inputs().items():
        put(name, text)


if __name__ == '__main__':
    write_folder(sys.argv[1], os.path.abspath(__file__), write)
