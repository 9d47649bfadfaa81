// The mission stage's world events: its own list of names first, then the table of member handlers (camera shakes
// of landings and wall hits, the death menu after a fall, dying and dead actors handed to the game module).
#include "Game/App/kt_Mission.h"
#include "Core/app/Updatable.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_Decoration.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Game3D/Kinds/g_Weapon.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_World.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"

#include <cmath>
#include <strings.h>

namespace ktw1 {

namespace {

constexpr const char* HandlerChannel = "EventHandlerImpl";
constexpr u32 TrophyFirstTreasure = 0;
constexpr u32 TrophyLanternsBurnLow = 26;
constexpr f32 TreasureMatch = 0.01f;
constexpr f32 DialogDelay = 0.5f;
constexpr f32 GhostFadeSeconds = 6.0f;
constexpr f32 WallShakeCooldown = 0.5f;

u32 h(const char* name) {
    return StringUtil::hash(name);
}

bool is_character(const game3d::Actor* actor) {
    return actor && actor->class_id() == game3d::Character::ClassName.hash();
}

bool actor_flag(const game3d::Actor* actor, const char* name) {
    return actor && actor->has_boolean_var(h(name)) && actor->boolean_var(h(name));
}

f32 clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

void Kitewing01App::Mission::build_event_handlers() {
    if (_event_handlers.count())
        return;
    struct Entry {
        const char* name;
        EventHandler handler;
    };
    // The table in its order; the projectile, missile and area-damage handlers are later work and not in it.
    static const Entry entries[] = {
        {"CharacterHitWall", &Mission::on__character_hit_wall},
        {"CharacterLanded", &Mission::on__character_landed},
        {"PlayerDeathAndRetry", &Mission::on__player_death_and_retry},
        {"ActorStartDying", &Mission::on__actor_start_dying},
        {"ActorDied", &Mission::on__actor_died},
    };
    for (const Entry& entry : entries)
        _event_handlers.insert(h(entry.name), entry.handler);
}

void Kitewing01App::Mission::on_event(const game3d::Event& event) {
    const game3d::PropSet& props = event;
    const u32 id = event.id;
    if (id == h("ActorHitsActor")) {
        game3d::Actor* source = props.get_actor(h("source"));
        game3d::Actor* target = props.get_actor(h("target"));
        if (!source || !target) {
            Log::warning("KTW1", "\"ActorHitsActor\" without its source or target, ignored\n");
            return;
        }
        const Vector3 direction = (target->world_position() - source->world_position()).safe_normalized();
        const char* action = props.get_string(h("action"));
        Game::Instance()->handle_melee_damage(action ? action : "", props.get_vector3f(h("pos")), direction,
                                              target->uid(), source->uid());
        return;
    }
    // The weapon actions, made once.
    static const ShortName pull("PullTriggerPrimary");
    static const ShortName release("ReleaseTriggerPrimary");
    if (id == h("ActorPullTrigger1") || id == h("ActorReleaseTrigger1") || id == h("ActorPullTrigger2") ||
        id == h("ActorReleaseTrigger2")) {
        const bool second = id == h("ActorPullTrigger2") || id == h("ActorReleaseTrigger2");
        const bool pulls = id == h("ActorPullTrigger1") || id == h("ActorPullTrigger2");
        send_weapon_action(props.get_actor(h("actor")), second ? "weapon2" : "weapon1", pulls ? pull : release);
        return;
    }
    if (id == h("ActorLanded"))
        return;
    if (id == h("LevelMapTaken")) {
        on__level_map_taken(props.get_actor(h("decor")));
        return;
    }
    if (id == h("WizardDied")) {
        game3d::World::set_boolean_var("FinalBossDefeated", true);
        unlock_achievement(TrophyLanternsBurnLow);
        return;
    }
    if (id == h("Nav_Continue")) {
        if (_pause_menu_active)
            set_pause_menu(false);
        return;
    }
    if (id == h("Nav_MainMenu")) {
        if (_pause_menu_active)
            set_pause_menu(false);
        if (Kitewing01App* application = app())
            application->switch_to(StageMainMenu);
        return;
    }
    if (id == h("ShowDialog")) {
        on__show_dialog(u32(props.get_int(h("trigger"))));
        return;
    }
    if (id == h("Nav_DialogFinished")) {
        on_dialog_finished();
        return;
    }
    if (id == h("TreasureCollected")) {
        on__treasure_collected(props.get_vector3f(h("position")));
        return;
    }
    // The handler table.
    build_event_handlers();
    if (const auto* entry = _event_handlers.find(id)) {
        (this->*(entry->value))(props);
        return;
    }
    if (_event_flags & 1u) {
        const char* name = game3d::EventRegistry::world().name(id);
        Log::warning(HandlerChannel, "ignoring unknown event \"%s\" [%08X]\n", name ? name : "<unknown-event>", id);
    }
}

void Kitewing01App::Mission::send_weapon_action(game3d::Actor* actor, const char* slot, const ShortName& action) {
    if (!actor)
        return;
    u32 count = 0;
    const game3d::Actor::AttachedActor* items = actor->attached_actors(count);
    if (!ASSERT_TEXT(count, "item.count()"))
        return;
    for (u32 i = 0; i < count; ++i) {
        if (strcasecmp(items[i].locator.text(), slot) != 0)
            continue;
        game3d::Actor* gun = items[i].actor;
        if (!ASSERT_TEXT(gun, "gun"))
            continue;
        if (!ASSERT_TEXT(gun->class_id() == game3d::Weapon::ClassName.hash(),
                         "item[i].actor->class_name() == game3d::Weapon::ClassName()"))
            continue;
        static_cast<game3d::Weapon*>(gun)->handle_command(action);
    }
}

void Kitewing01App::Mission::on__level_map_taken(game3d::Actor* decor) {
    if (!decor)
        return;
    if (decor->has_number_var(h("level_uid"))) {
        const i32 uid = i32(u32(decor->number_var(h("level_uid"))));
        if (Kitewing01App* application = app()) {
            const char16_t* name = application->level_name_by_uid(uid);
            application->unlock_level(uid);
            // "Unlocked level %s" with the level's name, in the banner's 124 characters.
            char16_t text[124];
            u32 n = 0;
            for (const char16_t* c = u"Unlocked level "; *c && n + 1 < 124; ++c)
                text[n++] = *c;
            for (const char16_t* c = name; c && *c && n + 1 < 124; ++c)
                text[n++] = *c;
            text[n] = 0;
            Notification::add_text(text);
        }
    }
    game3d::Actor::kill(decor);
}

void Kitewing01App::Mission::on__show_dialog(u32 trigger) {
    game3d::Actor* hero = player_actor(0);
    if (!hero || actor_flag(hero, "is_dying") || actor_flag(hero, "is_dead"))
        return;
    const char* name = game3d::Trigger::string_var(trigger, "dlg");
    if (!name || !*name) {
        Log::warning("KTW1", "trigger %u has no dialog, \"ShowDialog\" ignored\n", trigger);
        return;
    }
    const u32 hash = h(name);
    for (u32 shown : _shown_dialogs)
        if (shown == hash)
            return;
    _pending_dialog.assign(name);
    _pending_delay = DialogDelay;
    _pending_flags |= 1u;
}

void Kitewing01App::Mission::on__treasure_collected(const Vector3& position) {
    for (u32 i = 0; i < _treasures.count(); ++i) {
        TreasureRecord& treasure = _treasures[i];
        if (treasure.flags & TreasureRecord::flagCollected)
            continue;
        const f32 dx = treasure.position.x - position.x;
        const f32 dz = treasure.position.z - position.z;
        if (std::sqrt(dx * dx + dz * dz) < TreasureMatch) {
            treasure.flags |= TreasureRecord::flagCollected;
            // Its icon flies to its cell once the panel has placed the cells.
            if (treasure.flags & TreasureRecord::flagUiRectValid)
                start_treasure_flight(i);
            break;
        }
    }
    unlock_achievement(TrophyFirstTreasure);
}

void Kitewing01App::Mission::set_pause_menu(bool open) {
    if (open) {
        ASSERT(!_pause_menu_active);
        TimeLine::Instance()->freeze(true);
        CharPlayerController::lock_controls_all(true);
        _pause_menu_active = 1;
        if (Kitewing01App* application = app())
            application->play_ui_sound("ui--activate", 1.0f);
    } else {
        ASSERT(_pause_menu_active);
        CharPlayerController::lock_controls_all(false);
        TimeLine::Instance()->freeze(false);
        _pause_menu_active = 0;
    }
}

void Kitewing01App::Mission::on_dialog_finished() {
    // The pause menu keeps the world frozen and the controls locked until it closes.
    if (!_pause_menu_active) {
        CharPlayerController::lock_controls_all(false);
        TimeLine::Instance()->freeze(false);
    }
    if (_dashboard_was_active)
        _dashboard.set_active(true);
}

// ---- the handler table ----

void Kitewing01App::Mission::on__character_landed(const game3d::PropSet& props) {
    game3d::Actor* actor = props.get_actor(h("actor"));
    if (!actor || actor != player_actor(0))
        return;
    f32 v = std::fabs(props.get_vector3f("linear_velocity").y);
    if (!(v > 2.0f))
        return;
    v = clamp(v, 2.0f, 20.0f);
    const f32 d = v / 18.0f;
    const f32 duration = 1.7f - 0.5f * d * d;
    _scenic_cam.shake().add(Vector3(0.0f, -(1.2f * d * d + 0.2f), 0.0f), duration, 1.2f * duration);
}

void Kitewing01App::Mission::on__character_hit_wall(const game3d::PropSet& props) {
    game3d::Actor* actor = props.get_actor(h("actor"));
    if (!actor)
        return;
    const Vector3 point = props.get_vector3f(h("point"));
    const Vector3 normal = props.get_vector3f(h("normal"));
    const Vector3 velocity = props.get_vector3f("linear_velocity");
    f32 s = std::fabs(velocity.x * normal.x + velocity.y * normal.y + velocity.z * normal.z);
    if (!(actor->world_position().y > point.y) || !(s > 0.3f) || !(_shake_cooldown < 0.0f))
        return;
    s = clamp(s, 0.3f, 5.0f);
    const f32 e = s / 4.7f;
    const f32 a = 0.2f * e * e + 0.08f;
    const f32 t = 0.5f - 0.3f * e * e;
    Vector3 n(normal.x, 0.0f, normal.z);
    const f32 len = n.length();
    if (len > 1e-6f)
        n = Vector3(n.x / len, 0.0f, n.z / len);
    _scenic_cam.shake().add(Vector3(-a * n.x, -a * n.y, -a * n.z), t, 0.8f * t);
    _shake_cooldown = WallShakeCooldown;
}

void Kitewing01App::Mission::on__player_death_and_retry(const game3d::PropSet& props) {
    (void)props;
    if (_fading_out)
        return;
    _death_menu = 1;
    _death_menu_time = 0.0f;
    if (_player_ctrl[0])
        _player_ctrl[0]->lock_controls(true);
    // Without a hero the menu shows and no actor is touched.
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return;
    hero->clear_waypoints();
    hero->set_linear_velocity(Vector3(0.0f, 0.0f, 0.0f));
}

void Kitewing01App::Mission::on__actor_start_dying(const game3d::PropSet& props) {
    game3d::Actor* actor = props.get_actor(h("actor"));
    if (!actor)
        return;
    if (is_character(actor)) {
        Game::Instance()->start_death(actor->uid());
        return;
    }
    if (actor->class_id() == game3d::Decoration::ClassName.hash() ||
        actor->class_id() == game3d::Pawn::ClassName.hash())
        return;
    game3d::Actor::kill(actor);
}

void Kitewing01App::Mission::on__actor_died(const game3d::PropSet& props) {
    if (game3d::Actor* actor = props.get_actor(h("actor")))
        Game::Instance()->start_ghost_fade(actor->uid(), GhostFadeSeconds);
}

} // namespace ktw1
