// The main menu stage: its visits, its frame, its keys and its debug dashboard.
#include "Game/App/kt_MainMenu.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_FileSystem.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/DebugDraw/dbg_WatchList.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/App/kt_MenuSkin.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"

#include <cstring>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr const char* RollFont = "font'menu-item.outlined";
constexpr const char* InfoFont = "font'info";
constexpr const char* PlayLevelGroup = "play-level";

constexpr int KeyTab = 9;
constexpr int KeyShift = 16;
constexpr int KeyCtrl = 17;
constexpr int KeyAlt = 18;
constexpr int KeyF1 = 112;
constexpr int KeyGrave = 192;

constexpr u32 LayerText = 10;
constexpr u32 BuildColour = 0x3FFFFFFFu;

bool device_key_held(int vk) {
    Keyboard* keyboard = InputSystem::Instance()->keyboard();
    return keyboard && keyboard->device_key_down(vk);
}

// The modifier's bit in the stage's record of held modifiers.
u32 modifier_bit(int vk) {
    return vk == KeyShift ? 1u : vk == KeyCtrl ? 2u : vk == KeyAlt ? 4u : 0u;
}

} // namespace

Kitewing01App::MainMenu::MainMenu() = default;

Kitewing01App::MainMenu::~MainMenu() {
    // A dashboard still listening would keep calling a destroyed stage.
    if (_dashboard.is_active())
        _dashboard.set_active(false);
    _free_look.detach_input();
    // Destroyed while current (at shutdown no stage is left): the world must not keep calling it.
    game3d::World::Instance()->remove_listener(this);
    if (_level_loaded)
        _level.unload();
}

Kitewing01App* Kitewing01App::MainMenu::app() const {
    return static_cast<Kitewing01App*>(owner());
}

void Kitewing01App::MainMenu::initialize() {
    // The menus' pictures, sounds and fonts; the cache counts the game module's load of it as another holder.
    _ui_package = ResourceCache::Instance()->load_package(UiPackage);
    if (!_ui_package)
        Log::error(Channel, "no package \"%s\", the menus show no pictures or texts\n", UiPackage);
    _comics.init(ComicsPlayer::PackageName, ComicsPlayer::AtlasList);
    _roll_font = FontList::get_font(RollFont);
    _info_font = FontList::get_font(InfoFont);
    _rolling = false;

    _dashboard.clear();
    if (DbgDashboard::Entry* entry = _dashboard.add_page_link(PlayLevelGroup)) {
        entry->set_text("Play Level");
        entry->shortcut_key = 'L';
    }
    for (LevelSlot& slot : _levels)
        slot = LevelSlot();
    Array<FileSystem::Name> names(MemoryManager::tmp_allocator());
    FileSystem::Instance(0)->list_files(LevelPattern, &names);
    for (const FileSystem::Name& listed : names) {
        // The listing names "dir/file"; the display name is the file's without "level-" and ".tc".
        const char* path = listed.data();
        const char* file = path;
        for (const char* c = path; *c; ++c)
            if (*c == '/' || *c == '\\')
                file = c + 1;
        const u32 length = u32(strlen(file));
        if (length <= 9)
            continue;
        char display[256];
        const u32 display_length = length - 9 < sizeof(display) - 1 ? length - 9 : u32(sizeof(display) - 1);
        memcpy(display, file + 6, display_length);
        display[display_length] = 0;
        if (DbgDashboard::Entry* entry = _dashboard.add_group_command(PlayLevelGroup, display))
            entry->set_text(display);
        // A cut name would load another file: a longer name gets no slot.
        if (length > LevelNameLength) {
            Log::warning(Channel, "the level file \"%s\" is longer than %u characters, no dashboard slot\n", file,
                         LevelNameLength);
            continue;
        }
        if (!store_level(StringUtil::hash(display), file))
            Log::warning(Channel, "no free level slot for \"%s\"\n", file);
    }
    for (const UnlockCommand& command : UnlockCommands) {
        if (DbgDashboard::Entry* entry = _dashboard.add_command(command.name)) {
            entry->set_text(command.label);
            entry->shortcut_key = command.key;
        }
    }
    _dashboard.set_handler(this);

    _free_look.set_velocity(0.003f);
    _free_look.set_accelerate_changestep(0.0f);
    _free_look.set_turbo(4.0f);
    _free_look.set_threshold(0.01178097f);
    _free_look.set_horz_sensitivity(1.0f);
    _free_look.set_vert_sensitivity(1.0f);
    _free_look.set_camera(&_camera);
    _free_look.sync_with_camera();
}

