-- Forest Path's scripts (the level's "scripts" pattern loads them with the level).

-- The mission script: the level clock starts counting. The mission stage creates the process's first timer as
-- its level timer and keeps it paused from each level start until this resumes it.
function Forest01_Mission(thread)
    Timer.Resume(1)
end

-- The lever pulled (a script thread with the lever's and the actor's uids): the gate opens, which the world
-- records in its boolean "GateOpen": the gate labelled "gate" swings a quarter round, along the path.
function OnLeverPulled(thread, lever_uid, actor_uid)
    if World.BooleanVar("GateOpen") then
        return
    end
    World.SetBooleanVar("GateOpen", true)
    local gate = Actor.AliveLabeled("gate")
    if gate ~= 0 then
        local f = Actor.ForwardDirection(gate)
        Actor.RotateToDirection(gate, {x = -f.z, y = 0, z = f.x})
    end
end
