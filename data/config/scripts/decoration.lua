-- The decorations' reactions that the demo's actor descriptors name.

-- A pickup touched by an actor (a script thread with the numbers decor_uid and actor_uid): the world counts it in
-- its number variable "pickups" (config/world.tc).
function OnPickup(thread, decor_uid, actor_uid)
    World.SetNumberVar("pickups", World.NumberVar("pickups") + 1)
end