void Kitewing01App::MainMenu::uninitialize() {
    if (_dashboard.is_active())
        _dashboard.set_active(false);
    if (_comics.is_playing()) {
        _comics.play(false, false);
        _comics.unload();
    }
    if (_ui_package)
        ResourceCache::Instance()->unload_package(UiPackage);
    _ui_package = false;
    // The debug drawing's buffers belong to the device, which goes after the stages.
    DbgDraw::uninitialize();
}

bool Kitewing01App::MainMenu::store_level(u32 id, const char* file) {
    if (id == 0)
        return false;
    const u32 start = id & (LevelSlots - 1);
    for (u32 n = 0; n < LevelSlots; ++n) {
        LevelSlot& slot = _levels[(start + n) & (LevelSlots - 1)];
        if (slot.id == 0 || slot.id == id) {
            slot.id = id;
            slot.file.assign(file);
            return true;
        }
    }
    return false;
}

const Kitewing01App::MainMenu::LevelSlot* Kitewing01App::MainMenu::level_slot(u32 id) const {
    if (id == 0)
        return nullptr;
    const u32 start = id & (LevelSlots - 1);
    for (u32 n = 0; n < LevelSlots; ++n) {
        const LevelSlot& slot = _levels[(start + n) & (LevelSlots - 1)];
        if (slot.id == id)
            return &slot;
        if (slot.id == 0)
            return nullptr;
    }
    return nullptr;
}

void Kitewing01App::MainMenu::enter() {
    Kitewing01App* application = app();
    start_segment(SegmentId, "main-menu");
    game3d::World::Instance()->add_listener(this);

    // The backdrop: the menu level, seen through its camera marker.
    _level_loaded = _level.load(LevelFile);
    if (!_level_loaded)
        Log::error(Channel, "the main menu's level \"%s\" is not loaded\n", LevelFile);
    VisualWorld3D::Instance()->set_camera(&_camera);
    if (const l3d::Marker* marker = _level_loaded ? _level.find_marker("camera") : nullptr) {
        const Quaternion& q = marker->orientation;
        Matrix3 m;
        Quaternion::to_matrix3(q.x, q.y, q.z, q.w, &m);
        const Vector3 side(m.m[0], m.m[3], m.m[6]);
        const Vector3 up(m.m[1], m.m[4], m.m[7]);
        const Vector3 dir(m.m[2], m.m[5], m.m[8]);
        _camera.set_axes(dir, up, side, marker->position);
        _free_look.sync_with_camera();
    }
    // The menu is heard from its camera, on every visit alike: the listener and the ambient zones' point.
    Matrix4 placement;
    placement.set_identity();
    placement.set_column(0, _camera.side());
    placement.set_column(1, _camera.up());
    placement.set_column(2, _camera.direction());
    placement.set_column(3, _camera.position());
    AudioWorld3D::Instance()->set_listener_matrix(placement);
    game3d::SpawnPoint::set_focus_point(_camera.position());
    game3d::SpawnPoint::update_spawners(1.0f);
    // The placeholder comes from the level's spawn point, so the hero takes its place after the spawner pass.
    spawn_avatar();
    GameUI::reset();

    if (application && application->_game_completed) {
        // A game that started in a level (the menu bypassed) has no screen yet: the main menu waits under the roll.
        if (!_ui_func.count())
            set_screen(&MainMenu::main_menu_screen);
        start_credits_roll();
        application->_game_completed = 0;
    } else {
        set_screen(application && application->_new_save_data ? &MainMenu::language_screen
                                                              : &MainMenu::main_menu_screen);
    }

    InputSystem* input = InputSystem::Instance();
    if (input->keyboard() && input->mouse(0))
        _free_look.attach_keyboard_mouse(input->keyboard(), input->mouse(0));
    else if (Gamepad* pad = input->gamepad(0))
        _free_look.attach_gamepad(pad);
}

