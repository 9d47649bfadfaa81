// Kitewing01App::Mission: the keys. I, J and K switch to keyboard aiming, Escape and the gamepad's pause button
// open and close the pause menu; outside retail mode the developer keys inspect and steer a running mission:
//   pressed:  Q quits, R resets the current profile and writes the save data, 1 plays "ui--activate", 8 switches
//             the comics' debug mode on, X only logs "game will now crash", Tab flies the free-look camera;
//   released: ` or F1 opens and closes the dashboard (nothing more happens while it is open), M the minimap, G the
//             post effect, K the dialogs, L locks all controls, H the HUD and the screen log (Shift: the screen log
//             only), F1 the debug HUD, F2 to F4 the visual, debug and clipping views, P the companion again; with
//             Ctrl, F1 clears the message board and F7 saves the debug place, which F7 alone returns the hero to;
//             F8 damages every actor that is neither the player's nor friendly, F5 restarts the level, Shift+T
//             puts the hero at the camera, Z lifts it by 2 (10 with Shift), Ctrl+Shift+A dumps every actor, 2 adds
//             the second slot's hero beside the first, minus and equals change the game speed within [0.1, 10].
// The modifier keys count as held while the keyboard reports them down or the stage has seen them pressed and not
// yet released.
#include "Game/App/kt_Mission.h"

#include "Core/base/Log.h"
#include "Core/math/Matrix4.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_System.h"
#include "Engine/DebugDraw/dbg_MessageBoard.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Render2D/GameUI.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Rules/kt_Game.h"
#include "Platform/win32/win32_Input.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr int PauseButton = 11;
constexpr f32 MegaDamage = 1000000.0f;
constexpr f32 TimeScaleStep = 0.1f;
constexpr f32 TimeScaleMin = 0.1f;
constexpr f32 TimeScaleMax = 10.0f;
constexpr f32 ScaleTolerance = 0.001f;
constexpr f32 LiftStep = 2.0f;
constexpr f32 LiftShiftStep = 10.0f;
constexpr f32 SecondPlayerOffsetX = 2.0f;

// The developer lock of all controls, one for the process.
u8 s_developer_lock = 0;

void toggle(u8& flag) {
    flag = flag ? 0 : 1;
}

int modifier_slot(int key) {
    return key == VK_SHIFT ? 0 : key == VK_CONTROL ? 1 : key == VK_MENU ? 2 : -1;
}

// The actor's world transform with a new translation.
void move_actor(game3d::Actor* actor, const Vector3& to) {
    Matrix4 m = actor->world_xform();
    m.set_column(3, to);
    actor->set_world_matrix(m, true);
}

} // namespace

f32 Kitewing01App::Mission::stepped_time_scale(f32 scale, bool up) {
    f32 next = scale + (up ? TimeScaleStep : -TimeScaleStep);
    if (TimeScaleMin - next > ScaleTolerance)
        next = TimeScaleMin;
    if (next - TimeScaleMax >= ScaleTolerance)
        next = TimeScaleMax;
    return next;
}

bool Kitewing01App::Mission::key_held(int vk) const {
    const int slot = modifier_slot(vk);
    if (slot >= 0 && _modifier_down[slot])
        return true;
    Keyboard* keyboard = InputSystem::Instance()->keyboard();
    return keyboard && keyboard->device_key_down(vk);
}

void Kitewing01App::Mission::on__gamepad_button_pressed(int pad, int button) {
    Kitewing01App* application = app();
    Gamepad* gamepad = pad >= 0 ? InputSystem::Instance()->gamepad(u32(pad)) : nullptr;
    if (!gamepad || !application || button != gamepad->button_of(PauseButton) || !application->_settings.escape_menu)
        return;
    set_pause_menu(!_pause_menu_active);
}

void Kitewing01App::Mission::toggle_free_look() {
    const bool shift = key_held(VK_SHIFT);
    if (_cam_ctrl && _cam_ctrl->active()) {
        set_camera_controller_active(_cam_ctrl, false);
        CharPlayerController::lock_controls_all(!shift);
        set_camera_controller_active(&_free_look, true);
        Log::write("free-look cam\n");
    } else if (_free_look.active()) {
        set_camera_controller_active(&_free_look, false);
        if (_cam_ctrl) {
            _cam_ctrl->set_camera(&_camera);
            if (game3d::Actor* hero = player_actor(0)) {
                _cam_ctrl->clear_targets();
                _cam_ctrl->add_target(hero);
            }
            set_camera_controller_active(_cam_ctrl, true);
            _cam_ctrl->sync_with_camera();
        }
        CharPlayerController::lock_controls_all(false);
        Log::write("player cam\n");
    }
}

void Kitewing01App::Mission::on__keyboard_key_pressed(int key) {
    const int slot = modifier_slot(key);
    if (slot >= 0)
        _modifier_down[slot] = true;
    if (key == 'I' || key == 'J' || key == 'K')
        _keyboard_aim = 1;
    Kitewing01App* application = app();
    if (!application || application->is_retail())
        return;
    switch (key) {
    case 'Q':
        application->quit();
        return;
    case 'R':
        application->reset_current_profile();
        application->write_save_data();
        break;
    case '1':
        application->play_ui_sound("ui--activate", 1.0f);
        break;
    case '8':
        application->_comics.set_debug(true);
        Log::write("comics-debug enabled\n");
        break;
    case 'X':
        // No failure is provoked: the line only marks where a crash test would start.
        Log::write("game will now crash\n");
        break;
    case VK_TAB:
        toggle_free_look();
        break;
    default:
        break;
    }
}

