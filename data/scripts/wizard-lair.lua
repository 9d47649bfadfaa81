-- The Wizard's Lair's scripts (the level's "scripts" pattern loads them with the level).

-- The mission script: the level is the boss level (the world boolean "BossLevel", which the game clears before the
-- mission script starts: no treasure panel, a retry with full health, and its end finishes the game) and the level
-- clock starts counting; once the mission has recorded the wizard's defeat (the world boolean "FinalBossDefeated",
-- set by "WizardDied") and the wizard has had a moment to fall, the mission is complete, which on this boss level
-- ends the game.
local AfterFall = 1.5

function WizardLair_Mission(thread_id)
    local thread = Script(thread_id)
    World.SetBooleanVar("BossLevel", true)
    Timer.Resume(1)
    while not World.BooleanVar("FinalBossDefeated") do
        thread:wait()
    end
    thread:wait_for(AfterFall)
    World.SetBooleanVar("MissionComplete", true)
end
