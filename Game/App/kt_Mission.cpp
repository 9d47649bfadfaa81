// The mission stage: its visits, its level start and end, its frame rules, its players and its treasure list.
#include "Game/App/kt_Mission.h"

#include "Core/app/Core.h"
#include "Core/da/Configurable.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/AABB.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_Timer.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";

struct IconRow {
    const char* subclass;
    const char* image;
};
constexpr IconRow PickupIcons[Kitewing01App::Mission::PickupIconCount] = {
    {"CoinSilver", "ui.icon-silver"},
    {"CoinGold", "ui.icon-gold"},
    {"Chest", "ui.icon-gold"},
    {"Forest'DestructibleStump1", "ui.icon-gold"},
    {"Forest'DestructibleStump2", "ui.icon-gold"},
    {"DestructibleStone1", "ui.icon-gold"},
    {"DestructibleStone2", "ui.icon-gold"},
    {"Treasure-CrowGold", "ui.icon-crown-gold"},
    {"Treasure-CrownBronze", "ui.icon-crown-gold"},
    {"Treasure-CrownSilver", "ui.icon-crown-gold"},
    {"Treasure-CupGold", "ui.icon-cup-gold"},
    {"Treasure-CupBronze", "ui.icon-cup-gold"},
    {"Treasure-CupSilver", "ui.icon-cup-gold"},
    {"Treasure-LampGold", "ui.icon-lamp-gold"},
    {"Treasure-LampBronze", "ui.icon-lamp-gold"},
    {"Treasure-LampSilver", "ui.icon-lamp-gold"},
    {"Treasure-RingGold", "ui.icon-ring-gold"},
    {"Treasure-RingBronze", "ui.icon-ring-gold"},
    {"Treasure-RingSilver", "ui.icon-ring-gold"},
    {"Treasure-VaseGold", "ui.icon-vase-gold"},
    {"Treasure-VaseBronze", "ui.icon-vase-gold"},
    {"Treasure-VaseSilver", "ui.icon-vase-gold"},
    {"Totem1", "ui.icon-gold"},
};

void set_world_number(const char* name, f32 value) {
    game3d::SharedData::world().set_number_var(game3d::World::VarOwner, name, value);
}

