-- The wizard's behaviour "Wizard'Duel" (the default behaviour of config/actor/wizard.tc). The wizard holds his place
-- in the lair: his body is kinematic, so that whoever presses into him or strikes him moves round him. While a hero
-- that can still be fought stands within Sight units (Hunt.quarry of config/scripts/hunt.lua), he turns to face it
-- and goes round his spells, Rest seconds after each:
--   "push"       wizard_push: "WizardPush" throws back whoever stands close before him;
--   "summon"     wizard_summon: "WizardSummon" raises his "SummonCount" enemies from the lair's spawn points behind
--                him, only while fewer than MaxSummoned of his summons (the enemies tagged "Gang2") still fight; else
--                the round goes on to the next spell;
--   "hurl"       wizard_hurl: "WizardHurl" throws the homing missile "Fireball-Evil" from his right palm;
--   "drop"       a cannon ball, the missile "CannonBall", let fall from DropHeight units above the hero and Behind
--                units beyond him as seen from the wizard, so that its blast, the mission's "CannonBallExplosion",
--                throws him back towards the wizard whom his push and his shock wave threw off;
--   "shockwave"  wizard_shockwave: "OmniShockWave" sends the area "ShockWaveOmni" out from before him.
-- His ward: he is invincible ("is_invincible") but from the end of each shock wave, which leaves him spent, to the
-- next one; the first blow that takes his health raises it again (his behaviour's second task, the watch, looks every
-- Poll seconds). While it is down his health bar shows (the tag "ShowHealth"). So each round of his spells lets the
-- hero take one hit off his health and no more. Each spell as it begins is noted under the channel "Wizard" (casts
-- "<spell>"), and so is his ward as it falls and rises, with his health. Without such a hero he stands idle and looks
-- again every Look seconds. On "die" he stops.

local Sight = 25.0
local Rest = 1.0
local Look = 0.5
local DropHeight = 6.0
local Behind = 1.0
local Poll = 0.05
local MaxSummoned = 2
local Spells = {"push", "summon", "hurl", "drop", "shockwave"}

-- His health as his ward fell, by uid, while it is down.
local downs = {}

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

local function ward(uid, up)
    if Actor.BooleanVar(uid, "is_invincible") ~= up then
        Note("Wizard", "ward %s, %i hit points\n", up and "up" or "down", Actor.NumberVar(uid, "cur_hp"))
    end
    Actor.SetBooleanVar(uid, "is_invincible", up)
    if up then
        downs[uid] = nil
        Actor.ClearTag(uid, "ShowHealth")
    else
        downs[uid] = Actor.NumberVar(uid, "cur_hp")
        Actor.SetTag(uid, "ShowHealth")
    end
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
            Actor.SetBodyKinematicType(uid)
            ward(uid, true)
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
                    Note("Wizard", "casts \"%s\"\n", spell)
                    if spell == "shockwave" then
                        ward(uid, true)
                    end
                    if spell == "drop" then
                        local at, me = Actor.Position(hero), Actor.Position(uid)
                        local dx, dz = at.x - me.x, at.z - me.z
                        local n = math.sqrt(dx * dx + dz * dz)
                        if n > 0.001 then
                            dx, dz = dx / n, dz / n
                        end
                        Actor.SpawnAtPos("Missile", "CannonBall",
                                         {x = at.x + Behind * dx, y = at.y + DropHeight, z = at.z + Behind * dz})
                    else
                        Hunt.attack(task, uid, spell)
                    end
                    if spell == "shockwave" then
                        ward(uid, false)
                    end
                    Hunt.stand(uid)
                    task:wait_for(Rest)
                end
            end
        end,
        -- The first blow that takes his health while his ward is down raises it.
        watch = function(task)
            local uid = task.actor_uid
            while true do
                task:wait_for(Poll)
                local hp = downs[uid]
                if hp ~= nil and Actor.NumberVar(uid, "cur_hp") < hp then
                    ward(uid, true)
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
