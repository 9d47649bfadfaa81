// The game module's rules: damage, the deaths of NPCs and the hero, the ghost fade, poison and stun, what every new
// actor receives and what a killed one leaves behind, and the two script functions through which Lua takes part
// in combat and the hero's set-up.
#include "Game/Rules/kt_Game.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Math.h"
#include "Core/math/Random.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptFunction.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_Decoration.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Hud/kt_Notification.h"

#include <cstdio>
#include <cstring>

namespace ktw1 {

namespace {

constexpr const char* ScriptChannel = "KTW1";
constexpr u32 FirstKillTrophy = 1;
constexpr f32 HeroHitPoints = 1.0f;
constexpr f32 DeathBlend = 1.0f;
constexpr f32 TurnAwayDistance = 5.0f;
constexpr f32 TurnAwayVelocity = 1000.0f;
// The weapon subclasses: at most this many names cut at ",;" in a buffer of this size.
constexpr u32 WeaponNames = 8;
constexpr u32 WeaponNameBuffer = 220;
constexpr u32 DamageTextSize = 28;

// The names the rules read, hashed once.
struct Names {
    u32 cur_hp = StringUtil::hash("cur_hp");
    u32 max_hp = StringUtil::hash("max_hp");
    u32 energy = StringUtil::hash("energy");
    u32 damage = StringUtil::hash("damage");
    u32 notification_y = StringUtil::hash("ui.notification_y");
    u32 hit_nx = StringUtil::hash("hit.nx");
    u32 hit_ny = StringUtil::hash("hit.ny");
    u32 hit_nz = StringUtil::hash("hit.nz");
    u32 poison_speed = StringUtil::hash("poison_speed");
    u32 poison_ttw = StringUtil::hash("poison_ttw");
    u32 stun_ttw = StringUtil::hash("stun_ttw");
    u32 is_dying = StringUtil::hash("is_dying");
    u32 is_dead = StringUtil::hash("is_dead");
    u32 is_invincible = StringUtil::hash("is_invincible");
    u32 ignored_target = StringUtil::hash("ignored_target");
    u32 weapon_cls = StringUtil::hash("weapon_cls");
    u32 weapon_subcls = StringUtil::hash("weapon_subcls");
    u32 weapon_socket = StringUtil::hash("weapon_socket");
};
const Names& names() {
    static const Names n;
    return n;
}

game3d::SharedData& vars() {
    return game3d::SharedData::actors();
}

// A number the actor may lack: false leaves value alone.
bool number(const game3d::Actor* actor, u32 name, f32& value) {
    if (!vars().has_number_var(actor->uid(), name))
        return false;
    value = vars().number_var(actor->uid(), name);
    return true;
}
// A missing boolean reads as false.
bool flag(const game3d::Actor* actor, u32 name) {
    return vars().has_boolean_var(actor->uid(), name) && vars().boolean_var(actor->uid(), name);
}
void set_number(const game3d::Actor* actor, u32 name, f32 value) {
    vars().set_number_var(actor->uid(), name, value);
}
void set_flag(const game3d::Actor* actor, u32 name, bool value) {
    vars().set_boolean_var(actor->uid(), name, value);
}

bool is_class(const game3d::Actor* actor, const ShortName& name) {
    return actor->class_id() == name.hash();
}
game3d::Character* as_character(game3d::Actor* actor) {
    return actor && is_class(actor, game3d::Character::ClassName) ? static_cast<game3d::Character*>(actor) : nullptr;
}

u32 tag(const char* name) {
    return game3d::Actor::tag_mask(name);
}

// The name an actor goes by in the play log.
const char* actor_name(const game3d::Actor* actor) {
    return actor->subclass_name().text();
}

// What a dying or killed character lets go of: its target lock and its waypoints.
void let_go(game3d::Actor* actor) {
    actor->lock_on_target(false);
    actor->clear_waypoints();
}

// The call of a script function that also takes {x, y, z} tables.
class ScriptCall : public ScriptFunction {
public:
    bool push_vector(const Vector3& v) {
        if (!may_push())
            return false;
        lua_createtable(_stack_state, 0, 3);
        lua_pushnumber(_stack_state, v.x);
        lua_setfield(_stack_state, -2, "x");
        lua_pushnumber(_stack_state, v.y);
        lua_setfield(_stack_state, -2, "y");
        lua_pushnumber(_stack_state, v.z);
        lua_setfield(_stack_state, -2, "z");
        ++_arg_count;
        return true;
    }
};

// The index of a global script function, looked up until it is found.
bool prepare(ScriptCall& call, i32& index, const char* name) {
    ScriptEnv* env = ScriptEnv::Instance();
    // A new script state forgets the functions of the old one, and may hold another function at the same index.
    if (index >= 0) {
        const ScriptFunctionInfo* info = env->function_info(u32(index));
        if (!info || strcmp(info->name.text(), name) != 0 || strcmp(info->table.text(), "GLOBAL") != 0)
            index = -1;
    }
    if (index < 0)
        index = env->register_function(name, nullptr);
    return index >= 0 && env->get_current_function(call, u32(index));
}

RandomTinyMT& trash_random() {
    static RandomTinyMT random;
    return random;
}
RandomNoRepeat& weapon_random() {
    static RandomNoRepeat random;
    return random;
}

} // namespace

// ---- damage ----

void Game::apply_damage(game3d::Actor* attacker, game3d::Actor* target, f32 extra) {
    if (!ASSERT(attacker) || !ASSERT(target))
        return;
    apply_hit(attacker, target, extra, attacker);
}

void Game::apply_hit(game3d::Actor* striker, game3d::Actor* target, f32 extra, const game3d::Actor* attacker) {
    const Names& n = names();
    f32 hp = 0.0f;
    if (!number(target, n.cur_hp, hp))
        return;
    if (flag(target, n.is_dying) || flag(target, n.is_dead) || target->has_tag(tag("Respawning")) ||
        target->has_tag(tag("NonAttackable")))
        return;
    f32 factor = 1.0f;
    f32 e = 0.0f;
    if (number(striker, n.energy, e))
        factor = 0.1f + 0.9f * e * e * (3.0f - 2.0f * e);
    f32 own = 0.0f;
    f32 damage = number(striker, n.damage, own) ? factor * own : 0.0f;
    damage += extra;
    if (flag(target, n.is_invincible))
        damage = 0.0f;
    hp -= damage;
    if (_mega_damage && !attacker->has_tag(tag("Enemy")))
        hp = 0.0f;
    const bool hero = target->has_tag(tag("HumanControlled"));
    if (hero)
        log_segment("player hit by \"%s\"", actor_name(attacker));
    if (hp < LiveEpsilon) {
        if (!hero) {
            set_flag(target, n.is_dying, true);
            set_flag(target, n.ignored_target, true);
            game3d::Event event;
            event.id = StringUtil::hash("ActorStartDying");
            event.set_actor(StringUtil::hash("actor"), "actor", target);
            game3d::World::Instance()->dispatch_event(event);
            if (game3d::ScriptedBehaviour::exists(target->uid())) {
                game3d::ScriptedBehaviour::fire_event(target->uid(), "die");
                game3d::ScriptedBehaviour::remove(target->uid());
            }
            unlock_achievement(FirstKillTrophy);
            // Whoever strikes it from now on hits nothing.
            if (game3d::Character* c = as_character(target))
                c->enable_part_collision(false);
            hp = 0.0f;
        } else {
            target->set_tag(tag("NonAttackable"));
            hp = HeroHitPoints;
            if (game3d::Character* c = as_character(target))
                if (!c->set_primary_action("fall-down", DeathBlend))
                    c->enqueue_primary_action("fall-down");
            log_segment("player death by \"%s\"", actor_name(attacker));
            _death_logged = 1;
            game3d::World::Instance()->fire_event("PlayerDeathAndRetry");
        }
    } else if (game3d::ScriptedBehaviour::exists(target->uid())) {
        game3d::ScriptedBehaviour::fire_event(target->uid(), "hit");
    }
    set_number(target, n.cur_hp, hp);
    if (damage > LiveEpsilon)
        show_damage(target, damage);
}

void Game::show_damage(game3d::Actor* target, f32 damage) const {
    char text[DamageTextSize];
    const u32 shown = damage < 4294967040.0f ? u32(damage) : 0xFFFFFFFFu;
    std::snprintf(text, sizeof(text), "%u", shown);
    Vector3 at;
    f32 lift = 0.0f;
    if (number(target, names().notification_y, lift)) {
        at = target->world_position();
        at.y += lift;
    } else {
        BoundingSphere sphere;
        target->center(sphere);
        at = sphere.center;
        at.y += 0.5f * sphere.radius;
    }
    const char* style = target->has_tag(tag("HumanControlled")) ? "pc_damage" : "npc_damage";
    Notification::add_message_utf8(at.x, at.y, at.z, style, text);
}

void Game::inflict_damage(u32 uid, f32 amount, u32 source_uid) {
    game3d::Actor* actor = game3d::ActorList::find_by_uid(uid);
    if (!actor) {
        Log::warning(ScriptChannel, "actor with uid %u not found, ignoring InflictDamage\n", uid);
        return;
    }
    const game3d::Actor* source = source_uid ? game3d::ActorList::find_by_uid(source_uid) : nullptr;
    apply_hit(actor, actor, amount, source ? source : actor);
}

// ---- deaths ----

void Game::start_death(u32 uid) {
    game3d::Actor* actor = game3d::ActorList::find_by_uid(uid);
    if (!as_character(actor))
        return;
    DyingEntry entry;
    entry.uid = uid;
    entry.death_pending = 1;
    if (_dying.push_back(entry) == Array<DyingEntry>::npos)
        Log::error(Channel, "no room for the dying {%u}\n", uid);
}

void Game::start_ghost_fade(u32 uid, f32 seconds) {
    game3d::Actor* actor = game3d::ActorList::find_by_uid(uid);
    if (!actor)
        return;
    let_go(actor);
    if (actor->has_tag(tag("Immovable")))
        return;
    u32 count = 0;
    const game3d::Actor::AttachedActor* attached = actor->attached_actors(count);
    for (u32 i = 0; i < count; ++i)
        if (attached[i].actor)
            attached[i].actor->hide_representation_part(0, true);
    actor->select_skin_by_name("ghost");
    DyingEntry* entry = nullptr;
    for (DyingEntry& e : _dying)
        if (e.uid == uid) {
            entry = &e;
            break;
        }
    if (!entry) {
        if (_dying.push_back(DyingEntry()) == Array<DyingEntry>::npos) {
            Log::error(Channel, "no room for the dying {%u}\n", uid);
            return;
        }
        entry = &_dying[_dying.count() - 1];
    }
    entry->uid = uid;
    entry->fade_time = seconds;
    entry->fade_left = seconds;
    entry->death_pending = 0;
    entry->fading = 1;
}

void Game::update_dying(f32 s) {
    const Names& n = names();
    for (u32 i = 0; i < _dying.count();) {
        DyingEntry& entry = _dying[i];
        game3d::Actor* actor = game3d::ActorList::find_by_uid(entry.uid);
        if (entry.death_pending) {
            game3d::Character* c = as_character(actor);
            // The character has gone before its death could play: nothing is left to fade.
            if (!c) {
                _dying.erase(&entry);
                continue;
            }
            c->force_primary_action("death1", DeathBlend);
            entry.death_pending = 0;
            let_go(c);
            c->clear_dyn_response();
            c->reset_velocities();
            f32 nx = 0.0f, ny = 0.0f, nz = 0.0f;
            if (number(c, n.hit_nx, nx) && number(c, n.hit_ny, ny) && number(c, n.hit_nz, nz)) {
                c->set_target_point(c->world_position() - Vector3(nx, ny, nz) * TurnAwayDistance);
                c->set_targetting_velocity(TurnAwayVelocity);
                c->lock_on_target(true);
            }
        } else if (entry.fading) {
            entry.fade_left -= s;
            if (entry.fade_left < LiveEpsilon) {
                game3d::Actor::kill(actor);
                _dying.erase(&entry);
                continue;
            }
            if (actor && entry.fade_left < 0.5f * entry.fade_time) {
                const f32 a = Mathf::clamp(entry.fade_left / (0.5f * entry.fade_time) - 0.01f, 0.0f, 1.0f);
                actor->set_color(a, a, a, a);
            }
        }
        ++i;
    }
}

// ---- poison and stun ----

void Game::update_poison(f32 s) {
    const Names& n = names();
    for (u32 i = 0; i < _players.count(); ++i) {
        game3d::Actor* actor = game3d::ActorList::find_by_uid(_players[i].uid);
        if (!actor || !actor->has_tag(_poisoned_mask))
            continue;
        if (!_players[i].poison_shown) {
            actor->activate_representation_part_by_name("poison", true);
            actor->hide_representation_part_by_name("poison", false);
            _players[i].poison_shown = 1;
        }
        f32 speed = 0.0f;
        number(actor, n.poison_speed, speed);
        _players[i].poison_acc += speed * s;
        if (_players[i].poison_acc > 1.0f) {
            const f32 whole = f32(u32(_players[i].poison_acc));
            _players[i].poison_acc -= whole;
            // The damage may end the player's life and with it, through the world, this entry.
            apply_damage(actor, actor, whole);
            if (i >= _players.count() || game3d::ActorList::find_by_uid(_players[i].uid) != actor)
                continue;
        }
        f32 left = 0.0f;
        number(actor, n.poison_ttw, left);
        left -= s;
        set_number(actor, n.poison_ttw, left);
        if (left < LiveEpsilon) {
            actor->clear_tag(_poisoned_mask);
            actor->activate_representation_part_by_name("poison", false);
            _players[i].poison_shown = 0;
        }
    }
}

void Game::update_stun(f32 s) {
    static Array<game3d::Actor*> stunned;
    stunned.clear();
    game3d::ActorList::collect_tagged(_stunned_mask, stunned);
    const u32 name = names().stun_ttw;
    for (game3d::Actor* actor : stunned) {
        f32 left = 0.0f;
        number(actor, name, left);
        left -= s;
        set_number(actor, name, left);
        if (left < LiveEpsilon)
            actor->clear_tag(_stunned_mask);
    }
}

void Game::cure_player(u32 uid) {
    for (PlayerEntry& player : _players) {
        if (player.uid != uid)
            continue;
        game3d::Actor* actor = game3d::ActorList::find_by_uid(uid);
        if (!actor)
            continue;
        // Only a poisoning that was shown has an effect part to put out.
        if (player.poison_shown) {
            actor->activate_representation_part_by_name("poison", false);
            actor->hide_representation_part_by_name("poison", false);
        }
        player.poison_shown = 0;
        player.poison_acc = 0.0f;
        actor->clear_tag(_poisoned_mask);
        actor->clear_tag(_falling_mask);
        actor->clear_tag(_stunned_mask);
    }
}

// ---- the actor processor ----

void Game::on_created(game3d::Actor* actor) {
    if (!ASSERT(actor))
        return;
    const Names& n = names();
    const bool character = is_class(actor, game3d::Character::ClassName);
    const bool pawn = is_class(actor, game3d::Pawn::ClassName);
    if (character || pawn || is_class(actor, game3d::Decoration::ClassName)) {
        f32 max_hp = 0.0f;
        if (number(actor, n.max_hp, max_hp))
            set_number(actor, n.cur_hp, max_hp);
        set_flag(actor, n.is_dying, false);
        set_flag(actor, n.is_dead, false);
        if (!vars().has_boolean_var(actor->uid(), n.is_invincible))
            set_flag(actor, n.is_invincible, false);
    }
    if (character)
        give_weapon(actor);
    if (pawn && actor->has_tag(tag("Trash")))
        recolour_trash(actor);
    if (character && actor->has_tag(tag("HumanControlled"))) {
        PlayerEntry entry;
        entry.uid = actor->uid();
        if (_players.push_back(entry) == Array<PlayerEntry>::npos)
            Log::error(Channel, "no room for the player {%u}\n", actor->uid());
    }
}

void Game::give_weapon(game3d::Actor* actor) {
    const Names& n = names();
    const u32 uid = actor->uid();
    if (!vars().has_string_var(uid, n.weapon_cls) || !vars().has_string_var(uid, n.weapon_subcls) ||
        !vars().has_string_var(uid, n.weapon_socket))
        return;
    // Copies: the store's texts move with its next string write.
    const game3d::SharedData::Text cls(vars().string_var(uid, n.weapon_cls));
    const game3d::SharedData::Text subclasses(vars().string_var(uid, n.weapon_subcls));
    const game3d::SharedData::Text socket(vars().string_var(uid, n.weapon_socket));
    char buffer[WeaponNameBuffer];
    char* parts[WeaponNames] = {};
    u32 count = 0;
    StringUtil::tokenize(subclasses.text(), ",;", WeaponNameBuffer, buffer, WeaponNames, parts, &count);
    if (!count)
        return;
    const u32 pick = weapon_random().next(count - 1);
    game3d::Actor* weapon =
        game3d::Actor::spawn_at(cls.text(), parts[pick < count ? pick : 0], 0.0f, 0.0f, 0.0f, nullptr);
    if (weapon)
        game3d::Actor::attach_to_locator(actor, weapon, socket.text());
}

void Game::recolour_trash(game3d::Actor* actor) {
    RandomTinyMT& r = trash_random();
    const f32 hue = 2.0f * r.next_float(30.0f) - 30.0f;
    const f32 saturation = 0.8f + r.next_float(0.3f);
    const f32 value = 0.9f + r.next_float(0.1f);
    const game3d::VisualRepresentation* visual = actor->visual_representation();
    if (!visual)
        return;
    for (u32 i = 0; i < visual->part_count(); ++i) {
        const game3d::VisualRepresentation::Part* part = visual->part(i);
        if (!part->object)
            continue;
        if (part->type == game3d::VisualRepresentation::partStaticMesh)
            static_cast<VisualStaticMesh*>(part->object)->set_hsv(hue, saturation, value);
        else if (part->type == game3d::VisualRepresentation::partMultiMesh)
            static_cast<VisualMultiMesh*>(part->object)->set_hsv(hue, saturation, value);
    }
}

void Game::on_killed(game3d::Actor* actor) {
    if (!ASSERT(actor))
        return;
    // Every killed actor leaves the players, whatever its tags, so that a re-spawned hero leaves no stale entry.
    for (u32 i = 0; i < _players.count(); ++i)
        if (_players[i].uid == actor->uid()) {
            _players.erase(&_players[i]);
            break;
        }
    game3d::Character* character = as_character(actor);
    if (character && game3d::ScriptedBehaviour::exists(actor->uid()))
        game3d::ScriptedBehaviour::fire_event(actor->uid(), "die");
    game3d::ScriptedBehaviour::remove_if_any(actor->uid());
    if (character)
        let_go(character);
}

// ---- the script functions the game calls ----

i32 Game::handle_melee_damage(const char* action, const Vector3& position, const Vector3& direction, u32 target_uid,
                              u32 source_uid) {
    static i32 function = -1;
    ScriptCall call;
    if (!prepare(call, function, "KTW1_HandleMeleeDamage"))
        return NoScript;
    const f32 length = direction.length();
    call.push_string(action ? action : "");
    call.push_vector(position);
    call.push_vector(length > LiveEpsilon ? direction * (1.0f / length) : direction);
    call.push_number(target_uid);
    call.push_number(source_uid);
    return call.call() ? 1 : 0;
}

void Game::process_hero_params(u32 uid, f32 strength, f32 vitality, f32 agility) {
    static i32 function = -1;
    ScriptCall call;
    if (!prepare(call, function, "Cinder_ProcessParams"))
        return;
    call.push_number(uid);
    call.push_number(strength);
    call.push_number(vitality);
    call.push_number(agility);
    call.call();
}

} // namespace ktw1
