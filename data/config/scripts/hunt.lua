-- What the enemies' behaviours share ("Skeleton'Hunt" of config/scripts/skeleton.lua, "Wizard'Duel" of
-- config/scripts/wizard.lua): the hero they fight, standing idle and playing an attack to its end. The world
-- configurations' autorun loads it before them.

Hunt = {}

-- A hero (tagged "HumanControlled") that can still be fought: neither tagged "NonAttackable" (a hero the rules have
-- let fall), nor dying, nor dead.
function Hunt.fightable(hero)
    return Actor.IsAlive(hero) and not Actor.HasTag(hero, "NonAttackable") and
               not (Actor.HasBooleanVar(hero, "is_dying") and Actor.BooleanVar(hero, "is_dying")) and
               not (Actor.HasBooleanVar(hero, "is_dead") and Actor.BooleanVar(hero, "is_dead"))
end

-- The nearest fightable hero within sight units of uid, or nil.
function Hunt.quarry(uid, sight)
    local best, best_distance = nil, sight
    -- The list's uids sit at the keys 0 to count - 1.
    local heroes = Actor.AliveTagged("HumanControlled")
    for i = 0, heroes.count - 1 do
        local hero = heroes[i]
        local d = Actor.Distance(uid, hero)
        if d <= best_distance and Hunt.fightable(hero) then
            best, best_distance = hero, d
        end
    end
    return best
end

-- Stops its walk and stands idle, unless an attack or the idle already plays.
function Hunt.stand(uid)
    Actor.ClearWaypoints(uid)
    if not Character.PrimaryAttackActionIsActive(uid) and not Character.PrimaryActionIsActive(uid, "idle") then
        Character.SetPrimaryAction(uid, "idle")
    end
end

-- Plays the attack action and waits, a frame at a time, until it has ended; nothing when it does not start.
function Hunt.attack(task, uid, action)
    if Character.SetPrimaryAction(uid, action) then
        repeat
            task:wait()
        until not Character.PrimaryAttackActionIsActive(uid)
    end
end
