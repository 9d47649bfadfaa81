-- The demo level's driver, run by a script thread of its own once this module is loaded: while a hero (the actor
-- labelled "hero") and the training dummy (labelled "dummy") are alive, the hero lets the dummy land for Settle
-- seconds, swings "melee" where he stands, idles for Pause seconds, walks to the next of the level's patrol markers on
-- a waypoint with "walk" playing (the body turned towards the marker each frame, pushed by the waypoint's motive
-- force), and swings again there. His head tracks the dummy, and the dummy plays
-- "fall_down" when the swing hits it (the swing's behaviour event "HeroHit" to the dummy's behaviour "demo_dummy").
-- Without the two actors the thread only waits, so a world without the demo level's dummy is left alone.

-- The level's patrol markers "patrol-1" to "patrol-4" (level/markers.tc), in their order.
local PatrolPoints = {
    {x = -5, y = 0, z = -3.5},
    {x = 5, y = 0, z = -3.5},
    {x = 5, y = 0, z = 5},
    {x = -5, y = 0, z = 5},
}
local Pause = 2.0
local Settle = 0.5
local Reach = 0.3
local WalkForce = 700
local NoSlot = 4294967295
-- 1.2 radians either side of the facing.
local TrackLimit = 68.75

ScriptedBehaviour.Register({
    name = "demo_dummy",
    event = {
        HeroHit = function(event)
            Character.SetPrimaryAction(event.actor_uid, "fall_down")
        end,
    },
})

local function both_alive(hero, dummy)
    return hero ~= 0 and dummy ~= 0 and Actor.IsAlive(hero) and Actor.IsAlive(dummy)
end

-- The hero's head follows the dummy; the dummy's behaviour takes the swing's hits.
local function take_dummy(hero, dummy)
    if ScriptedBehaviour.FindByUID(dummy) == nil then
        ScriptedBehaviour.CreateByDesc(dummy, "demo_dummy")
    end
    Character.RemoveTracker(hero, 0)
    local slot = Character.AddTracker(hero, "head", 1)
    if slot ~= NoSlot then
        Character.SetTrackerTarget(hero, slot, dummy)
        Character.LimitTrackerAngle(hero, slot, TrackLimit)
        Character.EnableTracker(hero, slot)
    end
end

local function walk_to(thread, hero, dummy, p)
    if not Character.SetPrimaryAction(hero, "walk") then
        return
    end
    Actor.SetWaypoint(hero, p, Reach)
    Actor.SetWaypointMotiveForce(hero, WalkForce)
    while both_alive(hero, dummy) and Actor.HasActiveWaypoint(hero) do
        local at = Actor.Position(hero)
        Actor.RotateToDirection(hero, {x = p.x - at.x, y = 0, z = p.z - at.z})
        thread:wait()
    end
    if Actor.IsAlive(hero) then
        Actor.ClearWaypoints(hero)
        Character.SetPrimaryAction(hero, "idle")
    end
end

function DemoDriver(thread_id)
    local thread = Script(thread_id)
    local marker = 0
    local driven = ""
    while true do
        local hero, dummy = Actor.AliveLabeled("hero"), Actor.AliveLabeled("dummy")
        if not both_alive(hero, dummy) then
            thread:wait_for(0.25)
        else
            if driven ~= hero .. ":" .. dummy then
                driven = hero .. ":" .. dummy
                marker = 0
                take_dummy(hero, dummy)
                -- The dummy the spawn points have just brought lands first.
                thread:wait_for(Settle)
            end
            if not Character.SetPrimaryAction(hero, "melee") then
                thread:wait()
            else
                Note("Demo", "hero %u swings at dummy %u\n", hero, dummy)
                repeat
                    thread:wait()
                until not both_alive(hero, dummy) or not Character.PrimaryAttackActionIsActive(hero)
                thread:wait_for(Pause)
                if both_alive(hero, dummy) then
                    walk_to(thread, hero, dummy, PatrolPoints[marker + 1])
                    marker = (marker + 1) % #PatrolPoints
                end
            end
        end
    end
end

-- One driver per script state, however often the world configuration loads this module.
if DemoDriverThread == nil then
    DemoDriverThread = ScriptThread.Create("DemoDriver")
end
