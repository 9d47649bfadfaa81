-- The skeleton's behaviour "Skeleton'Hunt" (the default behaviour of config/actor/skeleton.tc). Its one task hunts
-- the nearest hero within Sight units that can still be fought (Hunt.quarry of config/scripts/hunt.lua).
--   Out of Reach it walks ("walk", the body turned each frame towards its step) to the next step along the level's
--   enemy path that KTW1.NearestWaypointToMoveToTarget gives (the hero itself where the path has no better step;
--   nodes within Arrive units are passed over).
--   Within CloseIn units it takes no part in the characters' anti-collision (whose cylinders, the hero's wide one
--   with his arm out, would shove it out of a swing's reach): the two capsule bodies, which touch at Body units,
--   keep it out of the hero. Where its next step, as long as its travel since its last look, would carry its body
--   into his (a long frame's stride), it stops walking and is pushed, standing, to StandOff units from him, within
--   Reach, whatever the frame's length. A hero it comes up to from the camera's side it stands beside instead, Aside
--   degrees round from the camera's way, so that its body never stands between the camera and him (but on the boss
--   level, whose summons' fight is tuned as it is).
--   After a hero within CloseIn units who draws away from it, it runs ("run") instead of walking. In Reach it stands,
--   turned to him, and winds up; it keeps after him meanwhile (walking, running or edging in as above), and once
--   WindUp seconds have passed it slashes ("slash") as soon as he is in reach, pushed at him (Lunge) to StandOff
--   units while the slash plays; for Pause seconds after the slash it keeps after him without winding up. Its
--   behaviour's second task, the clock, times the wind-up and the pause in game time.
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
local Aside = 120.0
local WindUp = 0.5
local Pause = 1.0
local Look = 0.5
local WalkForce = 700
local EdgeForce = 700
local Lunge = 2500

-- The hero's offset from the skeleton on the ground plane.
local function offset(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    return to.x - at.x, to.z - at.z
end

-- Its travel on the ground plane in its last frame of walking (0 before its first), by uid: what its next step
-- may carry it, whatever the frame's length.
local strides = {}
local last_places = {}

local gains = {}
local quarry_places = {}

-- The behaviour the tables above were kept for, by uid: a skeleton made anew under an old uid starts them afresh.
local owners = {}

local function forget(uid)
    strides[uid], last_places[uid], quarry_places[uid], gains[uid] = nil, nil, nil, nil
end

local function own(uid, bhv)
    if owners[uid] ~= bhv then
        owners[uid] = bhv
        forget(uid)
    end
end

local function moving(uid)
    return Character.PrimaryActionIsActive(uid, "walk") or Character.PrimaryActionIsActive(uid, "run")
end

local function note_stride(uid, hero)
    local at, last = Actor.Position(uid), last_places[uid]
    last_places[uid] = at
    -- How far the hero drew away from it since its last look, along the line between them.
    local to, was = Actor.Position(hero), quarry_places[uid]
    quarry_places[uid] = to
    gains[uid] = 0
    if was ~= nil then
        local ox, oz = to.x - at.x, to.z - at.z
        local n = math.sqrt(ox * ox + oz * oz)
        if n > 0.000001 then
            gains[uid] = math.max(0, ((to.x - was.x) * ox + (to.z - was.z) * oz) / n)
        end
    end
    if last ~= nil and moving(uid) then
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
    return distance(uid, hero) - (strides[uid] or 0) + (gains[uid] or 0) < Body
end

-- The next step towards the hero: along the enemy path where the level has one.
local function next_step(at, to)
    if KTW1 ~= nil and KTW1.NearestWaypointToMoveToTarget ~= nil then
        return KTW1.NearestWaypointToMoveToTarget(at, to, Arrive)
    end
    return to
end

-- Walking ("walk") to its next step, running ("run") after a hero within CloseIn units who draws away from it.
local function gait(uid, hero)
    return distance(uid, hero) <= CloseIn and (gains[uid] or 0) > 0.000001 and "run" or "walk"
end

local function walk_towards(uid, hero)
    local at = Actor.Position(uid)
    local step = next_step(at, Actor.Position(hero))
    local g = gait(uid, hero)
    if not Character.PrimaryActionIsActive(uid, g) and not Character.SetPrimaryAction(uid, g) then
        return
    end
    Actor.SetWaypoint(uid, step, 0.5 * Reach)
    Actor.SetWaypointMotiveForce(uid, WalkForce)
    Actor.RotateToDirection(uid, {x = step.x - at.x, y = 0, z = step.z - at.z})
end

-- The side of the hero it stands at, as a unit offset from him on the ground plane: its own side, unless that lies
-- within Aside degrees of the camera's (where its body would stand between the camera and him): then the way
-- Aside degrees round from the camera's, on its own hand, so that the player keeps the hero in sight in a fight.
local AsideCos = math.cos(math.rad(Aside))
local AsideSin = math.sin(math.rad(Aside))

local function stand_side(dx, dz, d, to)
    local ux, uz = dx / d, dz / d
    local camx, camz = nil, nil
    -- The boss's summons crowd the hero as they are: their fight is the boss level's own.
    if KTW1 ~= nil and KTW1.CameraGroundPosition ~= nil and not World.BooleanVar("BossLevel") then
        camx, camz = KTW1.CameraGroundPosition()
    end
    if camx == nil then
        return ux, uz
    end
    local cx, cz = camx - to.x, camz - to.z
    local c = math.sqrt(cx * cx + cz * cz)
    if c < 0.000001 then
        return ux, uz
    end
    cx, cz = cx / c, cz / c
    if ux * cx + uz * cz <= AsideCos then
        return ux, uz
    end
    -- Its hand: the sign of the turn from the camera's way to its own.
    local s = (cx * uz - cz * ux) >= 0 and 1 or -1
    return cx * AsideCos - s * cz * AsideSin, cz * AsideCos + s * cx * AsideSin
end

-- The point StandOff units from the hero on the side it stands at.
local function stand_point(at, to, dx, dz, d)
    local sx, sz = stand_side(dx, dz, d, to)
    return {x = to.x + sx * StandOff, y = at.y, z = to.z + sz * StandOff}
end

-- The last bit of the way without the walk's stride: pushed, standing, to StandOff units from the hero.
local function edge_in(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    local dx, dz = at.x - to.x, at.z - to.z
    local d = math.sqrt(dx * dx + dz * dz)
    Hunt.stand(uid)
    if d > 0.000001 then
        Actor.SetWaypoint(uid, stand_point(at, to, dx, dz, d), 0.01)
        Actor.SetWaypointMotiveForce(uid, EdgeForce)
        Actor.RotateToDirection(uid, {x = -dx, y = 0, z = -dz})
    end
end

-- Its timings, by behaviour (so that a skeleton made anew under an old uid starts without one): the span it waits
-- out ("wind-up" before a slash, "pause" after one), set by the hunt and timed by the behaviour's clock task, which
-- marks it done once that many seconds of game time have passed.
local timings = setmetatable({}, {__mode = "k"})

local function start_timing(bhv, phase, seconds)
    timings[bhv] = {phase = phase, seconds = seconds, started = false, done = false}
end

-- Towards the hero, whatever he does: walking while his body is beyond its next step, else edging in.
local function chase(uid, hero)
    if in_reach(uid, hero) or at_his_body(uid, hero) then
        edge_in(uid, hero)
    else
        walk_towards(uid, hero)
    end
end

-- Pushed, as it slashes, to StandOff units from the hero where he has drawn farther away.
local function lunge(uid, hero)
    local at, to = Actor.Position(uid), Actor.Position(hero)
    local dx, dz = at.x - to.x, at.z - to.z
    local d = math.sqrt(dx * dx + dz * dz)
    if d > StandOff then
        Actor.SetWaypoint(uid, {x = to.x + dx / d * StandOff, y = at.y, z = to.z + dz / d * StandOff}, 0.01)
        Actor.SetWaypointMotiveForce(uid, Lunge)
    else
        Actor.ClearWaypoints(uid)
    end
end

-- The slash at the hero in reach: turned to him, it lunges after him (the body pushed at him by Lunge) while the
-- slash plays, so that a hero walking away is still within its hand's sweep.
local function slash(task, uid, hero)
    Hunt.stand(uid)
    local dx, dz = offset(uid, hero)
    Actor.RotateToDirection(uid, {x = dx, y = 0, z = dz})
    if Character.SetPrimaryAction(uid, "slash") then
        repeat
            lunge(uid, hero)
            task:wait()
        until not Character.PrimaryAttackActionIsActive(uid)
        Actor.ClearWaypoints(uid)
    end
end

ScriptedBehaviour.Register({
    name = "Skeleton'Hunt",
    task = {
        hunt = function(task)
            local uid = task.actor_uid
            own(uid, task.behaviour)
            local hero = Hunt.quarry(uid, Sight)
            if hero == nil then
                timings[task.behaviour] = nil
                Actor.ClearTag(uid, "Hostile")
                Character.EnableCharacterCollision(uid, true)
                Hunt.stand(uid)
                task:wait_for(Look)
                return
            end
            Actor.SetTag(uid, "Hostile")
            close_in(uid, hero)
            note_stride(uid, hero)
            local bhv = task.behaviour
            local timing = timings[bhv]
            if timing ~= nil and timing.done then
                if timing.phase == "pause" then
                    timings[bhv] = nil
                elseif in_reach(uid, hero) then
                    slash(task, uid, hero)
                    start_timing(bhv, "pause", Pause)
                    return
                end
            elseif timing == nil and in_reach(uid, hero) then
                start_timing(bhv, "wind-up", WindUp)
            end
            chase(uid, hero)
            task:wait()
        end,
        clock = function(task)
            local timing = timings[task.behaviour]
            if timing ~= nil and not timing.started then
                timing.started = true
                task:wait_for(timing.seconds)
                timing.done = true
            end
        end,
    },
    event = {
        hit = function(event)
        end,
        die = function(event)
            Actor.ClearTag(event.actor_uid, "Hostile")
            Actor.ClearWaypoints(event.actor_uid)
            forget(event.actor_uid)
            owners[event.actor_uid] = nil
        end,
        HeroHit = function(event)
        end,
    },
})
