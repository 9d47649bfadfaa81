-- The wizard's behaviour "Wizard'Duel" (the default behaviour of config/actor/wizard.tc). The wizard keeps its place
-- in the lair. While a hero that can still be fought stands within Sight units (Hunt.quarry of
-- config/scripts/hunt.lua), it turns to face it and goes round its spells, Rest seconds after each:
--   "push"       wizard_push: "WizardPush" throws back whoever stands close before it;
--   "summon"     wizard_summon: "WizardSummon" raises its "SummonCount" enemies from the lair's spawn points,
--                only while fewer than MaxSummoned of its summons (the enemies tagged "Gang2") still fight; else the
--                round goes on to the next spell;
--   "hurl"       wizard_hurl: "WizardHurl" throws the homing missile "Fireball-Evil" from its right palm;
--   "shockwave"  wizard_shockwave: "OmniShockWave" sends the area "ShockWaveOmni" out from before it;
--   a cannon ball, the missile "CannonBall", let fall from DropHeight units above the hero and Aside to its
--   side; its blast is the mission's "CannonBallExplosion".
-- Without such a hero it stands idle and looks again every Look seconds. On "die" it stops.

local Sight = 25.0
local Rest = 0.6
local Look = 0.5
local DropHeight = 6.0
local Aside = 0.5
local MaxSummoned = 3
local Spells = {"push", "summon", "hurl", "shockwave", "drop"}

-- The wizard's summons that still fight: alive, tagged "Gang2", neither dying nor dead.
local function summoned_fighting()
    local n = 0
    local gang = Actor.AliveTagged("Gang2")
    for i = 0, gang.count - 1 do
        local uid = gang[i]
        if not (Actor.HasBooleanVar(uid, "is_dying") and Actor.BooleanVar(uid, "is_dying")) and
            not (Actor.HasBooleanVar(uid, "is_dead") and Actor.BooleanVar(uid, "is_dead")) then
            n = n + 1
        end
    end
    return n
end

local function face(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    Actor.RotateToDirection(uid, {x = to.x - at.x, y = 0, z = to.z - at.z})
end

ScriptedBehaviour.Register({
    name = "Wizard'Duel",
    task = {
        duel = function(task)
            local uid = task.actor_uid
            local next_spell = 1
            while true do
                local hero = Hunt.quarry(uid, Sight)
                if hero == nil then
                    Hunt.stand(uid)
                    task:wait_for(Look)
                else
                    face(uid, hero)
                    local spell = Spells[next_spell]
                    next_spell = next_spell % #Spells + 1
                    if spell == "summon" and summoned_fighting() >= MaxSummoned then
                        spell = Spells[next_spell]
                        next_spell = next_spell % #Spells + 1
                    end
                    if spell == "drop" then
                        local at = Actor.Position(hero)
                        Actor.SpawnAtPos("Missile", "CannonBall", {x = at.x + Aside, y = at.y + DropHeight, z = at.z})
                    else
                        Hunt.attack(task, uid, spell)
                    end
                    Hunt.stand(uid)
                    task:wait_for(Rest)
                end
            end
        end,
    },
    event = {
        hit = function(event)
        end,
        die = function(event)
            Actor.ClearWaypoints(event.actor_uid)
        end,
        -- The hero's swing tells the behaviour it landed; the damage is the rules'.
        HeroHit = function(event)
        end,
    },
})