void Kitewing01App::MainMenu::leave() {
    // The dashboard takes its keys ahead of every listener: left open, it would go on taking the next stage's.
    if (_dashboard.is_active())
        _dashboard.set_active(false);
    _free_look.detach_input();
    game3d::World::Instance()->remove_listener(this);
    game3d::Actor::kill_all();
    game3d::ActorList::update_list();
    if (_level_loaded)
        _level.unload();
    _level_loaded = false;
    if (VisualWorld3D::Instance()->camera() == &_camera)
        VisualWorld3D::Instance()->set_camera(nullptr);
    stop_segment();
}

void Kitewing01App::MainMenu::spawn_avatar() {
    Kitewing01App* application = app();
    const u32 mask = game3d::Actor::tag_mask("HumanControlled");
    Array<game3d::Actor*> players(MemoryManager::tmp_allocator());
    if (!mask || game3d::ActorList::collect_tagged(mask, players) == 0)
        return;
    // The level holds one; with more, the first is replaced.
    ASSERT_TEXT(players.count() == 1, "player.count() == 1");
    ktw1_SaveData::Profile* profile = application ? application->current_profile() : nullptr;
    const char* subclass = profile ? profile->character.subcls.text() : HeroSubclass;
    game3d::Actor* placeholder = players[0];
    game3d::ActorCreateDesc desc =
        game3d::ActorCreateDesc::make("Character", subclass, placeholder->world_xform(), nullptr);
    desc.behaviour = "Cinder'Idle";
    game3d::Actor::kill(placeholder);
    game3d::Actor* hero = game3d::Actor::create(&desc);
    if (!hero) {
        Log::error(Channel, "the hero \"%s\" is not created\n", subclass);
        return;
    }
    if (application)
        application->equip_player_items();
}

void Kitewing01App::MainMenu::update(u32 dt_ms) {
    const f32 dt = f32(dt_ms) * 0.001f;
    run_store_callbacks();
    GameUI::begin_frame();
    if (ASSERT_TEXT(_ui_func.count(), "_ui_func.count()")) {
        const ScreenFunc screen = _ui_func[_ui_func.count() - 1];
        (this->*screen)(dt);
    }
    GameUI::end_frame(dt, nullptr);
    if (_play_pending) {
        _play_pending = false;
        GameUI::reset();
        if (Kitewing01App* application = app())
            application->switch_to(StageWorldMap);
    }
    _roll_elapsed += dt;
    add_segment_time(dt);
}

void Kitewing01App::MainMenu::draw() {
    Kitewing01App* application = app();
    RenderDX9* render = VideoSystem::Instance()->render();
    {
        u32 w = 0, h = 0;
        Core::Instance()->window_size(1, w, h);
        _camera.set_horz_fov(CameraFov, h ? f32(w) / f32(h) : 16.0f / 9.0f);
    }
    if (!render)
        return;
    const bool post = application && application->_settings.posteffect.enabled;
    if (post)
        application->post_effect_begin(*render);
    begin_device_frame(*render, 0xFF000000u);

    if (_comics.is_playing()) {
        _comics.draw(render);
    } else {
        VisualWorld3D* world = VisualWorld3D::Instance();
        if (_level_loaded && world->is_initialized()) {
            world->set_ambient(Vector3(0.25f, 0.25f, 0.25f));
            world->set_light_dir(world->sun_light_id(), Vector3(0.0f, -1.0f, 0.5f));
            world->set_light_color(world->sun_light_id(), 0.8f, 0.8f, 0.4f, 1.0f);
            world->set_camera(&_camera);
            ps_Manager::Instance()->set_camera(&_camera);
            world->render(VisualWorld3D::passOpaque);
            world->render(VisualWorld3D::passTransparent);
        }
        render->end();
        if (post) {
            application->post_effect_end(*render);
            application->post_effect_render(*render);
        }
        game3d::Actor::update_shadows(*render);
        render->begin();
        if (_ui_visible) {
            Render2D* render2d = Render2D::Instance();
            render2d->begin();
            if (_rolling)
                draw_credits_roll();
            else
                MenuSkin::draw_ui(application, 1.0f);
            _dashboard.draw();
            if (top_screen() == &MainMenu::main_menu_screen) {
                u32 w = 0, h = 0;
                Core::Instance()->window_size(1, w, h);
                render2d->print_in_box(_info_font, 0.01f * f32(h), 0.01f * f32(h), LayerText, f32(w), 0.02f * f32(h),
                                       BuildColour, 0, 0, "%s build#%u", BuildTag, build_number());
            }
            render2d->end();
        }
    }
    DbgWatchList::instance().draw();
    if (application)
        application->_overlay.draw();
    DbgDraw::render(render, _camera.view_matrix(), _camera.projection_matrix());
    render->end();
    if (application)
        application->_overlay.draw_render_stats(*render);
    render->present();
}

