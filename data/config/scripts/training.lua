-- The training behaviours that the mission's debug dashboard gives enemies (its commands "Set Passive" and
-- "Set AttackInPlace" and the test spawns' behaviour "passive"):
--   "Training'Passive"        stands idle where it is and never attacks;
--   "Training'AttackInPlace"  stays where it is, turns towards the nearest hero (tagged "HumanControlled") and
--                             repeats the attack action named by the global Training_AttackAction (the dashboard's
--                             choice "Attack Action"; "melee-attack1" until one is chosen), a second apart.

if Training_AttackAction == nil then
    Training_AttackAction = "melee-attack1"
end

local Pause = 1.0
local Idle = 0.5

local function nearest_hero(uid)
    local best, best_distance = nil, nil
    -- The list's uids sit at the keys 0 to count - 1.
    local heroes = Actor.AliveTagged("HumanControlled")
    for i = 0, heroes.count - 1 do
        local hero = heroes[i]
        local d = Actor.Distance(uid, hero)
        if best_distance == nil or d < best_distance then
            best, best_distance = hero, d
        end
    end
    return best
end

local function stand(uid)
    Actor.ClearWaypoints(uid)
    if not Character.PrimaryActionIsActive(uid, "idle") then
        Character.SetPrimaryAction(uid, "idle")
    end
end

ScriptedBehaviour.Register({
    name = "Training'Passive",
    task = {
        stand = function(task)
            stand(task.actor_uid)
            task:wait_for(Idle)
        end,
    },
})

ScriptedBehaviour.Register({
    name = "Training'AttackInPlace",
    task = {
        attack = function(task)
            local uid = task.actor_uid
            Actor.ClearWaypoints(uid)
            local hero = nearest_hero(uid)
            if hero ~= nil then
                local at, to = Actor.Position(uid), Actor.Position(hero)
                Actor.RotateToDirection(uid, {x = to.x - at.x, y = 0, z = to.z - at.z})
                if not Character.PrimaryAttackActionIsActive(uid) then
                    Character.SetPrimaryAction(uid, tostring(Training_AttackAction))
                end
            end
            task:wait_for(Pause)
        end,
    },
})
