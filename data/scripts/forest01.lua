-- Forest Path's scripts (the level's "scripts" pattern loads them with the level).

-- The mission script: the level clock starts counting. The mission stage creates the process's first timer as
-- its level timer and keeps it paused from each level start until this resumes it.
function Forest01_Mission(thread)
    Timer.Resume(1)
end

-- The lever pulled (a script thread with the lever's and the actor's uids): the gate opens, which the world
-- records in its boolean "GateOpen".
function OnLeverPulled(thread, lever_uid, actor_uid)
    World.SetBooleanVar("GateOpen", true)
end