bool Kitewing01App::MainMenu::modifier_held() const {
    return _modifiers != 0 || device_key_held(KeyShift) || device_key_held(KeyCtrl) || device_key_held(KeyAlt);
}

void Kitewing01App::MainMenu::on__keyboard_key_pressed(int key) {
    _modifiers |= modifier_bit(key);
    if (_rolling) {
        end_credits_roll();
        return;
    }
    Kitewing01App* application = app();
    if (!application || application->is_retail())
        return;
    switch (key) {
    case KeyTab:
        if (!_free_look_on) {
            Log::write("%s:%i %s\n", "ktw1_MainMenu", 1156, "ktw1::Kitewing01App::MainMenu::on__keyboard_key_pressed");
            _free_look_on = true;
            _free_look.set_enabled(true);
            _free_look.set_active(true);
            _free_look.activate(true);
        }
        break;
    case 'C':
        start_credits_roll();
        break;
    case 'Q':
        application->quit();
        break;
    case 'R':
        application->reset_current_profile();
        application->write_save_data();
        break;
    case 'U':
        _ui_visible = !_ui_visible;
        break;
    default:
        break;
    }
}

void Kitewing01App::MainMenu::on__keyboard_key_released(int key) {
    _modifiers &= ~modifier_bit(key);
    const bool held = modifier_held();
    Kitewing01App* application = app();
    if (!application)
        return;
    const bool retail = application->is_retail();
    if (!retail && !held && (key == KeyGrave || key == KeyF1))
        _dashboard.set_active(!_dashboard.is_active());
    if (_dashboard.is_active() || retail)
        return;
    switch (key) {
    case 'C': {
        ktw1_SaveData::Profile* profile = application->current_profile();
        if (!profile)
            break;
        const char* name = profile->character.subcls.text();
        if (strcmp(name, "CinderBoy") == 0)
            profile->character.subcls.assign("CinderGal");
        else if (strcmp(name, "CinderGal") == 0)
            profile->character.subcls.assign("CinderBoy");
        else
            break;
        spawn_avatar();
        break;
    }
    case 'D':
        start_mission(application->_default_level.text());
        break;
    case 'T':
        start_mission(TestLevel);
        break;
    case 'X':
        if (_comics.is_playing()) {
            _comics.play(false, false);
            _comics.unload();
        } else {
            _comics.load(ComicsPlayer::IntroFile);
            _comics.play(true, true);
        }
        break;
    default:
        break;
    }
}

void Kitewing01App::MainMenu::on__gamepad_button_pressed(int pad, int button) {
    (void)pad;
    (void)button;
    if (_rolling)
        end_credits_roll();
}

void Kitewing01App::MainMenu::on__mouse_button_pressed(int button) {
    (void)button;
    if (_rolling)
        end_credits_roll();
}

void Kitewing01App::MainMenu::start_mission(const char* level) {
    Kitewing01App* application = app();
    if (!application)
        return;
    application->_game_mode = 1;
    application->_adventure_level.assign(level);
    application->switch_to(StageMission);
}

void Kitewing01App::MainMenu::on__debug_command(u32 dashboard, u32 entry) {
    (void)dashboard;
    if (const LevelSlot* slot = level_slot(entry)) {
        start_mission(slot->file.text());
        return;
    }
    if (Kitewing01App* application = app())
        application->run_unlock_command(entry);
}

} // namespace ktw1