Quaternion identity_rotation() {
    return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace

// ---- the rules as plain functions ----

u32 Kitewing01App::Mission::treasure_kind(i32 gold) {
    if (gold < 3)
        return 0;
    // 15 is left open between the two ranges; it joins the middle one.
    return gold <= 15 ? 1 : 2;
}

f32 Kitewing01App::Mission::regenerated_health(f32 cur_hp, f32 max_hp, f32 s, f32 period) {
    // A period of 0 or less would divide by zero or drain the hero: nothing is regenerated.
    if (!(period > 0.0f))
        return cur_hp;
    const f32 next = cur_hp + s / period * max_hp;
    return next < max_hp ? next : max_hp;
}

Kitewing01App::Mission::StartCommand Kitewing01App::Mission::start_command(u32 i, const char* marker_name) {
    StartCommand command;
    char text[64];
    snprintf(text, sizeof(text), "start-%02u", i);
    command.name.assign(text);
    if (marker_name)
        snprintf(text, sizeof(text), "%02u %.40s", i + 1, marker_name);
    else
        snprintf(text, sizeof(text), "%02u ", i + 1);
    command.caption.assign(text);
    command.key = i < 9 ? int('1' + i) : int('0');
    return command;
}

u32 Kitewing01App::Mission::spawn_group_parts(const char* list, Array<FixedString<64>>& out) {
    return list_parts(list, ",;", SpawnListBuffer, out);
}

u32 Kitewing01App::Mission::list_parts(const char* list, const char* delims, u32 buffer_size,
                                       Array<FixedString<64>>& out) {
    out.clear();
    if (!list)
        return 0;
    if (!ASSERT_TEXT(buffer_size <= DialogListBuffer, "buffer_size <= DialogListBuffer") ||
        !ASSERT_TEXT(strlen(list) < buffer_size, "strlen(list) < sizeof(buffer)"))
        return 0;
    char buffer[DialogListBuffer];
    char* tokens[MaxListParts];
    u32 count = 0;
    StringUtil::tokenize(list, delims, buffer_size, buffer, MaxListParts, tokens, &count);
    for (u32 t = 0; t < count; ++t) {
        FixedString<64> part;
        part.assign(tokens[t]);
        u32 at = out.count();
        for (u32 k = 0; k < out.count(); ++k)
            if (strcmp(out[k].text(), part.text()) > 0) {
                at = k;
                break;
            }
        out.insert_raw(at, 1, &part);
    }
    return out.count();
}

void Kitewing01App::Mission::add_spawn_group(const char* name, int key, const char* list) {
    if (DbgDashboard::Entry* entry = _dashboard.add_group_page_link("spawn", name)) {
        entry->set_text(name);
        entry->shortcut_key = key;
    }
    Array<FixedString<64>> parts;
    spawn_group_parts(list, parts);
    for (const FixedString<64>& part : parts)
        if (DbgDashboard::Entry* entry = _dashboard.add_group_command(name, part.text())) {
            entry->set_text(part.text());
            entry->user.assign(EventSpawnActor);
        }
}

// ---- construction ----

Kitewing01App::Mission::Mission() = default;

Kitewing01App::Mission::~Mission() {
    _free_look.detach_input();
    for (u32 i = 0; i < _join_listeners.count(); ++i)
        if (Mouse* mouse = InputSystem::Instance()->mouse(_join_listeners[i].mouse()))
            mouse->listeners().remove(&_join_listeners[i]);
    release_footstep_sets();
    // Destroyed while current (at shutdown no stage is left): the world must not keep calling it.
    game3d::World::Instance()->remove_listener(this);
    forget_particle_camera();
}

Kitewing01App* Kitewing01App::Mission::app() const {
    return static_cast<Kitewing01App*>(owner());
}

void Kitewing01App::Mission::initialize() {
    build_event_handlers();
    _camera.set_position(Vector3(0.0f, 5.0f, -15.0f));
    _camera.look_at(Vector3(0.0f, 3.0f, 0.0f));
    _camera.set_horz_fov(85.0f);

    _free_look.set_velocity(0.01f);
    _free_look.set_accelerate_changestep(0.0f);
    _free_look.set_turbo(4.0f);
    _free_look.set_threshold(0.011781f);
    _free_look.set_horz_sensitivity(1.0f);
    _free_look.set_vert_sensitivity(1.0f);
    _free_look.set_camera(&_camera);
    _free_look.sync_with_camera();

    _vehicle_cam.set_distance(4.0f);
    _vehicle_cam.set_height(2.0f);
    _vehicle_cam.set_lookahead_distance(50.0f);
    _vehicle_cam.set_fullslerp_time(200.0f);

    _font_menu_item = FontList::get_font("font'menu-item");
    _font_hud = FontList::get_font("font'hud");
    _font_menu_item_outlined = FontList::get_font("font'menu-item.outlined");
    _bg_black.construct("ui.bg_black");
    _cursor.load("config/ui-cursor.tc");

    _hud.load_images();
    _health_indicator.set_camera(&_camera);
    _minimap.load();
    Notification::load_config(kt_NotificationConfig::FileName);
    Notification::set_camera(_camera.handle().value());
    Notification::set_font("font'notification.outlined");
    if (Kitewing01App* application = app())
        application->_comics.set_camera(_camera.handle());

    // A slot without an installed character controller gets one of the stage's own.
    for (u32 slot = 0; slot < MaxPlayerCount; ++slot) {
        if (_char_ctrl[slot] || _own_char_ctrl[slot])
            continue;
        _own_char_ctrl[slot].reset(new (std::nothrow) CharPlayerController());
        if (!_own_char_ctrl[slot])
            Log::error(Channel, "no character controller for player %u\n", slot);
        _char_ctrl[slot] = _own_char_ctrl[slot].get();
    }
    for (u32 slot = 0; slot < MaxPlayerCount; ++slot) {
        if (_char_ctrl[slot])
            _char_ctrl[slot]->cancel_timed_lock();
        _race_ctrl[slot].cancel_timed_lock();
        _player_ctrl[slot] = _char_ctrl[slot];
    }

    for (u32 i = 0; i < PickupIconCount; ++i) {
        _pickup_icons[i].subclass.assign(PickupIcons[i].subclass);
        _pickup_icons[i].icon.construct(PickupIcons[i].image);
    }

    build_dashboard();
    _level_timer = game3d::Timer::create();
    create_footstep_sets();
}

void Kitewing01App::Mission::uninitialize() {
    stop_segment();
    release_footstep_sets();
    if (_level_timer)
        game3d::Timer::destroy(_level_timer);
    _level_timer = 0;
}

// ---- visits ----

void Kitewing01App::Mission::enter() {
    Kitewing01App* application = app();
    if (application)
        application->_post_effect.load_config("config/def-post-effect.tc");
    InputSystem* input = InputSystem::Instance();
    input->show_cursor(false);
    if (input->keyboard() && input->mouse(0))
        _free_look.attach_keyboard_mouse(input->keyboard(), input->mouse(0));
    else if (Gamepad* pad = input->gamepad(0))
        _free_look.attach_gamepad(pad);
    GameUI::reset();
    _health_indicator.set_enabled(true);
    _screen_log_visible = 1;
    _keyboard_aim = 0;
    _hud_visible = 1;
    start_level();
}

void Kitewing01App::Mission::leave() {
    // The boost is the level's: the stages after it hear their 3D sounds (the menu's wind) at their own gains.
    Sound3D::set_gain_boost(0.0f);
    // A menu still open goes with the stage (a level that ends while the death menu is shown, the hero felled as
    // the boss falls): the menu updater would go on running it under the next stage, taking its input.
    if (_pause_menu_active)
        set_pause_menu(false);
    _death_menu = 0;
    _died_since_update = 0;
    _free_look.detach_input();
    _health_indicator.set_enabled(false);
    InputSystem* input = InputSystem::Instance();
    for (u32 i = 0; i < _join_listeners.count(); ++i)
        if (Mouse* mouse = input->mouse(_join_listeners[i].mouse()))
            mouse->listeners().remove(&_join_listeners[i]);
    _join_listeners.clear();
    unload_level();
}

void Kitewing01App::Mission::first_start(Vector3& position, Quaternion& rotation) const {
    const Array<l3d::Marker*>& markers = Game::Instance()->start_markers();
    if (markers.count() && markers[0]) {
        position = markers[0]->position;
        rotation = markers[0]->orientation;
        return;
    }
    position = Vector3(0.0f, 10.0f, 0.0f);
    rotation = identity_rotation();
}

void Kitewing01App::Mission::start_level() {
    Kitewing01App* application = app();
    Game* game = Game::Instance();
    InputSystem* input = InputSystem::Instance();
    game3d::World::Instance()->add_listener(this);

    _player_count = 0;
    _reported_numbers.clear();
    _reported_booleans.clear();
    // A restart keeps no listener of the last start in the mice's lists.
    for (u32 i = 0; i < _join_listeners.count(); ++i)
        if (Mouse* mouse = input->mouse(_join_listeners[i].mouse()))
            mouse->listeners().remove(&_join_listeners[i]);
    _join_listeners.clear();
    for (u32 m = 0; m < input->mouse_count(); ++m)
        _join_listeners.push_back(MouseJoinListener(this, m));
    for (u32 i = 0; i < _join_listeners.count(); ++i)
        if (Mouse* mouse = input->mouse(_join_listeners[i].mouse()))
            mouse->listeners().add(&_join_listeners[i]);
    _player_controller_i[0] = _player_controller_i[1] = InvalidIndex;

    const char* level = "";
    if (application) {
        level = application->_game_mode == 1 ? application->_adventure_level.text() : application->_arena_level.text();
        if (!*level)
            level = application->_default_level.text();
    }
    if (application)
        application->lock_player_controls(false);
    if (application)
        application->_loading_indicator.show();
    _level_loaded = game->load_level(level);
    if (application)
        application->_loading_indicator.hide();
    if (!_level_loaded)
        Log::error(Channel, "the level \"%s\" is not loaded\n", level);

    if (application)
        game->apply_post_effect_params(application->_post_effect);
    game->set_camera(_camera.handle());
    game->deactivate_popup();
    VisualWorld3D::Instance()->set_camera(&_camera);

    if (_level_timer) {
        game3d::Timer::reset(_level_timer);
        // Paused until the level's script resumes it through the timer module.
        if (game3d::Timer* timer = game3d::Timer::find(_level_timer))
            timer->set_enabled(false);
    }

    _hud.reset();
    update_hud_values();
    game->setup_minimap(_minimap);
    _minimap.set_visible(true);
    _death_menu = 0;
    _died_since_update = 0;
    _shake_cooldown = 0.0f;

    switch (game->level_type()) {
    case Game::levelAdventure:
    case Game::levelArena:
        _player_ctrl[0] = _char_ctrl[0];
        _player_ctrl[1] = _char_ctrl[1];
        Configurable::watch(&_scenic_cam, level, "/location/camera");
        _cam_ctrl = &_scenic_cam;
        break;
    case Game::levelRace:
        for (u32 slot = 0; slot < MaxPlayerCount; ++slot) {
            _race_ctrl[slot].set_graph(game->path());
            _player_ctrl[slot] = &_race_ctrl[slot];
        }
        Configurable::watch(&_vehicle_cam, level, "/location/camera");
        _cam_ctrl = &_vehicle_cam;
        break;
    default:
        break;
    }
    _pending_dialog.assign("");
    _shown_dialogs.clear();
    set_camera_controller_active(_cam_ctrl, true);

    start_segment(application ? u32(application->level_uid_by_config(level)) : NoSegment, SegmentName);

    _start_commands.clear();
    _dashboard.remove_group(StartGroup);
    const Array<l3d::Marker*>& markers = game->start_markers();
    for (u32 i = 0; i < markers.count(); ++i) {
        const char* name = nullptr;
        if (markers[i])
            for (const l3d::SetVar& var : markers[i]->vars)
                if (var.type == l3d::SetVar::typeString && var.name && strcmp(var.name, "name") == 0)
                    name = var.text;
        const StartCommand command = start_command(i, name);
        _start_commands.push_back(command);
        if (DbgDashboard::Entry* entry = _dashboard.add_group_command(StartGroup, command.name.text())) {
            entry->set_text(command.caption.text());
            // The entry keeps 11 characters of the event's name.
            entry->user.assign(EventStartMarker);
            entry->shortcut_key = command.key;
        }
    }

    if (Mouse* mouse = input->mouse(0))
        mouse->set_mode(0);
    input->set_mouse_capture(static_cast<HWND>(Core::Instance()->window(1)));
    input->show_cursor(false);

    build_treasure_list();
    if (application)
        application->lock_player_controls(true);

    if (_join_listeners.count()) {
        _join_listeners[0].on__mouse_button_released(0);
        if (game3d::Actor* hero = player_actor(0)) {
            game3d::SpawnPoint::set_focus_point(hero->world_position());
            game3d::SpawnPoint::update_spawners(0.001f);
        }
    } else if (_player_count == 0) {
        _player_controller_i[0] = 0;
        Vector3 position;
        Quaternion rotation;
        first_start(position, rotation);
        ktw1_SaveData::Profile* profile = application ? application->current_profile() : nullptr;
        if (spawn_player(0, position, rotation, profile ? profile->character.subcls.text() : HeroSubclass, false)) {
            link_cameras_behind(player_actor(0));
            _player_count = 1;
            spawn_companion(0);
        }
    }
    if (game3d::Actor* hero = player_actor(0)) {
        game3d::SpawnPoint::set_focus_point(hero->world_position());
        game3d::SpawnPoint::update_spawners(1.0f);
    }
    _death_menu = 0;
    _died_since_update = 0;
    game->deactivate_popup();

    _fading_in = 1;
    _fading_out = 0;
    _level_start_fade = 1;
    _level_ending = 0;
    _respawning = 0;
    _fade.start(1.0f, 0.0f, StartFadeTime);
}

void Kitewing01App::Mission::unload_level() {
    stop_segment();
    game3d::Effect::remove_all();
    Configurable::clear_watch_list();
    for (u32 slot = 0; slot < MaxPlayerCount; ++slot) {
        if (_player_ctrl[slot]) {
            _player_ctrl[slot]->detach();
            _player_ctrl[slot]->set_active(false);
        }
        set_camera_controller_active(_cam_ctrl, false);
        _cam_ctrl->clear_targets();
        _player_uid[slot] = 0;
        _companion_uid[slot] = 0;
    }
    game3d::Actor::kill_all();
    game3d::ActorList::update_list();
    Game::Instance()->unload_level();
    _level_loaded = false;
    game3d::World::Instance()->remove_listener(this);
    if (VisualWorld3D::Instance()->camera() == &_camera)
        VisualWorld3D::Instance()->set_camera(nullptr);
    forget_particle_camera();
    ScriptThread::terminate_all();
}

void Kitewing01App::Mission::forget_particle_camera() {
    // The particles face the camera the last draw gave them: never one of a stage that has gone.
    if (ps_Render::camera() == &_camera)
        ps_Render::set_camera(nullptr);
}

// ---- players ----

game3d::Actor* Kitewing01App::Mission::player_actor(u32 slot) const {
    if (slot >= MaxPlayerCount || !_player_uid[slot])
        return nullptr;
    return game3d::Actor::find_by_uid(_player_uid[slot]);
}

game3d::Actor* Kitewing01App::Mission::companion_actor(u32 slot) const {
    if (slot >= MaxPlayerCount || !_companion_uid[slot])
        return nullptr;
    return game3d::Actor::find_by_uid(_companion_uid[slot]);
}

void Kitewing01App::Mission::set_character_controller(u32 index, PlayerController* controller) {
    if (index >= MaxPlayerCount)
        return;
    const bool in_use = _player_ctrl[index] == _char_ctrl[index];
    _char_ctrl[index] = controller;
    if (in_use)
        _player_ctrl[index] = controller;
}

void Kitewing01App::Mission::set_player_controller_active(u32 index, bool active) {
    if (index < MaxPlayerCount && _player_ctrl[index])
        _player_ctrl[index]->set_active(active);
}

void Kitewing01App::Mission::set_camera_controller_active(cam::CameraController* controller, bool active) {
    if (!controller)
        return;
    controller->activate(active);
    controller->set_enabled(active);
    controller->set_active(active);
}

void Kitewing01App::Mission::link_cameras_behind(game3d::Actor* hero) {
    if (!hero)
        return;
    Updatable::link(hero, &_vehicle_cam);
    Updatable::link(hero, &_scenic_cam);
}

bool Kitewing01App::Mission::spawn_player(u32 player_i, const Vector3& position, const Quaternion& rotation,
                                          const char* subclass, bool keep_camera) {
    if (!ASSERT_TEXT(player_i < MaxPlayerCount, "player_i < MaxPlayerCount"))
        return false;
    if (!ASSERT_TEXT(_player_controller_i[player_i] != InvalidIndex, "_player_controller_i[player_i] != InvalidIndex"))
        return false;
    Kitewing01App* application = app();
    if (game3d::Actor* old = player_actor(player_i)) {
        _cam_ctrl->remove_target(old);
        game3d::Actor::kill(old);
    }
    _player_uid[player_i] = 0;
    if (_player_ctrl[player_i])
        _player_ctrl[player_i]->detach();

    Matrix4 world;
    Quaternion::to_matrix4(rotation.x, rotation.y, rotation.z, rotation.w, &world);
    world.m[3] = position.x;
    world.m[7] = position.y;
    world.m[11] = position.z;
    game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make(HeroClass, subclass, world, nullptr);
    desc.flags |= game3d::ActorCreateDesc::flagSnapToGround;
    game3d::Actor* hero = game3d::Actor::create(&desc);
    if (!hero) {
        Log::error(Channel, "the hero \"%s\" of player %u is not created\n", subclass ? subclass : "", player_i);
        return false;
    }
    _player_uid[player_i] = hero->uid();
    if (application)
        application->equip_player_items();
    hero->select_skin(player_i);
    if (game3d::Character* character = game3d::Character::find_live(hero->uid())) {
        character->set_idle_action(0, "idle");
        character->set_primary_action("idle", 1.0f);
    }
    hero->clear_tag(game3d::Actor::tag_mask("Falling"));
    hero->set_tag(game3d::Actor::tag_mask("HumanControlled"));
    game3d::SharedData::actors().set_number_var(hero->uid(), "player_i", f32(player_i));
    if (ktw1_SaveData::Profile* profile = application ? application->current_profile() : nullptr)
        Game::Instance()->process_hero_params(hero->uid(), f32(profile->character.strength_level),
                                              f32(profile->character.vitality_level),
                                              f32(profile->character.agility_level));

    if (!keep_camera && player_i == 0) {
        const Vector3& at = hero->world_position();
        const Matrix4& xf = hero->world_xform();
        Matrix4 rot = xf;
        rot.m[3] = rot.m[7] = rot.m[11] = 0.0f;
        _camera.set_transform(rot, Vector3(at.x, at.y + 5.0f, at.z + 5.0f));
        _cam_ctrl->set_camera(&_camera);
        set_camera_controller_active(_cam_ctrl, true);
    }
    _cam_ctrl->add_target(hero);
    if (player_i == 0 && _free_look.active() && !keep_camera) {
        set_camera_controller_active(&_free_look, false);
        set_camera_controller_active(_cam_ctrl, true);
        _cam_ctrl->sync_with_camera();
    }
    if (PlayerController* controller = _player_ctrl[player_i]) {
        controller->attach(hero, &_camera);
        controller->set_player_index(u32(_player_controller_i[player_i]));
        controller->set_active(true);
    }
    // The profile's mouse sensitivity is the mouse device's (the application hands it over), so the cursor follows
    // the mouse as the menus' pointer does; the character controller keeps its configured factor.
    if (player_i == 0)
        for (u32 n = 0; n < 50; ++n)
            _cam_ctrl->update(100.0f);
    return true;
}

bool Kitewing01App::Mission::spawn_companion(u32 player_i) {
    if (player_i >= MaxPlayerCount)
        return false;
    u32& companion_uid = _companion_uid[player_i];
    if (game3d::Actor* old = companion_actor(player_i))
        game3d::Actor::kill(old);
    companion_uid = 0;
    game3d::Actor* hero = player_actor(player_i);
    if (!hero)
        return true;
    const Matrix4& xf = hero->world_xform();
    const Vector3 at(xf.m[3], xf.m[7], xf.m[11]);
    // The third column of the normalised rotation: the hero's forward axis.
    Vector3 forward(xf.m[2], xf.m[6], xf.m[10]);
    const f32 length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (length > 1e-6f)
        forward = Vector3(forward.x / length, forward.y / length, forward.z / length);
    const Vector3 place(at.x + CompanionDistance * forward.x, at.y + CompanionDistance * forward.y,
                        at.z + CompanionDistance * forward.z);
    Vector3 look(at.x - place.x, at.y - place.y, at.z - place.z);
    const f32 look_length = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
    if (look_length > 1e-6f)
        look = Vector3(look.x / look_length, look.y / look_length, look.z / look_length);
    Matrix4 world = Matrix4::from_direction(look);
    world.m[3] = place.x;
    world.m[7] = place.y;
    world.m[11] = place.z;
    game3d::ActorCreateDesc desc = game3d::ActorCreateDesc::make(HeroClass, CompanionSubclass, world, nullptr);
    if (game3d::Actor* companion = game3d::Actor::create(&desc))
        companion_uid = companion->uid();
    return true;
}

void Kitewing01App::Mission::MouseJoinListener::on__mouse_button_released(int button) {
    if (button == 0 && _stage)
        _stage->join(_mouse);
}

void Kitewing01App::Mission::join(u32 mouse) {
    if (_player_count > 1)
        return;
    for (u32 slot = 0; slot < _player_count; ++slot)
        if (_player_controller_i[slot] == i32(mouse))
            return;
    Vector3 position;
    Quaternion rotation;
    if (game3d::Actor* first = player_actor(0)) {
        const Vector3& at = first->world_position();
        position = Vector3(at.x + JoinOffsetX, at.y, at.z);
        rotation = identity_rotation();
    } else {
        first_start(position, rotation);
    }
    const u32 slot = _player_count;
    _player_controller_i[slot] = i32(mouse);
    Kitewing01App* application = app();
    ktw1_SaveData::Profile* profile = application ? application->current_profile() : nullptr;
    if (!spawn_player(slot, position, rotation, profile ? profile->character.subcls.text() : HeroSubclass, false)) {
        _player_controller_i[slot] = InvalidIndex;
        return;
    }
    link_cameras_behind(player_actor(slot));
    _player_count += 1;
    spawn_companion(slot);
}

// ---- the frame ----

namespace {

// Whether a missing variable is to be reported: the first time its name is met; the name is noted then.
bool first_report(Array<u32>& reported, const char* name) {
    const u32 hash = game3d::SharedData::name_hash(name);
    for (u32 known : reported)
        if (known == hash)
            return false;
    reported.push_back(hash);
    return true;
}

} // namespace

f32 Kitewing01App::Mission::frame_number_var(const char* name) {
    game3d::World::Instance();
    if (!game3d::SharedData::world().has_number_var(game3d::World::VarOwner, name) &&
        !first_report(_reported_numbers, name))
        return 0.0f;
    return game3d::World::number_var(name);
}

bool Kitewing01App::Mission::frame_boolean_var(const char* name) {
    game3d::World::Instance();
    if (!game3d::SharedData::world().has_boolean_var(game3d::World::VarOwner, name) &&
        !first_report(_reported_booleans, name))
        return false;
    return game3d::World::boolean_var(name);
}

void Kitewing01App::Mission::update_hud_values() {
    // A race shows its run's clock, the level time, also while the hero is down.
    const bool race = Game::Instance()->level_type() == Game::levelRace;
    _hud.set_clock(race, game3d::Timer::hours(_level_timer) * 60 + game3d::Timer::minutes(_level_timer),
                   game3d::Timer::seconds(_level_timer));
    game3d::Actor* hero = player_actor(0);
    if (!hero)
        return;
    const f32 gold = frame_number_var("Gold");
    const f32 max_gold = frame_number_var("MaxGold");
    const f32 shards = frame_number_var("BlueShardCount");
    _hud.set_gold(gold > 0.0f ? u32(gold) : 0u, max_gold > 0.0f ? u32(max_gold) : 0u);
    _hud.set_shards(shards > 0.0f ? u32(shards) : 0u);
    // Without health variables the hero shows a full bar.
    const u32 cur_hash = StringUtil::hash("cur_hp");
    const u32 max_hash = StringUtil::hash("max_hp");
    if (hero->has_number_var(cur_hash) && hero->has_number_var(max_hash)) {
        const f32 max_hp = hero->number_var(max_hash);
        _hud.set_health(max_hp != 0.0f ? hero->number_var(cur_hash) / max_hp : 0.0f);
    }
    _hud.set_poisoned(hero->has_tag(game3d::Actor::tag_mask("Poisoned")));
    const Vector3& at = hero->world_position();
    _minimap.set_player_position(at.x, at.y, at.z);
}

void Kitewing01App::Mission::end_fade_in(game3d::Actor* hero) {
    _fading_in = 0;
    if (_level_start_fade) {
        _level_start_fade = 0;
    } else if (_respawning) {
        _respawning = 0;
        if (hero) {
            hero->clear_tag(game3d::Actor::tag_mask("NonAttackable"));
            hero->clear_tag(game3d::Actor::tag_mask("Respawning"));
            // Back into the world the death menu took him out of.
            if (game3d::PhysicalRepresentation* physical = hero->physical_representation()) {
                physical->set_collision_active(true);
                physical->enable_physics();
            }
        }
    }
    if (hero) {
        hero->clear_waypoints();
        game3d::ActorList::enable_world_bouncing(hero->uid(), true);
    }
    if (Kitewing01App* application = app())
        application->lock_player_controls(false);
    if (_player_ctrl[0])
        _player_ctrl[0]->reset_input();
}

void Kitewing01App::Mission::begin_level_end(game3d::Actor* hero) {
    _fading_out = 1;
    _level_ending = 1;
    _fade.start(0.0f, 1.0f, EndFadeTime);
    if (_player_ctrl[0]) {
        _player_ctrl[0]->set_active(false);
        _player_ctrl[0]->detach();
    }
    hero->clear_waypoints();
    if (game3d::Character* character = game3d::Character::find_live(hero->uid())) {
        character->reset_velocities();
        character->force_primary_action("idle", 1.0f);
    }
    if (Kitewing01App* application = app())
        application->lock_player_controls(true);
}

void Kitewing01App::Mission::regenerate(game3d::Actor* hero, f32 s) {
    const u32 cur_hash = StringUtil::hash("cur_hp");
    const u32 max_hash = StringUtil::hash("max_hp");
    // A hero without health variables has no health to regenerate (writing one would create it at 0); a hero the
    // rules have let fall (non-attackable until his re-spawn) waits for the death menu with the health he fell with.
    if (hero->has_number_var(cur_hash) && hero->has_number_var(max_hash) &&
        !hero->has_tag(game3d::Actor::tag_mask("Poisoned")) &&
        !hero->has_tag(game3d::Actor::tag_mask("NonAttackable"))) {
        Kitewing01App* application = app();
        const f32 period = application ? application->difficulty_factor() : 0.0f;
        const f32 max_hp = hero->number_var(max_hash);
        const f32 cur_hp = hero->number_var(cur_hash);
        game3d::SharedData::actors().set_number_var(hero->uid(), cur_hash,
                                                    regenerated_health(cur_hp, max_hp, s, period));
    }
    game3d::Character* character = game3d::Character::find_live(hero->uid());
    if (!character ||
        (!character->primary_action_active("melee-attack2") && !character->primary_action_active("melee-attack3")))
        hero->hide_representation_part_by_name("trail", true);
}

void Kitewing01App::Mission::update(u32 dt_ms) {
    Kitewing01App* application = app();
    Game* game = Game::Instance();
    const f32 s = f32(dt_ms) * 0.001f;
    game3d::Actor* hero = player_actor(0);

    run_store_callbacks();
    if (application) {
        application->select_input_text_variant();
        const i32 input_class = i32(application->last_input_device_class());
        for (PlayerController* controller : _player_ctrl)
            if (controller)
                controller->set_input_mode(input_class);
    }
    update_treasure_flights(s);
    game->update_music_tension(s);
    update_hud_values();
    update_prompts(s);
    Notification::update(s);
    if (application)
        application->_comics.update(s);

    set_world_number("LevelTime_Hours", f32(game3d::Timer::hours(_level_timer)));
    set_world_number("LevelTime_Minutes", f32(game3d::Timer::minutes(_level_timer)));
    set_world_number("LevelTime_Seconds", f32(game3d::Timer::seconds(_level_timer)));

    if (_fading_in) {
        _fade.update(s);
        if (_fade.is_finished())
            end_fade_in(hero);
        return;
    }
    if (_fading_out) {
        _fade.update(s);
        if (_fade.is_finished()) {
            _fading_out = 0;
            if (_level_ending) {
                // The boss level's completion is finished as every level's is (its results, its progress, its
                // achievements); the game is completed, so the results lead to the credits.
                if (application) {
                    if (frame_boolean_var("MissionComplete") && frame_boolean_var("BossLevel"))
                        application->_game_completed = 1;
                    application->switch_to(StageMissionFinished);
                }
            } else if (_respawning) {
                respawn();
            }
        }
        return;
    }
    // A hero who has died since the last update does not complete the level in the step of his death: the
    // completion is taken back, and none is kept for after his re-spawn. (One that comes while his death menu is
    // shown, a step later or more, ends the level as ever.)
    if (_died_since_update && frame_boolean_var("MissionComplete"))
        game3d::World::set_boolean_var("MissionComplete", false);
    _died_since_update = 0;
    // A hero without the variable "cur_hp" (no health rules have given it one) is not dead.
    const u32 cur_hash = StringUtil::hash("cur_hp");
    if (hero && (frame_boolean_var("MissionComplete") ||
                 (hero->has_number_var(cur_hash) && hero->number_var(cur_hash) < 1e-6f)))
        begin_level_end(hero);

    if (application && application->_settings.dev_mode)
        Configurable::check_reload(s);

    if (AudioWorld3D* audio = AudioWorld3D::Instance()) {
        const Vector3 at = hero ? hero->world_position() : _camera.position();
        audio->update_listener(&_camera, at.x, at.y, at.z);
    }
    Sound3D::set_gain_boost(5.0f);

    if (!hero)
        set_camera_controller_active(_cam_ctrl, false);
    if (_player_ctrl[0])
        _cursor.update(*_player_ctrl[0], s);
    if (hero) {
        game3d::SpawnPoint::set_focus_point(hero->world_position());
        _player_pos = hero->world_position();
    }
    if (_pending_dialog.hash() != StringUtil::hash("")) {
        if (_pending_flags & 1u) {
            if (hero) {
                for (PlayerController* controller : _player_ctrl)
                    if (controller)
                        controller->lock_controls(true);
                if (game3d::Character* character = game3d::Character::find_live(hero->uid()))
                    character->set_primary_action_auto_deactivation("idle", true);
            }
            _pending_flags &= u8(~1u);
        }
        _pending_delay -= s;
        if (_pending_delay < 0.0f) {
            activate_dialog(_pending_dialog.text());
            _shown_dialogs.push_back(_pending_dialog.hash());
            _pending_dialog.assign("");
        }
    }
    update_lookat_test();
    Vector3 centre = _camera.position();
    if (hero) {
        regenerate(hero, s);
        centre = hero->world_position();
    }
    game3d::ActorList::update_activation(_camera.frustum(), centre.x, centre.y, centre.z, ActivationOutOfView,
                                         ActivationInView);
    _shake_cooldown -= s;
    add_segment_time(s);
}

void Kitewing01App::Mission::on__mouse_button_pressed(int button) {
    (void)button;
    _keyboard_aim = 0;
}

void Kitewing01App::Mission::on__mouse_moved(f32 dx, f32 dy, int ms) {
    (void)dx;
    (void)dy;
    (void)ms;
    _keyboard_aim = 0;
}

// ---- treasures ----

void Kitewing01App::Mission::build_treasure_list() {
    _treasures.clear();
    _treasure_kind_count[0] = _treasure_kind_count[1] = _treasure_kind_count[2] = 0;
    const u32 count = game3d::SpawnPoint::count();
    for (u32 i = 0; i < count; ++i) {
        const game3d::SpawnPoint* point = game3d::SpawnPoint::get(i);
        if (!point)
            continue;
        if (!point->record())
            continue;
        const game3d::SpawnPoint::Desc& desc = *point->record();
        f32 gold = 0.0f;
        if (desc.class_name && desc.subclass_name &&
            game3d::Actor::prototype_has_number_var(desc.class_name, desc.subclass_name, "gold"))
            gold = game3d::Actor::prototype_number_var(desc.class_name, desc.subclass_name, "gold");
        if (game3d::SpawnPoint::has_number_var(point, "gold"))
            gold = game3d::SpawnPoint::number_var(point, "gold");
        const i32 value = i32(gold);
        if (value == 0)
            continue;
        TreasureRecord record;
        record.kind = treasure_kind(value);
        record.gold = value;
        record.index = _treasure_kind_count[record.kind]++;
        const u32 hash = StringUtil::hash(desc.subclass_name ? desc.subclass_name : "");
        for (u32 k = 0; k < PickupIconCount; ++k)
            if (_pickup_icons[k].subclass.hash() == hash) {
                record.icon_i = i32(k);
                break;
            }
        if (record.icon_i == InvalidIndex) {
            Log::print("%s(%p) \"%s\"\n", "sp->actor_subclass_name() = ", static_cast<const void*>(desc.subclass_name),
                       desc.subclass_name ? desc.subclass_name : "");
            ASSERT_TEXT(record.icon_i != InvalidIndex, "treasure.icon_i != InvalidIndex");
        }
        record.position = desc.position;
        _treasures.push_back(record);
    }
}

} // namespace ktw1
