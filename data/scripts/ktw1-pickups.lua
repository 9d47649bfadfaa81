-- The treasures' pickup: a coin or treasure touched by a hero (a script thread with the decoration's and the
-- toucher's uids) adds its "gold" to the world's "Gold", tells the mission where it lay, so the treasure panel lights
-- its cell, and goes. A touch that lasts several frames counts once.
KTW1_TakenTreasures = {}

function KTW1_OnTreasurePickup(thread, decor_uid, actor_uid)
    if KTW1_TakenTreasures[decor_uid] then
        return
    end
    KTW1_TakenTreasures[decor_uid] = true
    local gold = Actor.NumberVar(decor_uid, "gold")
    World.SetNumberVar("Gold", World.NumberVar("Gold") + gold)
    World.PostEvent3f("TreasureCollected", "position", Actor.Position(decor_uid))
    Actor.KillDeferred(decor_uid)
end
