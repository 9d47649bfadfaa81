-- The skeleton's behaviour "Skeleton'Hunt" (the default behaviour of config/actor/skeleton.tc). Its one task hunts
-- the nearest hero within Sight units that can still be fought (Hunt.quarry of config/scripts/hunt.lua).
--   Out of Reach it walks ("walk", the body turned each frame towards its step) to the next step along the level's
--   enemy path that KTW1.NearestWaypointToMoveToTarget gives (the hero itself where the path has no better step;
--   nodes within Arrive units are passed over).
--   Within CloseIn units it takes no part in the characters' anti-collision (which would hold it off beyond a
--   swing's reach), and takes part again farther away.
--   In Reach it stops, turns to the hero and, after WindUp seconds with the hero still in reach, slashes ("slash")
--   once; Pause seconds after the slash it looks again.
--   Without such a hero it stands idle and looks again every Look seconds.
-- While it hunts a hero it carries the tag "Hostile" beside its "Enemy", which the game's music reads as a fight;
-- it drops the tag when it has nobody to hunt and when it dies.
-- Its damage is the game's rules' (KTW1_MeleeDamage.skeleton_slash); the events "hit", "die" and the hero's swing
-- "HeroHit" need nothing of it beyond stopping its walk on "die".

local Sight = 18.0
local Reach = 0.65
local Arrive = 1.0
local CloseIn = 3.0
local WindUp = 0.5
local Pause = 1.0
local Look = 0.5
local WalkForce = 700

-- The hero's offset from the skeleton on the ground plane.
local function offset(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    return to.x - at.x, to.z - at.z
end

local function close_in(uid, hero)
    local dx, dz = offset(uid, hero)
    Character.EnableCharacterCollision(uid, dx * dx + dz * dz > CloseIn * CloseIn)
end

local function in_reach(uid, hero)
    local dx, dz = offset(uid, hero)
    return dx * dx + dz * dz <= Reach * Reach
end

-- The next step towards the hero: along the enemy path where the level has one.
local function next_step(at, to)
    if KTW1 ~= nil and KTW1.NearestWaypointToMoveToTarget ~= nil then
        return KTW1.NearestWaypointToMoveToTarget(at, to, Arrive)
    end
    return to
end

local function walk_towards(uid, hero)
    local at = Actor.Position(uid)
    local step = next_step(at, Actor.Position(hero))
    if not Character.PrimaryActionIsActive(uid, "walk") and not Character.SetPrimaryAction(uid, "walk") then
        return
    end
    Actor.SetWaypoint(uid, step, 0.5 * Reach)
    Actor.SetWaypointMotiveForce(uid, WalkForce)
    Actor.RotateToDirection(uid, {x = step.x - at.x, y = 0, z = step.z - at.z})
end

local function slash(task, uid, hero)
    Hunt.stand(uid)
    local dx, dz = offset(uid, hero)
    Actor.RotateToDirection(uid, {x = dx, y = 0, z = dz})
    task:wait_for(WindUp)
    if not Hunt.fightable(hero) or not in_reach(uid, hero) then
        return
    end
    dx, dz = offset(uid, hero)
    Actor.RotateToDirection(uid, {x = dx, y = 0, z = dz})
    Hunt.attack(task, uid, "slash")
    task:wait_for(Pause)
end

ScriptedBehaviour.Register({
    name = "Skeleton'Hunt",
    task = {
        hunt = function(task)
            local uid = task.actor_uid
            local hero = Hunt.quarry(uid, Sight)
            if hero == nil then
                Actor.ClearTag(uid, "Hostile")
                Character.EnableCharacterCollision(uid, true)
                Hunt.stand(uid)
                task:wait_for(Look)
                return
            end
            Actor.SetTag(uid, "Hostile")
            close_in(uid, hero)
            if in_reach(uid, hero) then
                slash(task, uid, hero)
            else
                walk_towards(uid, hero)
                task:wait()
            end
        end,
    },
    event = {
        hit = function(event)
        end,
        die = function(event)
            Actor.ClearTag(event.actor_uid, "Hostile")
            Actor.ClearWaypoints(event.actor_uid)
        end,
        HeroHit = function(event)
        end,
    },
})
