-- The wizard's behaviour "Wizard'Duel" (the default behaviour of config/actor/wizard.tc). The wizard keeps its place
-- in the lair. While a hero that can still be fought stands within Sight units (Hunt.quarry of
-- config/scripts/hunt.lua), it turns to face it and goes round its spells, Rest seconds after each:
--   "push"       wizard_push: "WizardPush" throws back whoever stands close before it;
--   "summon"     wizard_summon: "WizardSummon" raises its "SummonCount" enemies from the lair's spawn points;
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
local Spells = {"push", "summon", "hurl", "shockwave", "drop"}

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
    },
})
