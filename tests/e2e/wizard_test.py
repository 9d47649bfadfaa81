#!/usr/bin/python3
"""The wizard's lair end to end: the program runs headless (SDL's offscreen driver, Mesa's llvmpipe, OpenAL's null
driver) in a fresh copy of the data folder with the settings' bypass_menu on and the lair in the place of the level a
bypassed menu starts, at a fixed step of 20 ms a frame. A mission script of the run's own stands in for the lair's:
it makes the level the boss level as the lair's does, prints the hero's health whenever it changes, every enemy
tagged "Gang2" (a summoned one) when it first appears, the camera's position every frame and the frame each cannon
ball the wizard drops ends in, lowers the wizard's ward and strikes him down after ten seconds of play and, once the wizard's death has set
"FinalBossDefeated", completes the mission.

The expectations come from the level's sources and the rules, computed here:
- the evil missile's hit takes exactly the missile's "damage" (config/actor/fireball-evil.tc);
- an area damage step takes damage x (0.1 + 0.9 e^2 (3 - 2 e)) with the energy e = falloff x (h / duration) x
  (1 - t) of a step of h = 1/15 s, so each of the push's, the shock wave's and the cannon ball's blast's steps lies
  in [0.1 d, (0.1 + 0.9 s^2 (3 - 2 s)) d], s = h / duration, from their own sources (config/actor/wizard-push.tc,
  shockwave-omni.tc, cannonball-explosion.tc), ranges that do not overlap;
- a summons raises the wizard's "SummonCount" (config/actor/wizard.tc) enemies of the kinds "Skeleton",
  "SmallRabbit", "SmallRat", each with 20 hit points, each at a different enemy spawn marker of
  forest/markers-04.tc;
- a cannon ball's hit shakes the camera by its three "cam_shake_" numbers (config/actor/cannonball.tc): along
  (0, offset, 0) by sin(2 pi e / period) x 2 exp(-2e e / duration) x |offset| for its elapsed time e, from the frame
  its ball ends, for its duration; the push, the hurl's missile and its hit and the shock wave shake nothing. Outside
  those shakes the camera follows the hero smoothly (its proportional follow moves it by at most a few millimetres
  a frame more than the frame before), so what is left once the balls' shakes are taken away is as smooth;
- the wizard's death unlocks "TROPHY__LANTERNS_BURN_LOW" (in the log and the store stand-in's achievements file),
  and the boss level's end is finished as every level's (the mission-finished stage with its results).
The hero's health regenerates between hits; a frame's change is the damage less at most one regeneration step.

Usage: wizard_test.py PROGRAM DATA-DIR [WORK-DIR]
"""
import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Game", "App"))
import savedata_ref  # noqa: E402
from e2e_support import STEP_MS, bypassed_copy, check, check_exit, check_small_window, finish, run_program, \
    small_window_settings, work_folder  # noqa: E402

RUN_TIMEOUT = 240
AREA_STEP = 1.0 / 15.0
SUMMONED_HP = 20.0
KINDS = ("Skeleton", "SmallRabbit", "SmallRat")
SCRIPT = """# The lair from the start; the wizard falls at ten seconds of play, the game ends into the credits.
910 quit
"""
PROBE = """-- The run's mission script in the place of the lair's.
-- The cannon balls the wizard drops, followed from their spawn to their end.
local balls = {}
local spawn_at_pos = Actor.SpawnAtPos
Actor.SpawnAtPos = function(class, subclass, at)
    local uid = spawn_at_pos(class, subclass, at)
    if subclass == "CannonBall" and uid ~= 0 then
        balls[uid] = true
    end
    return uid
end

function WizardLair_Mission(thread_id)
    local thread = Script(thread_id)
    World.SetBooleanVar("BossLevel", true)
    Timer.Resume(1)
    local t = 0
    local last = nil
    local seen = {}
    local struck = false
    local ending = nil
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
        local eye = KTW1.CameraPosition()
        print(string.format("probe camera %.3f %.5f %.5f %.5f", t, eye.x, eye.y, eye.z))
        for uid, flying in pairs(balls) do
            if flying and not Actor.IsAlive(uid) then
                balls[uid] = false
                print(string.format("probe ball %.3f %d", t, uid))
            end
        end
        if t >= 10 and not struck then
            struck = true
            local enemies = Actor.AliveTagged("Enemy")
            for i = 0, enemies.count - 1 do
                if Actor.SubClass(enemies[i]) == "Wizard" then
                    print(string.format("probe strike %.3f", t))
                    Actor.SetBooleanVar(enemies[i], "is_invincible", false)
                    KTW1.InflictDamage(enemies[i], 1000)
                end
            end
        end
        -- After the wizard's death the level ends 1.5 s later; the hero's health is sampled on through the end's
        -- fade, where a summoned enemy may still reach him, until the level goes.
        if World.BooleanVar("FinalBossDefeated") and ending == nil then
            print(string.format("probe defeated %.3f", t))
            ending = t + 1.5
        end
        if ending ~= nil and t >= ending and not World.BooleanVar("MissionComplete") then
            World.SetBooleanVar("MissionComplete", true)
        end
        thread:wait()
        t = t + 0.02
    end
end
"""