void Kitewing01App::Mission::on__keyboard_key_released(int key) {
    const int slot = modifier_slot(key);
    if (slot >= 0)
        _modifier_down[slot] = false;
    Game* game = Game::Instance();
    if (game->popup_is_active())
        return;
    Kitewing01App* application = app();
    if (!application)
        return;
    const bool ctrl = key_held(VK_CONTROL), alt = key_held(VK_MENU), shift = key_held(VK_SHIFT);
    const bool retail = application->is_retail();
    ktw1_Game& settings = application->_settings;

    if (!retail && !ctrl && !alt && !shift && (key == VK_OEM_3 || key == VK_F1))
        _dashboard.set_active(!_dashboard.is_active());
    if (_dashboard.is_active())
        return;
    if (key == VK_ESCAPE) {
        if (settings.escape_menu) {
            set_pause_menu(!_pause_menu_active);
            if (!_pause_menu_active)
                GameUI::reset();
        } else if (settings.bypass_menu) {
            application->quit();
        } else {
            application->switch_to(StageMainMenu);
        }
    }
    if (retail)
        return;

    if (key == 'M' && !ctrl && !alt && !shift)
        _minimap.set_visible(!_minimap.is_visible());
    if (key == 'G')
        toggle(settings.posteffect.enabled);
    if (key == 'K')
        toggle(settings.dont_show_dialogs);
    if (ctrl) {
        if (key == VK_F1)
            if (game3d::MessageBoard* board = game3d::MessageBoard::Instance())
                board->clear();
    } else {
        if (!alt && !shift && key == 'L') {
            toggle(s_developer_lock);
            CharPlayerController::lock_controls_all(s_developer_lock != 0);
        }
        if (key == 'H' && !alt) {
            if (!shift) {
                toggle(_hud_visible);
                toggle(_screen_log_visible);
                settings.draw_hud = _hud_visible;
            } else {
                toggle(_screen_log_visible);
            }
        }
        if (!alt && !shift) {
            switch (key) {
            case VK_F1:
                _debug_hud.set_camera(&_camera);
                _debug_hud.set_enabled(!_debug_hud.is_enabled());
                break;
            case VK_F2:
                toggle(settings.draw_visual);
                break;
            case VK_F3:
                toggle(settings.draw_debug);
                break;
            case VK_F4:
                toggle(settings.draw_clipping);
                break;
            case 'P':
                spawn_companion(0);
                break;
            default:
                break;
            }
        }
    }

    if (key == VK_F8) {
        const u32 human = game3d::Actor::tag_mask("HumanControlled");
        const u32 friendly = game3d::Actor::tag_mask("PlayerFriendly");
        Array<game3d::Actor*> targets;
        for (game3d::Actor* actor : game3d::ActorList::live())
            if (actor && !actor->has_tag(human) && !actor->has_tag(friendly))
                targets.push_back(actor);
        // The damage rule may remove actors from the live list: the targets are taken first.
        for (game3d::Actor* actor : targets)
            game->apply_damage(actor, actor, MegaDamage);
        Log::write("all enemies killed\n");
    }
    game3d::Actor* hero = player_actor(0);
    if (key == VK_F7) {
        if (ctrl) {
            Vector3 at;
            Quaternion q;
            if (hero) {
                const Matrix4& xf = hero->world_xform();
                at = xf.translation();
                Matrix4 rotation = xf;
                for (u32 c = 0; c < 3; ++c) {
                    Vector3 axis = rotation.column(c);
                    const f32 length = axis.length();
                    if (length > 1e-6f)
                        axis = Vector3(axis.x / length, axis.y / length, axis.z / length);
                    rotation.set_column(c, axis);
                }
                rotation.set_column(3, Vector3(0.0f, 0.0f, 0.0f));
                Quaternion::from_matrix(&rotation, &q);
            } else {
                at = _camera.position();
                q = _camera.orientation();
            }
            settings.dbg_pos.x = at.x;
            settings.dbg_pos.y = at.y;
            settings.dbg_pos.z = at.z;
            settings.dbg_q.x = q.x;
            settings.dbg_q.y = q.y;
            settings.dbg_q.z = q.z;
            settings.dbg_q.w = q.w;
            Log::write("dbg-pos set to {%.3f %.3f %.3f}\n", at.x, at.y, at.z);
        } else if (!alt && !shift && hero) {
            Matrix4 place;
            Quaternion::to_matrix4(settings.dbg_q.x, settings.dbg_q.y, settings.dbg_q.z, settings.dbg_q.w, &place);
            place.set_column(3, Vector3(settings.dbg_pos.x, settings.dbg_pos.y, settings.dbg_pos.z));
            hero->set_world_matrix(place, true);
        }
    }
    if (key == VK_F5) {
        unload_level();
        start_level();
        return;
    }
    if (key == 'T' && shift && !ctrl && hero)
        move_actor(hero, _camera.position());
    if (key == 'Z' && hero) {
        const Vector3 at = hero->world_position();
        move_actor(hero, Vector3(at.x, at.y + (shift ? LiftShiftStep : LiftStep), at.z));
    }
    if (key == 'A' && ctrl && shift)
        for (game3d::Actor* actor : game3d::ActorList::live())
            if (actor)
                actor->dump();
    if (key == '2' && !ctrl && !alt && !shift && hero && InputSystem::Instance()->mouse_count() > 1) {
        const Vector3 at = hero->world_position();
        spawn_player(1, Vector3(at.x + SecondPlayerOffsetX, at.y, at.z), Quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                     HeroSubclass, false);
    }
    if (key == VK_OEM_MINUS || key == VK_OEM_PLUS) {
        _time_scale = stepped_time_scale(_time_scale, key == VK_OEM_PLUS);
        Updatable::set_time_scale(_time_scale);
        Log::write("time-scale = %.2f\n", _time_scale);
    }
}

} // namespace ktw1
