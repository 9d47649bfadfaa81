-- The game's combat rules on the script side, loaded by every level whose "scripts" pattern names this file.

-- The hit points a melee hit takes, by the name of the action that landed it. A skeleton's slash takes a quarter of
-- a new hero's health, so that one who stands and takes its blows, or walks on past it while it keeps after him,
-- falls in four or five of its slashes while the health regeneration (Kitewing01-app.tc) gives back a slash's worth
-- in a quarter of a minute; the hero's two strikes kill it. The bite of the small rats and rabbits the wizard raises
-- beside his skeletons takes a tenth.
KTW1_MeleeDamage = {
    hero_melee = 25,
    skeleton_slash = 25,
    small_bite = 10,
}

-- Called by the game for every melee hit: the action's name, the place of the hit {x, y, z}, the direction from
-- the source to the target {x, y, z} (normalised), the target's and the source's UIDs. Actions not listed deal
-- nothing; the source is the hit's attacker.
function KTW1_HandleMeleeDamage(action, pos, dir, target_uid, source_uid)
    local amount = KTW1_MeleeDamage[action]
    if amount then
        KTW1.InflictDamage(target_uid, amount, source_uid)
    end
end

-- Called by the game when a hero is spawned, with the profile's character levels: 100 hit points, 20 more for
-- each vitality level above 1.
function Cinder_ProcessParams(uid, strength_level, vitality_level, agility_level)
    local hp = 100 + 20 * (vitality_level - 1)
    Actor.SetNumberVar(uid, "max_hp", hp)
    Actor.SetNumberVar(uid, "cur_hp", hp)
end
