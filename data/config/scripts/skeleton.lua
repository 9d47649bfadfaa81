-- The skeleton's behaviour "Skeleton'Hunt" (the default behaviour of config/actor/skeleton.tc). Its one task hunts
-- the nearest hero within Sight units that can still be fought (Hunt.quarry of config/scripts/hunt.lua).
--   Out of Reach it walks ("walk", the body turned each frame towards its step) to the next step along the level's
--   enemy path that KTW1.NearestWaypointToMoveToTarget gives (the hero itself where the path has no better step;
--   nodes within Arrive units are passed over).
--   Within CloseIn units it takes no part in the characters' anti-collision (whose cylinders, the hero's wide one
--   with his arm out, would shove it out of a swing's reach): the two capsule bodies, which touch at Body units,
--   keep it out of the hero. Where its next step, as long as its travel since its last look, would carry its body
--   into his (a long frame's stride), it stops walking and is pushed, standing, to StandOff units from him, within
--   Reach, whatever the frame's length.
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
local Body = 0.6
local StandOff = 0.62
local WindUp = 0.5
local Pause = 1.0
local Look = 0.5
local WalkForce = 700

-- The hero's offset from the skeleton on the ground plane.
local function offset(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    return to.x - at.x, to.z - at.z
end

-- Its travel on the ground plane in its last frame of walking (0 before its first), by uid: what its next step
-- may carry it, whatever the frame's length.
local strides = {}
local last_places = {}

local function note_stride(uid)
    local at, last = Actor.Position(uid), last_places[uid]
    last_places[uid] = at
    if last ~= nil and Character.PrimaryActionIsActive(uid, "walk") then
        local dx, dz = at.x - last.x, at.z - last.z
        strides[uid] = math.sqrt(dx * dx + dz * dz)
    end
end

local function close_in(uid, hero)
    local dx, dz = offset(uid, hero)
    Character.EnableCharacterCollision(uid, dx * dx + dz * dz > CloseIn * CloseIn)
end

local function distance(uid, hero)
    local dx, dz = offset(uid, hero)
    return math.sqrt(dx * dx + dz * dz)
end

local function in_reach(uid, hero)
    return distance(uid, hero) <= Reach
end

-- Whether its next step, as long as its last, would take its body into the hero's.
local function at_his_body(uid, hero)
    return distance(uid, hero) - (strides[uid] or 0) < Body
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

-- The last bit of the way without the walk's stride: pushed, standing, to StandOff units from the hero.
local function edge_in(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    local dx, dz = at.x - to.x, at.z - to.z
    local d = math.sqrt(dx * dx + dz * dz)
    Hunt.stand(uid)
    if d > 0.000001 then
        Actor.SetWaypoint(uid, {x = to.x + dx / d * StandOff, y = at.y, z = to.z + dz / d * StandOff}, 0.01)
        Actor.SetWaypointMotiveForce(uid, WalkForce)
        Actor.RotateToDirection(uid, {x = -dx, y = 0, z = -dz})
    end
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
            note_stride(uid)
            if in_reach(uid, hero) then
                slash(task, uid, hero)
            elseif at_his_body(uid, hero) then
                edge_in(uid, hero)
                task:wait()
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
            strides[event.actor_uid] = nil
            last_places[event.actor_uid] = nil
        end,
        HeroHit = function(event)
        end,
    },
})
