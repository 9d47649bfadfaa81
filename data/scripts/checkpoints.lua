-- The forest levels' checkpoints and kill zone (the level's "scripts" pattern loads them with the level). Both run as
-- script threads of their triggers with the trigger's id and the uid of the actor that came in; only the player's
-- hero counts.

-- A checkpoint passed: the world number "LastCheckpoint" becomes the trigger's number "checkpoint", the index of its
-- checkpoint marker, where a retry puts the hero back.
function OnCheckpointReached(thread, trigger_id, actor_uid)
    if Actor.HasTag(actor_uid, "HumanControlled") then
        World.SetNumberVar("LastCheckpoint", Trigger.NumberVar(trigger_id, "checkpoint"))
    end
end

-- The hero fell below the ground: the death menu opens.
function OnKillZone(thread, trigger_id, actor_uid)
    if Actor.HasTag(actor_uid, "HumanControlled") then
        World.PostEvent("PlayerDeathAndRetry")
    end
end
