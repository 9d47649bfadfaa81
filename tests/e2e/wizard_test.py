#!/usr/bin/python3
"""The wizard's lair end to end: the program runs headless (SDL's offscreen driver, Mesa's llvmpipe, OpenAL's null
driver) in a fresh copy of the data folder with the settings' bypass_menu on and the lair in the place of the level a
bypassed menu starts, at a fixed step of 20 ms a frame. A mission script of the run's own stands in for the lair's:
it makes the level the boss level as the lair's does, prints the hero's health whenever it changes and every enemy
tagged "Gang2" (a summoned one) when it first appears, strikes the wizard down after ten seconds of play and, once
the wizard's death has set "FinalBossDefeated", completes the mission.

The expectations come from the level's sources and the rules, computed here:
- the evil missile's hit takes exactly the missile's "damage" (config/actor/fireball-evil.tc);
- an area damage step takes damage x (0.1 + 0.9 e^2 (3 - 2 e)) with the energy e = falloff x (h / duration) x
  (1 - t) of a step of h = 1/15 s, so each of the push's, the shock wave's and the cannon ball's blast's steps lies
  in [0.1 d, (0.1 + 0.9 s^2 (3 - 2 s)) d], s = h / duration, from their own sources (config/actor/wizard-push.tc,
  shockwave-omni.tc, cannonball-explosion.tc), ranges that do not overlap;
- a summons raises the wizard's "SummonCount" (config/actor/wizard.tc) enemies of the kinds "Skeleton",
  "SmallRabbit", "SmallRat", each with 20 hit points, each at a different enemy spawn marker of
  forest/markers-04.tc;
- the wizard's death unlocks "TROPHY__LANTERNS_BURN_LOW" (in the log and the store stand-in's achievements file),
  and the boss level's end goes to the main menu (its credits), not to the mission-finished stage.
The hero's health regenerates between hits; a frame's change is the damage less at most one regeneration step.

Usage: wizard_test.py PROGRAM DATA-DIR [WORK-DIR]
"""
import os
import re
import shutil
import sys

from e2e_support import bypassed_copy, check, check_exit, finish, run_program, work_folder

RUN_TIMEOUT = 240
AREA_STEP = 1.0 / 15.0
SUMMONED_HP = 20.0
KINDS = ("Skeleton", "SmallRabbit", "SmallRat")
SCRIPT = """# The lair from the start; the wizard falls at ten seconds of play, the game ends into the credits.
910 quit
"""
PROBE = """-- The run's mission script in the place of the lair's.
function WizardLair_Mission(thread_id)
    local thread = Script(thread_id)
    World.SetBooleanVar("BossLevel", true)
    Timer.Resume(1)
    local t = 0
    local last = nil
    local seen = {}
    local struck = false
    while true do
        local heroes = Actor.AliveTagged("HumanControlled")
        if heroes.count > 0 then
            local hp = Actor.NumberVar(heroes[0], "cur_hp")
            if hp ~= last then
                local at = Actor.Position(heroes[0])
                print(string.format("probe hp %.3f %.5f %.2f %.2f", t, hp, at.x, at.z))
                last = hp
            end
        end
        local gang = Actor.AliveTagged("Gang2")
        for i = 0, gang.count - 1 do
            local uid = gang[i]
            if not seen[uid] then
                seen[uid] = true
                local p = Actor.Position(uid)
                print(string.format("probe summoned %.3f %s %.3f %.3f %.3f", t, Actor.SubClass(uid),
                                    Actor.NumberVar(uid, "max_hp"), p.x, p.z))
            end
        end
        if t >= 10 and not struck then
            struck = true
            local enemies = Actor.AliveTagged("Enemy")
            for i = 0, enemies.count - 1 do
                if Actor.SubClass(enemies[i]) == "Wizard" then
                    print(string.format("probe strike %.3f", t))
                    KTW1.InflictDamage(enemies[i], 1000)
                end
            end
        end
        if World.BooleanVar("FinalBossDefeated") then
            print(string.format("probe defeated %.3f", t))
            thread:wait_for(1.5)
            World.SetBooleanVar("MissionComplete", true)
            return
        end
        thread:wait()
        t = t + 0.02
    end
end
"""


def number_var(path, name):
    """The number variable `name` of an actor description."""
    with open(path) as f:
        text = f.read()
    m = re.search(r'name = "%s"\s+value = ([-0-9.]+)' % re.escape(name), text)
    return float(m.group(1))


def area(path):
    """(damage, duration) of an area description."""
    with open(path) as f:
        text = f.read()
    return number_var(path, "damage"), float(re.search(r"duration = ([0-9.]+)", text).group(1))


def step_range(damage, duration):
    s = AREA_STEP / duration
    return 0.1 * damage, (0.1 + 0.9 * s * s * (3 - 2 * s)) * damage


