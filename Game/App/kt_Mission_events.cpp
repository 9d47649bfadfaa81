// The mission stage's world events: its own list of names first (melee hits, footsteps by the ground's surface,
// weapon triggers, pickups, the wizard boss, dialogs, navigation, developer events), then the table of member
// handlers (camera shakes of landings and wall hits, projectile, missile and area-damage hits, the death menu after a
// fall, dying and dead actors handed to the game module).
#include "Game/App/kt_Mission.h"
#include "Core/app/Updatable.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_Decoration.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Game3D/Kinds/g_Weapon.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace ktw1 {

namespace {

using game3d::SharedData;

constexpr const char* HandlerChannel = "EventHandlerImpl";
constexpr u32 TrophyFirstTreasure = 0;
constexpr u32 TrophyLanternsBurnLow = 26;
constexpr f32 TreasureMatch = 0.01f;
constexpr f32 DialogDelay = 0.5f;
constexpr f32 GhostFadeSeconds = 6.0f;
constexpr f32 WallShakeCooldown = 0.5f;
constexpr f32 ProbeReach = 1000.0f;
constexpr f32 DefaultProjectileImpulse = 5000.0f;
constexpr u32 MaxSummonPoints = 8;
constexpr u32 MaxSummonDraws = 100;
constexpr f32 SummonedHealth = 20.0f;
constexpr f32 Pi = 3.14159265358979f;

// The footstep sets: surface value, effect, the sounds' pattern (%d from 1) and gain; the first is the default.
struct FootstepSpec {
    u32 surface;
    const char* effect;
    const char* sounds;
    f32 gain;
};
constexpr FootstepSpec FootstepSpecs[] = {
    {0, "FootStep.default", "footstep--default-%d", 1.0f},
    {1, "FootStep.grass", "footstep'small-grass-%02d", 0.35f},
    {2, "FootStep.grass-dark", "footstep'small-grass-%02d", 0.35f},
    {3, "FootStep.default", "footstep'small-wood-%02d", 0.35f},
    {4, "FootStep.default", "footstep'small-stone-%02d", 0.35f},
};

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

SharedData& vars() {
    return game3d::SharedData::actors();
}

bool has_number(const game3d::Actor* actor, const char* name) {
    return actor && vars().has_number_var(actor->uid(), name);
}

f32 number(const game3d::Actor* actor, const char* name) {
    return actor ? vars().number_var(actor->uid(), name) : 0.0f;
}

// The actor's string variable, or null without one.
const char* string_of(const game3d::Actor* actor, const char* name) {
    if (!actor || !vars().has_string_var(actor->uid(), name))
        return nullptr;
    return vars().string_var(actor->uid(), name);
}

bool tagged(const game3d::Actor* actor, const char* tag) {
    return actor && actor->has_tag(game3d::Actor::tag_mask(tag));
}

// Normalised when longer than 1e-6, else unchanged.
Vector3 normalised(const Vector3& v) {
    const f32 len = v.length();
    return len > 1e-6f ? Vector3(v.x / len, v.y / len, v.z / len) : v;
}

// The identity rotation at the point.
Matrix4 placed(const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    return m;
}

game3d::Character* as_character(game3d::Actor* actor) {
    return is_character(actor) ? static_cast<game3d::Character*>(actor) : nullptr;
}

// Walks the character off its push unless it already walks.
void walk_off(game3d::Character* character) {
    if (!character || character->primary_action_active("walk"))
        return;
    character->set_primary_action("walk", 1.0f);
    character->set_primary_action_auto_deactivation("walk", true);
}

} // namespace

