#!/usr/bin/env python3
"""The game's particle-preset table written out from its rows: the manager's log lines of a first registration
("register"), of a second one ("again"), the pre-allocation notes ("preallocate"), or one "class variant file" row
per variant ("variants"). Hashes from the engine's name hash written from its definition."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'reference'))
from string_hash_table import lookup2  # noqa: E402

TABLE = [
    ("BreathBlow", ["default"]),
    ("CannonShotExplode", ["default"]),
    ("CannonShotHit", ["default"]),
    ("CannonShotSmoke", ["default"]),
    ("Env", ["leaves"]),
    ("Fire", ["default", "spawner"]),
    ("FireBall", ["breath", "default", "evil"]),
    ("FireballShot", ["default"]),
    ("FireBreath", ["default"]),
    ("FootStepPuff", ["dust", "forest-dark", "forest"]),
    ("HitSplash", ["default", "mid-evil", "mid"]),
    ("HoleSpawnDebris", ["default"]),
    ("HoleSpawnDust", ["default"]),
    ("HoleSpawnLight", ["default"]),
    ("LevelEnd", ["default"]),
    ("MagicMirrorDust", ["default"]),
    ("MeleeHit", ["default", "enemy-hit", "player-hit"]),
    ("PandaTrail", ["default"]),
    ("Poisoned", ["default"]),
    ("PoisonFog", ["default"]),
    ("ShockWave", ["default", "wizard"]),
    ("TreasureSparkles", ["bronze-treasure", "default", "gold-coin", "gold-treasure", "silver-coin",
                          "silver-treasure"]),
    ("TreasureUI", ["default"]),
    ("ZombifierBarrier", ["default"]),
]


def h(text):
    return lookup2(text.encode())


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "register"
    out = []
    for effect, variants in TABLE:
        name = "ktw1'" + effect
        if mode == "register":
            out.append('"%s" class registered (%08X)' % (name, h(name)))
        for v in variants:
            path = "config/particles/%s--%s.tc" % (effect, v)
            if mode == "register":
                out.append('"%s"."%s" subclass registered ([%08X] "%s")' % (name, v, h(v), path))
            elif mode == "again":
                out.append('subclass "%s" of class "%s" already registered, ignoring' % (v, name))
            elif mode == "variants":
                out.append("%s %s %s" % (name, v, path))
    if mode == "preallocate":
        out = ['5 "ktw1\'HitSplash" PS pre-allocated', '5 "ktw1\'FireBall" PS pre-allocated']
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
