-- The main menu's backdrop hero's behaviour "Cinder'Idle" (the menu spawns the player's hero with it): the hero
-- stands in its idle where the menu put it, and takes it up again whenever something else has played, looking
-- every Look seconds.

local Look = 0.5

ScriptedBehaviour.Register({
    name = "Cinder'Idle",
    task = {
        idle = function(task)
            local uid = task.actor_uid
            Actor.ClearWaypoints(uid)
            if not Character.PrimaryActionIsActive(uid, "idle") then
                Character.SetPrimaryAction(uid, "idle")
            end
            task:wait_for(Look)
        end,
    },
})