void Kitewing01App::Mission::build_event_handlers() {
    if (_event_handlers.count())
        return;
    struct Entry {
        const char* name;
        EventHandler handler;
    };
    // The table in its order: ten names for nine handlers.
    static const Entry entries[] = {
        {"CharacterHitWall", &Mission::on__character_hit_wall},
        {"CharacterLanded", &Mission::on__character_landed},
        {"ProjectileHitObject", &Mission::on__projectile_hit_object},
        {"ProjectileHitWorld", &Mission::on__projectile_hit_world},
        {"MissileHitWorld", &Mission::on__missile_hit},
        {"MissileHitObject", &Mission::on__missile_hit},
        {"AreaDamage", &Mission::on__area_damage},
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
    if (id == h("ActorLFootStep") || id == h("ActorRFootStep")) {
        game3d::Actor* actor = props.get_actor(h("actor"));
        if (is_character(actor))
            play_footstep(actor, id == h("ActorLFootStep") ? "l_foot" : "r_foot");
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
    if (id == h("OmniShockWave")) {
        on__shock_wave(props.get_actor(h("actor")), "ShockWaveOmni", true);
        return;
    }
    if (id == h("WizardPush")) {
        on__shock_wave(props.get_actor(h("actor")), "WizardPush", false);
        return;
    }
    if (id == h("WizardSummon")) {
        on__wizard_summon(props.get_actor(h("actor")));
        return;
    }
    if (id == h("WizardHurl")) {
        on__wizard_hurl(props.get_actor(h("actor")));
        return;
    }
    if (id == h("EvilMissileHitObject")) {
        on__evil_missile_hit(props.get_actor(h("missile")), props.get_actor(h("actor")));
        return;
    }
    if (id == h("EvilMissileHitWorld")) {
        on__evil_missile_hit(props.get_actor(h("missile")), nullptr);
        return;
    }
    if (id == h("WizardDied")) {
        game3d::World::set_boolean_var("FinalBossDefeated", true);
        unlock_achievement(TrophyLanternsBurnLow);
        return;
    }
    if (id == h("DBG_EnableControllerScripting")) {
        CharPlayerController* controller = char_controller(0);
        if (player_actor(0) && controller) {
            controller->set_scripted_mode(true);
            Log::write("player-controller scripted-mode enabled\n");
        }
        return;
    }
    if (id == h("DBG_ShootToActor")) {
        CharPlayerController* controller = char_controller(0);
        if (player_actor(0) && controller) {
            const u32 target = u32(props.get_int(h("target_uid")));
            controller->shoot_to(target);
            Log::write("shoot to {%u}\n", target);
        }
        return;
    }
    if (id == h("DBG_DumpStats")) {
        ScriptEnv::Instance()->print_memory_usage();
        return;
    }
    if (id == h("EnableRunAndGun")) {
        if (CharPlayerController* controller = char_controller(0); controller && _player_ctrl[0])
            controller->set_run_and_gun(true);
        return;
    }
    if (id == h("DisableRunAndGun")) {
        if (CharPlayerController* controller = char_controller(0))
            controller->set_run_and_gun(false);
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
        // Handlers may raise events of their own (a damage that starts a dying): the outer one is restored.
        const u32 outer = _handling_event;
        _handling_event = id;
        (this->*(entry->value))(props);
        _handling_event = outer;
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
    // A death by a hit is in the log already; a fall is written now, at the time it happens.
    if (Game* game = Game::Instance(); game && !_death_menu && !game->take_logged_death())
        log_segment("player death by \"%s\"", "Fall");
    _death_menu = 1;
    _died_since_update = 1;
    _death_menu_time = 0.0f;
    if (_player_ctrl[0])
        _player_ctrl[0]->lock_controls(true);
    // Without a hero the menu shows and no actor is touched.
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return;
    hero->clear_waypoints();
    hero->set_linear_velocity(Vector3(0.0f, 0.0f, 0.0f));
    if (game3d::PhysicalRepresentation* physical = hero->physical_representation()) {
        physical->set_linear_velocity(Vector3(0.0f, 0.0f, 0.0f));
        physical->set_angular_velocity(Vector3(0.0f, 0.0f, 0.0f));
        if (tagged(hero, "Falling")) {
            // It keeps falling out of sight.
            physical->set_linear_velocity(Vector3(0.0f, -1.0f, 0.0f));
            physical->set_part_force(0, Vector3(0.0f, -20.0f, 0.0f));
            _death_fall_from = hero->world_position().y;
        } else {
            physical->set_collision_active(false);
            physical->disable_physics();
        }
    }
    game3d::ActorList::enable_world_bouncing(hero->uid(), false);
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

// ---- the boss and the developer events ----

CharPlayerController* Kitewing01App::Mission::char_controller(u32 slot) const {
    if (slot >= MaxPlayerCount || !_char_ctrl[slot])
        return nullptr;
    for (u32 i = 0; i < CharPlayerController::instance_count(); ++i) {
        CharPlayerController* controller = CharPlayerController::instance(i);
        if (controller && static_cast<PlayerController*>(controller) == _char_ctrl[slot])
            return controller;
    }
    return nullptr;
}

void Kitewing01App::Mission::on__shock_wave(game3d::Actor* actor, const char* subclass, bool effect) {
    if (!actor)
        return;
    const Matrix4& world = actor->world_xform();
    const Vector3 axis = normalised(world.column(2));
    const Vector3 at = actor->world_position() + axis * 0.5f;
    const Matrix4 transform = placed(at);
    const game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make("AreaDamage", subclass, transform, nullptr);
    game3d::Actor::create(&desc);
    if (effect)
        game3d::Effect::spawn("Hit.Blunt", transform);
}

void Kitewing01App::Mission::on__wizard_summon(game3d::Actor* wizard) {
    if (!wizard)
        return;
    // One generator for the rest of the process: the summons of later levels continue its sequence.
    static RandomTinyMT random;
    const Array<Game::MarkerInfo>& points = Game::Instance()->enemy_spawn_info();
    const u32 n = points.count();
    u32 count = has_number(wizard, "SummonCount") ? u32(number(wizard, "SummonCount")) : 1u;
    // Nobody rises without spawn points, and at most as many as the used-point list holds.
    if (count == 0 || n == 0)
        return;
    if (count > MaxSummonPoints)
        count = MaxSummonPoints;
    u32 used[MaxSummonPoints];
    u32 used_count = 0;
    u32 draws = 0;
    game3d::Actor* hero = player_actor(0);
    for (u32 k = 0; k < count; ++k) {
        i32 index = -1;
        while (draws < MaxSummonDraws) {
            ++draws;
            const u32 drawn = u32(random.next_int(i32(n)));
            bool taken = false;
            for (u32 u = 0; u < used_count; ++u)
                taken = taken || used[u] == drawn;
            if (!taken) {
                index = i32(drawn);
                break;
            }
        }
        if (index < 0)
            return;
        const l3d::Marker* marker = points[u32(index)].marker;
        const Vector3 at = marker ? marker->position : Vector3(0.0f, 0.0f, 0.0f);
        static const char* const Kinds[] = {"Skeleton", "SmallRabbit", "SmallRat"};
        const u32 kind = u32(random.next_int(3)) % 3u;
        game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make("Character", Kinds[kind], placed(at), nullptr);
        desc.boolean_vars[0] = {h("from_ground"), 1};
        desc.boolean_vars[1] = {h("immediate_attack"), 1};
        desc.boolean_var_count = 2;
        game3d::Effect::spawn_at("SpawnEnemyFromGround", at.x, at.y, at.z);
        Game::Instance()->add_temp_ground_decal("FX.hitmark_spawn", 3.0f, at.x, at.y, at.z, 0.7f, 2.1f);
        game3d::Actor* enemy = game3d::Actor::create(&desc);
        if (game3d::Character* character = as_character(enemy)) {
            character->force_primary_action("hide", 1.0f);
            character->set_tag(game3d::Actor::tag_mask("Gang2"));
            vars().set_number_var(character->uid(), "max_hp", SummonedHealth);
            vars().set_number_var(character->uid(), "cur_hp", SummonedHealth);
            game3d::Character::ensure_pose_valid_by_uid(character->uid());
            if (hero) {
                const Vector3 target = hero->world_position();
                game3d::Character::rotate_to_point(character->uid(), target.x, target.y, target.z);
            }
        }
        used[used_count++] = u32(index);
    }
}

void Kitewing01App::Mission::on__wizard_hurl(game3d::Actor* wizard) {
    game3d::Character* character = as_character(wizard);
    if (!character)
        return;
    const Matrix4 palm = character->bone_transform("r_palm");
    const Vector3 forward = game3d::Actor::forward_direction(character->uid());
    Matrix4 at = Matrix4::from_direction(forward, Vector3(0.0f, 1.0f, 0.0f));
    at.set_column(3, palm.translation());
    game3d::Actor::spawn("Missile", "Fireball-Evil", &at, nullptr);
}

void Kitewing01App::Mission::on__evil_missile_hit(game3d::Actor* missile, game3d::Actor* actor) {
    if (!missile)
        return;
    if (actor && tagged(actor, "HumanControlled")) {
        Game::Instance()->inflict_damage(actor->uid(), number(missile, "damage"), missile->uid());
        if (game3d::Character* character = as_character(actor))
            character->set_additive_action("take-damage1", 1.0f);
    }
    game3d::Effect::spawn("Hit.EvilFireball", placed(missile->world_position()));
}

// ---- footsteps ----

void Kitewing01App::Mission::create_footstep_sets() {
    release_footstep_sets();
    const auto fill = [](FootstepSet& set, const FootstepSpec& spec) {
        set.surface = spec.surface;
        set.effect.assign(spec.effect);
        for (u32 v = 0; v < FootstepSoundCount; ++v) {
            char name[32];
            snprintf(name, sizeof(name), spec.sounds, int(v + 1));
            set.sounds[v].assign(name);
        }
        set.gain = spec.gain;
        set.node_count = FootstepNodeCount;
        for (Sound3D*& node : set.nodes)
            node = new Sound3D();
        set.last_variant = -1;
    };
    fill(_footstep_default, FootstepSpecs[0]);
    for (u32 i = 1; i < sizeof(FootstepSpecs) / sizeof(FootstepSpecs[0]); ++i) {
        _footstep_sets.push_back(FootstepSet());
        FootstepSet& set = _footstep_sets[_footstep_sets.count() - 1];
        set.enabled = 1;
        fill(set, FootstepSpecs[i]);
    }
}

void Kitewing01App::Mission::release_footstep_sets() {
    const auto release = [](FootstepSet& set) {
        for (Sound3D*& node : set.nodes) {
            delete node;
            node = nullptr;
        }
        set.node_count = 0;
    };
    for (u32 i = 0; i < _footstep_sets.count(); ++i)
        release(_footstep_sets[i]);
    _footstep_sets.clear();
    release(_footstep_default);
}

Vector3 Kitewing01App::Mission::probe_footstep_surface(f32 x, f32 y, f32 z, u32& surface) {
    ClipMesh* mesh = PhysWorld::Instance()->clipmesh();
    if (!mesh)
        return Vector3(x, y, z);
    f32 distance = 0.0f;
    const i32 triangle = mesh->ray_test(Vector3(x, y, z), Vector3(0.0f, -1.0f, 0.0f), distance);
    if (triangle < 0)
        return Vector3(x, y, z);
    surface = mesh->object_tag_value(mesh->triangle_material(u32(triangle)), mesh->tag_by_name("FootStep"));
    return Vector3(x, y - distance, z);
}

void Kitewing01App::Mission::play_footstep(game3d::Actor* actor, const char* bone) {
    game3d::Character* character = as_character(actor);
    if (!ASSERT_TEXT(character, "actor->class_name() == game3d::Character::ClassName()"))
        return;
    const Vector3 foot = character->bone_transform(bone).translation();
    const Matrix4& world = character->world_xform();
    const Vector3 direction = normalised(normalised(world.column(1)) - normalised(world.column(2)) * 0.25f);
    u32 surface = 0;
    const f32 ground = probe_footstep_surface(foot.x, foot.y, foot.z, surface).y;
    FootstepSet* set = &_footstep_default;
    for (u32 i = 0; i < _footstep_sets.count(); ++i) {
        if (_footstep_sets[i].surface == surface && _footstep_sets[i].enabled == 1) {
            set = &_footstep_sets[i];
            break;
        }
    }
    ps_Render::set_ground_y(ground);
    game3d::Effect::spawn_directed(set->effect.text(), foot, direction);
    for (u32 n = 0; n < set->node_count && n < FootstepNodeCount; ++n) {
        Sound3D* node = set->nodes[n];
        if (!node || node->is_playing())
            continue;
        // Variant 0 after any other; after 0 a random different one, drawn at most 20 times.
        i32 variant = 0;
        if (set->last_variant == 0) {
            variant = set->rng.next_int(4);
            for (u32 draw = 1; draw < 20 && variant == set->last_variant; ++draw)
                variant = set->rng.next_int(4);
        }
        if (!node->set_buffer(set->sounds[u32(variant) % FootstepSoundCount].text()))
            continue;
        node->set_world_matrix(placed(foot));
        node->set_gain(set->gain);
        node->set_looping(false);
        node->play();
        set->last_variant = variant;
        return;
    }
}

// ---- projectiles, missiles and area damage ----

f32 Kitewing01App::Mission::trash_impulse(f32 impulse, f32 offset, f32 radius) {
    const f32 q = radius > 1e-6f ? clamp(offset / radius, 0.0f, 1.0f) : 1.0f;
    return impulse + (0.25f * impulse - impulse) * (3.0f - 2.0f * q) * q * q;
}

f32 Kitewing01App::Mission::area_push_scale(f32 energy) {
    return 0.3f + 0.7f * (3.0f - 2.0f * energy) * energy * energy;
}

void Kitewing01App::Mission::on__projectile_hit_object(const game3d::PropSet& props) {
    game3d::Actor* projectile = props.get_actor(h("prj"));
    game3d::Actor* actor = props.get_actor(h("actor"));
    if (!projectile || !actor)
        return;
    const Vector3 pos = props.get_vector3f(h("pos"));
    bool impulse = !tagged(actor, "Immovable");
    game3d::Character* character = as_character(actor);
    if (character) {
        if (!actor_flag(actor, "is_dying") && !actor_flag(actor, "is_dead"))
            character->set_additive_action(_projectile_random.next_int(2) ? "take-damage2" : "take-damage1", 1.0f);
        if (character->any_action_in_range("non_attackable"))
            impulse = false;
    }
    game3d::Effect::spawn_by_id(h("Hit.Fireball"), placed(pos));
    if (impulse) {
        const Vector3 from = projectile->world_position();
        const Vector3 d = normalised(Vector3(pos.x - from.x, 0.0f, pos.z - from.z));
        f32 f = number(projectile, "impulse");
        if (f < 1e-6f)
            f = DefaultProjectileImpulse;
        actor->add_dyn_response_impulse(d.x * f, d.y * f, d.z * f);
        walk_off(character);
    }
    if (tagged(actor, "Destructible")) {
        const Vector3 at = actor->world_position();
        if (const char* effect = string_of(actor, "break_fx"))
            game3d::Effect::spawn(effect, placed(at));
        actor->hide_representation_part(0, true);
        actor->hide_representation_part(1, false);
        actor->start_representation_part_animation(1, "fracture", false);
        actor->activate_collision(true);
        const f32 gold = number(actor, "gold");
        const char* coin = std::fabs(gold - 2.0f) <= 1e-6f    ? "CoinSilver"
                           : std::fabs(gold - 10.0f) <= 1e-6f ? "CoinGold"
                                                              : nullptr;
        if (coin)
            game3d::Actor::spawn_at("Decoration", coin, at.x, at.y, at.z, nullptr);
        vars().set_boolean_var(actor->uid(), "ignored_target", true);
    } else if (tagged(actor, "Trash")) {
        Vector3 f = normalised(projectile->world_xform().column(2));
        const Vector3 r = pos - actor->world_position();
        BoundingSphere sphere;
        actor->center(sphere);
        const f32 i = trash_impulse(number(projectile, "trash_impulse"), r.length(), sphere.radius);
        if (f.y < 1e-6f) {
            const Vector3 level(f.x, 0.0f, f.z);
            if (level.length() > 1e-6f)
                f = normalised(level);
        }
        actor->apply_impulse(f.x * i, f.y * i, f.z * i, r.x, r.y, r.z);
    }
    if (const char* splash = string_of(projectile, "splash_subcls")) {
        const game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make("AreaDamage", splash, placed(pos), nullptr);
        game3d::Actor::create(&desc);
    }
    Game::Instance()->apply_damage(projectile, actor, 0.0f);
    game3d::Actor::kill(projectile);
}

void Kitewing01App::Mission::on__projectile_hit_world(const game3d::PropSet& props) {
    game3d::Actor* projectile = props.get_actor(h("prj"));
    const i32 face = props.get_int(h("face"));
    const Vector3 pos = props.get_vector3f(h("pos"));
    const Vector3 normal = props.get_vector3f(h("normal"));
    Matrix4 hit = Matrix4::from_direction(normal);
    hit.set_column(3, pos);
    ps_Manager::Instance()->set_ground_y(normal.y > 0.8f ? pos.y - 0.01f : 0.0f);
    game3d::Effect::spawn("Hit.Fireball", hit);
    game3d::Effect::spawn("Burn.Fire1", hit);
    ClipMesh* mesh = PhysWorld::Instance()->clipmesh();
    if (projectile && mesh && has_number(projectile, "decal_size")) {
        const i32 object = face < 0 ? -1 : mesh->triangle_material(u32(face));
        const u32 ground = mesh->tag_mask("Ground");
        if (object != -1 && mesh->material_has_tags(u32(object), ground)) {
            const u32 type = mesh->object_tag_value(object, mesh->tag_by_name("DecalType"));
            const char* image = type == 0 ? "FX.hitmark1" : type == 1 ? "FX.hitmark2" : nullptr;
            if (image) {
                f32 size = number(projectile, "decal_size");
                if (size < 1e-6f)
                    size = 0.1f;
                game3d::DecalRequest request;
                request.position = pos + normal * (0.1f + size);
                request.direction = Vector3(-normal.x, -normal.y, -normal.z);
                request.size = size;
                request.reach = 2.0f * size;
                request.fade_in = 0.1f;
                request.fade_out = 1.0f;
                request.life = 15.0f;
                request.flags = game3d::DecalRequest::requestFadeIn | game3d::DecalRequest::requestTemporary;
                TextureImage picture;
                picture.construct(image);
                Game::Instance()->add_decal(picture, request);
            }
        }
    }
    if (projectile)
        game3d::Actor::kill(projectile);
}

void Kitewing01App::Mission::on__missile_hit(const game3d::PropSet& props) {
    game3d::Actor* missile = props.get_actor(h("missile"));
    const Vector3 pos = props.get_vector3f(h("pos"));
    const Vector3 dir = props.get_vector3f(h("dir"));
    Matrix4 transform = Matrix4::from_direction(dir);
    transform.set_column(3, pos);
    const game3d::ActorCreateDesc desc =
        game3d::ActorCreateDesc::make("AreaDamage", "CannonBallExplosion", transform, nullptr);
    // Only a hit on the world scorches it.
    const bool world = _handling_event == h("MissileHitWorld");
    if (world && has_number(missile, "decal_size")) {
        f32 s = number(missile, "decal_size");
        if (s < 1e-6f)
            s = 0.1f;
        ClipMesh* mesh = PhysWorld::Instance()->clipmesh();
        game3d::DecalRequest request;
        request.position = pos + dir * (0.1f + s);
        request.direction = Vector3(-dir.x, -dir.y, -dir.z);
        request.size = 3.0f;
        request.reach = 2.0f * s;
        request.max_angle = 30.0f * Pi / 180.0f;
        request.tag_mask = mesh ? mesh->tag_mask("ground") : 0xFFFFFFFFu;
        request.fade_in = 0.1f;
        request.fade_out = 0.1f;
        request.life = 1000.0f;
        request.flags = game3d::DecalRequest::requestFacingTest | game3d::DecalRequest::requestTagTest;
        _hitmark.construct("FX.hitmark_explosion");
        Game::Instance()->add_decal(_hitmark, request);
    }
    if (has_number(missile, "cam_shake_offset") && has_number(missile, "cam_shake_duration") &&
        has_number(missile, "cam_shake_period") && _cam_ctrl)
        _cam_ctrl->shake().add(Vector3(0.0f, number(missile, "cam_shake_offset"), 0.0f),
                               number(missile, "cam_shake_duration"), number(missile, "cam_shake_period"));
    u32 surface = 0;
    const Vector3 ground = probe_footstep_surface(pos.x, pos.y, pos.z, surface);
    ps_Manager::Instance()->set_ground_y(ground.y + 0.2f);
    game3d::Actor::create(&desc);
}

void Kitewing01App::Mission::on__area_damage(const game3d::PropSet& props) {
    game3d::Actor* area = props.get_actor(h("area"));
    game3d::Actor* actor = props.get_actor(h("actor"));
    if (!area || !actor)
        return;
    const Vector3 dir = props.get_vector3f(h("dir"));
    if (game3d::Character* character = as_character(actor)) {
        Game::Instance()->apply_damage(area, actor, 0.0f);
        if (actor_flag(actor, "is_dying") || tagged(actor, "Respawning") || !has_number(area, "impulse"))
            return;
        const f32 e = number(area, "energy");
        const f32 k = area_push_scale(e) * number(area, "impulse");
        actor->add_dyn_response_impulse(dir.x * k, dir.y * k, dir.z * k);
        walk_off(character);
        return;
    }
    if (actor->class_id() != game3d::Pawn::ClassName.hash() || !tagged(actor, "Trash"))
        return;
    BoundingSphere sphere;
    actor->center(sphere);
    const f32 hr = 0.2f * sphere.radius;
    Vector3 o;
    o.x = _area_random.next_float(2.0f * hr) - hr;
    o.y = _area_random.next_float(2.0f * hr) - hr;
    o.z = _area_random.next_float(2.0f * hr) - hr;
    const f32 i = trash_impulse(number(area, "trash_impulse"), o.length(), sphere.radius);
    const Vector3 push = normalised(Vector3(dir.x, 0.6f, dir.z));
    actor->apply_impulse(push.x * i, push.y * i, push.z * i, o.x, o.y, o.z);
}

} // namespace ktw1
