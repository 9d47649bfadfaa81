// Kitewing01App::Mission: the pause menu, the death menu, the retry at the last checkpoint and the re-spawn that
// completes it when the retry's fade to black has ended.
#include "Game/App/kt_Mission.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/BoundingSphere.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/GameUI.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Config/kt_Param.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"

#include <cmath>
#include <cstdio>

namespace ktw1 {

namespace {

constexpr f32 LiveEpsilon = 1e-6f;
constexpr f32 RespawnShare = 0.1f;
// The death menu's opacity from which a click takes its buttons.
constexpr f32 ClickOpacity = 0.5f;


u32 h(const char* name) {
    return StringUtil::hash(name);
}

// A world number taken as a whole unsigned number; a negative or not-a-number value counts as 0.
u32 whole(f32 value) {
    if (!(value > 0.0f))
        return 0;
    return value < 4294967040.0f ? u32(value) : 0xFFFFFFFFu;
}

bool boss_level() {
    return game3d::World::boolean_var("BossLevel");
}

// The level file the stage plays, as start_level chooses it.
const char* level_file(const Kitewing01App* app) {
    if (!app)
        return "";
    const char* level = app->_game_mode == 1 ? app->_adventure_level.text() : app->_arena_level.text();
    return *level ? level : app->_default_level.text();
}

void ascii_to_utf16(const char* text, char16_t* out, u32 size) {
    u32 n = 0;
    for (; text && text[n] && n + 1 < size; ++n)
        out[n] = char16_t(u8(text[n]));
    if (size)
        out[n] = 0;
}

} // namespace

// ---- the rules as plain functions ----

u32 Kitewing01App::Mission::attempts_left(u32 max_retry, f32 respawn_count) {
    const u32 used = whole(respawn_count);
    return used < max_retry ? max_retry - used : 0;
}

f32 Kitewing01App::Mission::respawn_health(f32 cur_hp, f32 max_hp, bool boss) {
    if (boss)
        return max_hp;
    const f32 next = cur_hp - RespawnShare * max_hp;
    return next < LiveEpsilon ? RespawnShare * max_hp : next;
}

f32 Kitewing01App::Mission::respawn_height(f32 y, f32 hit_distance, f32 radius) {
    return (y + RespawnRayLift - hit_distance) + RespawnGroundGap + radius;
}

void Kitewing01App::Mission::respawn_notification_text(u32 max_retry, f32 respawn_count,
                                                       char16_t (&out)[AttemptsTextSize]) {
    // The retries left after this one (the count has already grown by the retry); never below 0.
    const u32 n = attempts_left(max_retry, respawn_count);
    char text[AttemptsTextSize];
    if (n == 0)
        snprintf(text, sizeof(text), "%s", "$IDS_LAST_ATTEMPT");
    else
        snprintf(text, sizeof(text), "$IDS_ATTEMPTS_LEFT : %u", n + 1);
    ascii_to_utf16(text, out, AttemptsTextSize);
}

// ---- the menu updater ----

Kitewing01App::Mission::MenuUpdater::MenuUpdater(Mission* stage) : _stage(stage) {
    set_enabled(true);
    set_run_when_frozen(true);
}

void Kitewing01App::Mission::MenuUpdater::update(f32 dt) {
    if (!_stage)
        return;
    const f32 s = dt * 0.001f;
    if (_stage->_pause_menu_active)
        _stage->pause_menu(s);
    else if (_stage->_death_menu)
        _stage->death_menu(s);
}

// ---- the menus ----

void Kitewing01App::Mission::pause_menu(f32 s) {
    Kitewing01App* application = app();
    const f32 b = ktw1_Param::instance().ui.button_height;
    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::begin_sizer(GameUI::orientVertical, 0.8f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::begin_sizer(GameUI::orientVertical, 0.0f, 3.4f * b, GameUI::sizerPanel);
    GameUI::label("$IDS_GAME_PAUSED", 1, 0.0f, b);
    GameUI::spacer(0.0f, 0.2f * b);
    GameUI::begin_sel_group(false);
    GameUI::focus_first();
    const bool resume = GameUI::button("$IDS_RETURN_TO_GAME", 0.0f, b);
    const bool main_menu = GameUI::button("$IDS_RETURN_TO_MAIN_MENU", 0.0f, b);
    GameUI::end_sel_group();
    GameUI::spacer(0.0f, 0.2f * b);
    GameUI::end_sizer();
    GameUI::spacer(0.0f, 0.0f);
    GameUI::end_sizer();
    GameUI::spacer(0.0f, 0.0f);
    GameUI::end_sizer();
    if (resume) {
        if (application)
            application->play_ui_sound("ui--back", 1.0f);
        set_pause_menu(false);
    } else if (main_menu) {
        if (application)
            application->play_ui_sound("ui--click", 1.0f);
        set_pause_menu(false);
    }
    GameUI::end_frame(s, nullptr);
    if (resume || main_menu)
        GameUI::reset();
    if (main_menu && application)
        application->switch_to(StageMainMenu);
}

void Kitewing01App::Mission::death_menu(f32 s) {
    Kitewing01App* application = app();
    const u32 max_retry = application ? application->max_retry_count() : 0;
    const u32 attempts = attempts_left(max_retry, game3d::World::number_var("RespawnCount"));
    const bool boss = boss_level();
    if (_dashboard.is_active())
        _dashboard.set_active(false);
    _death_menu_time += s;
    hold_fallen_hero();

    const f32 b = ktw1_Param::instance().ui.button_height;
    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::orientHorizontal, 0.0f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::begin_sizer(GameUI::orientVertical, 0.95f, 0.0f, GameUI::sizerPlain);
    GameUI::spacer(0.0f, 0.0f);
    GameUI::begin_sizer(GameUI::orientVertical, 0.0f, ((boss ? 1.0f : 2.0f) * 1.2f + 2.2f) * b, GameUI::sizerPanel);
    GameUI::label("$IDS_YOU_DIED", 1, 0.0f, b);
    GameUI::spacer(0.0f, 0.2f * b);
    if (!boss) {
        char line[AttemptsTextSize];
        snprintf(line, sizeof(line), "$IDS_ATTEMPTS_LEFT : %u", attempts);
        GameUI::label(line, 1, 0.0f, b);
        GameUI::spacer(0.0f, 0.2f * b);
    }
    GameUI::begin_sel_group(false);
    GameUI::focus_first();
    bool retry = false, restart = false;
    if (attempts != 0)
        retry = GameUI::button("$IDS_RETRY_CHECKPOINT", 0.0f, b);
    else
        restart = GameUI::button("$IDS_RESTART_LEVEL", 0.0f, b);
    bool world_map = GameUI::button("$IDS_RETURN_TO_WORLDMAP", 0.0f, b);
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer(0.0f, 0.0f);
    GameUI::end_sizer();
    GameUI::spacer(0.0f, 0.0f);
    GameUI::end_sizer();
    // A click that ends while the menu is still faint (drawn at less than half its opacity, its first second) is a
    // strike of the fight going on: it takes nothing. Enter and the pad's Cross take the menu at once.
    if ((retry || restart || world_map) && menu_opacity(true, _death_menu_time) < ClickOpacity &&
        GameUI::pointer_released()) {
        retry = restart = world_map = false;
    }
    const bool chosen = retry || restart || world_map;
    if (chosen && application)
        application->play_ui_sound("ui--click", 1.0f);
    GameUI::end_frame(s, nullptr);
    if (chosen)
        GameUI::reset();

    if (retry) {
        retry_at_checkpoint();
    } else if (restart) {
        unload_level();
        start_level();
    } else if (world_map) {
        _death_menu = 0;
        if (application)
            application->switch_to(StageWorldMap);
    }
}

void Kitewing01App::Mission::hold_fallen_hero() {
    game3d::Actor* hero = player_actor(0);
    game3d::PhysicalRepresentation* physical = hero ? hero->physical_representation() : nullptr;
    RigidBody* body = physical ? physical->part_rigid_body(0) : nullptr;
    if (!body || body->is_removed() || !hero->has_tag(game3d::Actor::tag_mask("Falling")))
        return;
    // Out of sight below the place of his fall, or close to a side of the level's area (a walk he was on carries
    // him on while he falls).
    const AABB& area = Game::Instance()->area();
    const Vector3 p = hero->world_position();
    const f32 gap = DeathFallAreaGap;
    const bool near_side = p.x < area.min_pt.x + gap || p.x > area.max_pt.x - gap || p.y < area.min_pt.y + gap ||
                           p.z < area.min_pt.z + gap || p.z > area.max_pt.z - gap;
    if (!near_side && !(p.y < _death_fall_from - DeathFallDepth))
        return;
    physical->set_linear_velocity(Vector3(0.0f, 0.0f, 0.0f));
    physical->set_collision_active(false);
    physical->disable_physics();
}

// ---- the retry and the re-spawn ----

void Kitewing01App::Mission::retry_at_checkpoint() {
    Kitewing01App* application = app();
    Game* game = Game::Instance();
    const u32 i = whole(game3d::World::number_var("LastCheckpoint"));
    const Array<Game::MarkerInfo>& checkpoints = game->checkpoint_info();
    const l3d::Marker* checkpoint = i < checkpoints.count() ? checkpoints[i].marker : nullptr;
    const bool boss = boss_level();
    const u32 max_retry = application ? application->max_retry_count() : 0;
    const f32 respawn_count = game3d::World::number_var("RespawnCount");
    ASSERT_TEXT(whole(respawn_count) < max_retry, "respawn_cnt < app()->_max_retry_count()");
    if (!boss)
        game3d::SharedData::world().set_number_var(game3d::World::VarOwner, "RespawnCount", respawn_count + 1.0f);

    // The death is in the log since it happened; the re-spawn is the attempt's last line, under the level's id.
    game->take_logged_death();
    log_segment("re-spawning at checkpoint %u", i);
    stop_segment();
    start_segment(application ? u32(application->level_uid_by_config(level_file(application))) : NoSegment,
                  SegmentName);

    game3d::Actor* hero = player_actor(0);
    if (!hero) {
        _death_menu = 0;
        return;
    }
    const u32 cur_hash = h("cur_hp"), max_hash = h("max_hp");
    const f32 max_hp = hero->number_var(max_hash);
    const f32 health = respawn_health(hero->number_var(cur_hash), max_hp, boss);

    _fade.start(0.0f, 1.0f, _respawn_fade_time);
    _fading_out = 1;
    _respawning = 1;
    if (checkpoint) {
        _respawn_xform = Matrix4();
        _respawn_xform.set_column(3, checkpoint->position);
    } else {
        _respawn_xform = hero->world_xform();
    }

    hero->set_linear_velocity(Vector3(0.0f, 0.0f, 0.0f));
    hero->clear_waypoints();
    if (game3d::Character* character = game3d::Character::find_live(hero->uid())) {
        character->reset_velocities();
        character->set_primary_action_value("walk", 1.0f);
    }
    hero->set_tag(game3d::Actor::tag_mask("NonAttackable"));
    hero->set_tag(game3d::Actor::tag_mask("Respawning"));
    CharPlayerController::lock_controls_all(true);

    game3d::SharedData::actors().set_number_var(hero->uid(), cur_hash, health);
    const f32 shown_max = hero->number_var(max_hash);
    _hud.set_health(shown_max != 0.0f ? hero->number_var(cur_hash) / shown_max : 0.0f);

    Vector3 at = _respawn_xform.translation();
    f32 distance = -1.0f;
    if (ClipMesh* clip = PhysWorld::Instance()->clipmesh())
        clip->ray_test(Vector3(at.x, at.y + RespawnRayLift, at.z), Vector3(0.0f, -1.0f, 0.0f), distance);
    if (distance >= 0.0f) {
        BoundingSphere sphere;
        hero->center(sphere);
        at.y = respawn_height(at.y, distance, sphere.radius);
        _respawn_xform.set_column(3, at);
    }
    _death_menu = 0;
}

void Kitewing01App::Mission::respawn() {
    const bool boss = boss_level();
    if (boss) {
        const u32 human = game3d::Actor::tag_mask("HumanControlled"),
                  friendly = game3d::Actor::tag_mask("PlayerFriendly");
        Array<game3d::Actor*> doomed;
        for (game3d::Actor* actor : game3d::ActorList::live())
            if (actor && !actor->has_tag(human) && !actor->has_tag(friendly))
                doomed.push_back(actor);
        for (game3d::Actor* actor : doomed)
            game3d::Actor::kill(actor);
        for (u32 k = 0; k < game3d::SpawnPoint::count(); ++k)
            if (game3d::SpawnPoint* point = game3d::SpawnPoint::get(k))
                game3d::SpawnPoint::set_enabled(point, true);
    }
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return;
    // The checkpoint's place with no rotation, or where the hero was with its own.
    hero->set_world_matrix(_respawn_xform, true);
    hero->snap_to_ground();
    if (game3d::Character* character = game3d::Character::find_live(hero->uid())) {
        character->force_primary_action("idle", 1.0f);
        // The walk he was on while out of the physics world moved him nowhere: it does not carry him off from here.
        character->add_root_motion(-character->root_motion());
    }
    Game::Instance()->cure_player(hero->uid());
    // A race's controllers search the path only from the edge they found last: from a checkpoint behind it they
    // would find nothing and leave the hero standing. The path is searched again from its start.
    if (Game::Instance()->level_type() == Game::levelRace)
        for (u32 slot = 0; slot < MaxPlayerCount; ++slot)
            _race_ctrl[slot].set_graph(Game::Instance()->path());
    for (u32 n = 0; n < RespawnCameraSteps; ++n)
        _cam_ctrl->update(100.0f);
    _fading_in = 1;
    _fade.start(1.0f, 0.0f, _respawn_fade_time);
    CharPlayerController::lock_controls_all(false);
    if (boss)
        return;

    Vector3 place;
    const u32 lift_hash = h("ui.notification_y");
    if (hero->has_number_var(lift_hash)) {
        place = hero->world_position();
        place.y += hero->number_var(lift_hash);
    } else {
        BoundingSphere sphere;
        hero->center(sphere);
        place = sphere.center;
        place.y += 0.5f * sphere.radius;
    }
    Kitewing01App* application = app();
    char16_t text[AttemptsTextSize];
    respawn_notification_text(application ? application->max_retry_count() : 0,
                              game3d::World::number_var("RespawnCount"), text);
    Notification::add_message(place.x, place.y, place.z, "retry", text);
}

bool Kitewing01App::GameLink::game_paused() {
    const Mission* mission = dynamic_cast<const Mission*>(_app._mission);
    return mission && mission->pause_menu_active();
}

} // namespace ktw1
