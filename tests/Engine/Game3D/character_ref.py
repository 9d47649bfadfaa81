#!/usr/bin/python3
"""Expected values of the character tests: the fixed step's carry in 32-bit floats, the registered enumerations
in registration order, the world event ids (the engine's name hash laid out here) and the demo hero's bone count
from its glTF model. Prints "[section]" blocks."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'reference'))
from string_hash_table import lookup2  # noqa: E402


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def carry(frames_ms):
    step = f32(1.0 / 60.0)
    acc = f32(0.0)
    for ms in frames_ms:
        acc = f32(acc + f32(f32(0.001) * f32(ms)))
        while step < acc:
            acc = f32(acc - step)
    return acc


def main():
    out = {}
    out['carry_40'] = '%.9g' % carry([40.0])
    out['carry_10_10'] = '%.9g' % carry([10.0, 10.0])
    enums = [
        ('game3d.Character.Action.EventType',
         [(0, 'None'), (1, 'GameEvent'), (2, 'BehaviourEvent'), (3, 'SpawnEffect'), (4, 'SpawnTargetedEffect'),
          (5, 'SetTag'), (6, 'ClearTag'), (7, 'ActivateRepresentationPart'), (8, 'DeactivateRepresentationPart'),
          (10, 'DeactivateRepresentationPartDelayed'), (9, 'HideRepresentationPart')]),
        ('game3d.Character.Action.MotionType', [(0, 'None'), (1, 'Animation'), (2, 'Physics')]),
        ('game3d.Character.Action.MotionNode',
         [(1, 'Animation'), (2, 'AnimationByVelocity'), (3, 'AnimationByParam1'), (4, 'DirectionalBlendXZ'),
          (5, 'VelocityBlendXZ'), (6, 'Param1Blend'), (7, 'ParamXBlend')]),
        ('Character.CollisionPartType', [(1, 'Box'), (2, 'Sphere')]),
        ('game3d.Character.ActionType', [(1, 'Primary'), (2, 'Secondary'), (3, 'Additive')]),
    ]
    out['enums'] = '\n'.join('%s %d %s' % (t, v, n) for t, items in enums for v, n in items)
    for event in ('ActorLanded', 'CharacterHitWall', 'CharacterLanded'):
        out[event] = '%08X' % lookup2(event.encode('latin-1'))
    with open(sys.argv[1]) as f:
        model = json.load(f)
    out['hero_bones'] = str(len(model['skins'][0]['joints']))
    for key, value in out.items():
        print('@@ ' + key)
        print(value)


main()