def enemy_markers(path):
    with open(path) as f:
        return [tuple(float(v) for v in m.group(1).split()) for m in
                re.finditer(r'name = "enemy"\s+id = \d+\s+position = "([^"]+)"', f.read())]


def main():
    program, data = (os.path.abspath(a) for a in sys.argv[1:3])
    kept = sys.argv[3] if len(sys.argv) > 3 else None
    work = work_folder(kept, "kt-wizard-")
    frames, script = bypassed_copy(data, work, "zz-wizard-probe.lua", PROBE, "wizard.script", SCRIPT)
    shutil.copyfile(os.path.join(data, "level-Forest04.tc"), os.path.join(work, "level-Forest01.tc"))

    out_path = os.path.join(work, "run.out")
    rc, text = run_program(program, work, script, frames, out_path, RUN_TIMEOUT)
    check_exit(rc)
    with open(out_path, encoding="utf-8", errors="replace") as f:
        probe = [line.split() for line in f if line.startswith("probe ")]
    check("does not parse" not in text, "every line of the input script parses")
    check("Assert failure" not in text, "no assertion fails")
    check("not created" not in text and "unknown sub-class" not in text, "every actor the lair makes is created")

    actors = os.path.join(data, "config", "actor")
    missile = number_var(os.path.join(actors, "fireball-evil.tc"), "damage")
    areas = {name: step_range(*area(os.path.join(actors, name + ".tc")))
             for name in ("wizard-push", "shockwave-omni", "cannonball-explosion")}
    # The hero's health frame by frame, and the rules' record of each hit in order ("player hit by" its attacker,
    # the missile "Fireball-Evil" or the area that struck). Each area step and each
    # hit falls in a frame of its own; a frame's fall is the damage less at most one regeneration step.
    hp = [float(p[3]) for p in probe if p[1] == "hp"]
    rises = [b - a for a, b in zip(hp, hp[1:]) if b > a]
    regen = max(rises) if rises else 0.0
    falls = [a - b for a, b in zip(hp, hp[1:]) if b < a]
    hits = re.findall(r'player hit by "([^"]+)"', text)
    ranges = {"Fireball-Evil": (missile, missile)}
    names = {"wizard-push": "WizardPush", "shockwave-omni": "ShockWaveOmni",
             "cannonball-explosion": "CannonBallExplosion"}
    for source, (lo, hi) in areas.items():
        ranges[names[source]] = (lo, hi)
    check(len(hits) == len(falls), "one fall of the hero's health for each hit (%d hits: %s; falls %s)"
          % (len(hits), hits, ["%.4f" % f for f in falls]))
    for name, (lo, hi) in sorted(ranges.items()):
        taken = [f for h, f in zip(hits, falls) if h == name]
        what = "the evil missile's hit" if name == "Fireball-Evil" else "a step of " + name
        check(bool(taken) and all(any(lo - 1e-3 <= f + r <= hi + 1e-3 for r in (0.0, regen)) for f in taken),
              "%s takes between %.3f and %.3f (%s)" % (what, lo, hi, ["%.4f" % f for f in taken]))

    summoned = [p for p in probe if p[1] == "summoned"]
    count = int(number_var(os.path.join(actors, "wizard.tc"), "SummonCount"))
    markers = enemy_markers(os.path.join(data, "forest", "markers-04.tc"))
    check(len(summoned) >= count, "a summons raises %d enemies (%d seen)" % (count, len(summoned)))
    first = summoned[:count]
    check(all(p[3] in KINDS and abs(float(p[4]) - SUMMONED_HP) < 1e-3 for p in first),
          "the summoned are skeletons, rabbits or rats of 20 hit points: %s" % [p[3:5] for p in first])
    places = []
    for p in first:
        x, z = float(p[5]), float(p[6])
        near = [i for i, m in enumerate(markers) if abs(m[0] - x) < 1.0 and abs(m[2] - z) < 1.0]
        places += near[:1]
    check(len(places) == len(first) and len(set(places)) == len(places),
          "each rises at an enemy spawn marker of its own: %s" % places)

    check(any(p[1] == "defeated" for p in probe), "the wizard's death sets \"FinalBossDefeated\"")
    check('unlocked achievement "TROPHY__LANTERNS_BURN_LOW"' in text, "the wizard's death unlocks its achievement")
    unlocked = []
    for root, _, files in os.walk(work):
        if "achievements.txt" in files:
            with open(os.path.join(root, "achievements.txt")) as f:
                unlocked += f.read().split()
    check("TROPHY__LANTERNS_BURN_LOW" in unlocked, "the achievements file holds TROPHY__LANTERNS_BURN_LOW")
    after = text[text.find('stop segment "mission"'):] if 'stop segment "mission"' in text else ""
    check('start segment "main-menu"' in after and 'start segment "mission-finished"' not in after,
          "the boss level's end goes to the main menu")
    return finish("wizard", work, kept)


if __name__ == "__main__":
    sys.exit(main())