def slash_action(path):
    """The action an actor description's "slash" alias names."""
    with open(path, encoding="utf-8") as f:
        return re.search(r'alias = "slash"\s+name = "([^"]+)"', f.read()).group(1)


def melee_damage(data, action):
    """The hit points the rules' melee table (scripts/ktw1-rules.lua) gives an action."""
    with open(os.path.join(data, "scripts", "ktw1-rules.lua"), encoding="utf-8") as f:
        table = re.search(r"KTW1_MeleeDamage = \{(.*?)\}", f.read(), re.S).group(1)
    return float(re.search(r"\b%s = (\d+)" % action, table).group(1))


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


def shake(vector, duration, period, elapsed):
    """A shake's offset along its vector at its elapsed time: the camera's oscillator."""
    if elapsed <= 0.0 or elapsed > duration:
        return 0.0
    return math.sin(6.283184 * elapsed / period) * 2.0 * math.exp(1.0 - 5.436562 * elapsed / duration) / 2.718281 \
        * vector


def roughness(values):
    """The second differences of a frame series."""
    return [values[i + 1] - 2.0 * values[i] + values[i - 1] for i in range(1, len(values) - 1)]


def check_shakes(probe, actors, events):
    """The camera's motion frame by frame against the cannon balls' shakes (see the module's note). events: (time,
    source) of the hero's hits, for the messages."""
    frames = [p for p in probe if p[1] == "camera"]
    t = [float(p[2]) for p in frames]
    eye = [[float(v) for v in p[3:6]] for p in frames]
    steady = all(abs(b - a - STEP_MS * 0.001) < 1e-3 for a, b in zip(t, t[1:]))
    check(len(frames) > 100 and steady, "the camera is sampled every frame (%d frames)" % len(frames))
    ball = os.path.join(actors, "cannonball.tc")
    offset, duration, period = (number_var(ball, "cam_shake_" + n) for n in ("offset", "duration", "period"))
    ends = [float(p[2]) for p in probe if p[1] == "ball"]
    check(bool(ends), "the wizard drops a cannon ball that ends (%s)" % ends)
    if not frames or not steady:
        return
    h = STEP_MS * 0.001
    y = [e[1] for e in eye]
    # Each ball's shake: its start found within two frames of the ball's end, where it leaves the smoothest rest.
    starts = []
    for end in ends:
        k = min(range(len(t)), key=lambda i: abs(t[i] - end))
        best = None
        for k0 in range(k - 2, k + 3):
            rest = [y[i] - shake(offset, duration, period, (i - k0) * h) for i in range(len(y))]
            worst = max(abs(v) for v in roughness(rest[max(0, k0 - 3):k0 + int(duration / h) + 3]))
            if best is None or worst < best[0]:
                best = (worst, k0)
        starts.append(best[1])
    rest = [y[i] - sum(shake(offset, duration, period, (i - k0) * h) for k0 in starts) for i in range(len(y))]
    raw = max(abs(v) for v in roughness(y))
    check(raw > 0.1, "the cannon ball's hit moves the camera by %.3f in a frame more than the frame before" % raw)
    smooth = 0.01
    for axis, values in (("x", [e[0] for e in eye]), ("y less the balls' shakes", rest), ("z", [e[2] for e in eye])):
        r = roughness(values)
        i = max(range(len(r)), key=lambda j: abs(r[j]))
        near = sorted(set(n for at, n in events if abs(at - t[i + 1]) < 1.0))
        check(abs(r[i]) < smooth, "the camera's %s moves smoothly but for the balls' shakes of (0, %.2f, 0) for %.2f s "
              "by %.2f s from their ends at %s (at most %.4f, at %.2f s%s)"
              % (axis, offset, duration, period, ["%.2f" % t[k0] for k0 in starts], abs(r[i]), t[i + 1],
                 ", near the hits of " + ", ".join(near) if near else ""))
    # Within the shakes what is left is the follow of a hero the blast barely moves: a shake of another size,
    # length or period than the ball's numbers leaves more.
    inside = [i for i in range(1, len(rest) - 1) if any(0 <= i - k0 <= duration / h + 1 for k0 in starts)]
    left = max(abs(rest[i + 1] - 2.0 * rest[i] + rest[i - 1]) for i in inside) if inside else 0.0
    check(bool(inside) and left < 0.003, "the balls' shakes are the camera's vertical motion while they last "
          "(%.4f left)" % left)
    # The hits of the push, the missile and the shock wave fall in that smooth motion.
    hit = sorted(set(n for _, n in events if n != "CannonBallExplosion"))
    check(all(n in hit for n in ("WizardPush", "Fireball-Evil", "ShockWaveOmni")),
          "the push, the missile and the shock wave hit the hero in the shakes' run (%s)" % hit)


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
    # No check reads what the run draws: the save a first start writes (savedata_ref.py's), its player's window
    # the small one (mode 1, a window of that size).
    profile = savedata_ref.program_first_profile()
    small_window_settings(profile)
    store = os.path.join(work, "xdg", "Brightfold", "KTW1R-steam")
    os.makedirs(store)
    with open(os.path.join(store, "savedata.bin"), "wb") as f:
        f.write(savedata_ref.save_text(0, [profile]))

    out_path = os.path.join(work, "run.out")
    rc, text = run_program(program, work, script, frames, out_path, RUN_TIMEOUT)
    check_exit(rc)
    check_small_window(text)
    with open(out_path, encoding="utf-8", errors="replace") as f:
        probe = [line.split() for line in f if line.startswith("probe ")]
    check("does not parse" not in text, "every line of the input script parses")
    check("Assert failure" not in text, "no assertion fails")
    check("not created" not in text and "unknown sub-class" not in text, "every actor the lair makes is created")

    actors = os.path.join(data, "config", "actor")
    missile = number_var(os.path.join(actors, "fireball-evil.tc"), "damage")
    areas = {name: step_range(*area(os.path.join(actors, name + ".tc")))
             for name in ("wizard-push", "shockwave-omni", "cannonball-explosion")}
    # The hero's health frame by frame, and the rules' record of each hit in order ("player hit by" its attacker:
    # the missile's damage is inflicted on its behalf, so it reads "Fireball-Evil"). Each area step and each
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
    # The summons' slashes: the damage the rules' melee table gives the action each one's "slash" maps to.
    for name, subclass in (("skeleton", "Skeleton"), ("small-rat", "SmallRat"), ("small-rabbit", "SmallRabbit")):
        if subclass in hits:
            damage = melee_damage(data, slash_action(os.path.join(actors, name + ".tc")))
            ranges[subclass] = (damage, damage)
    check(len(hits) == len(falls), "one fall of the hero's health for each hit (%d hits: %s; falls %s)"
          % (len(hits), hits, ["%.4f" % f for f in falls]))
    for name, (lo, hi) in sorted(ranges.items()):
        taken = [f for h, f in zip(hits, falls) if h == name]
        what = ("the evil missile's hit" if name == "Fireball-Evil" else "a step of " + name if name in names.values()
                else "a slash of " + name)
        check(bool(taken) and all(any(lo - 1e-3 <= f + r <= hi + 1e-3 for r in (0.0, regen)) for f in taken),
              "%s takes between %.3f and %.3f (%s)" % (what, lo, hi, ["%.4f" % f for f in taken]))

    hp_rows = [p for p in probe if p[1] == "hp"]
    fall_times = [float(b[2]) for a, b in zip(hp_rows, hp_rows[1:]) if float(b[3]) < float(a[3])]
    check_shakes(probe, actors, list(zip(fall_times, hits)))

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
    check('start segment "mission-finished"' in after and "level complete\n" in after,
          "the boss level's end is finished as a level's, with its results")
    return finish("wizard", work, kept)


if __name__ == "__main__":
    sys.exit(main())
