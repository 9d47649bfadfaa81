#include "Game/App/kt_App.h"

#include "Core/app/Core.h"
#include "Core/app/up_SaveDataWin32.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/io/io_FileSystem.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_System.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Particles/ps_VisualFX.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Shell/g_WinMain.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/App/kt_AppModules.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/App/kt_MenuSkin.h"
#include "Game/Config/kt_CharItemDB.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Rules/kt_Game.h"

#include <cstdio>
#include <cstring>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";

// The loading indicator's colour from its components, each times 255 into a byte, as 0xAARRGGBB.
u32 pack_colour(f32 r, f32 g, f32 b, f32 a) {
    return u32(a * 255.0f) << 24 | u32(r * 255.0f) << 16 | u32(g * 255.0f) << 8 | u32(b * 255.0f);
}

} // namespace

u32 build_number() {
    return 517;
}

Kitewing01App* Kitewing01App::Instance() {
    static Kitewing01App* app = new Kitewing01App();
    return app;
}

Kitewing01App::Kitewing01App() {
    _settings.reset();
    _savedata.reset();
}

Kitewing01App::~Kitewing01App() {
    MenuSkin::release(this);
    Game* game = Game::Instance();
    if (game->services() == &_game_services)
        game->set_services(nullptr);
}

// The content the game reads from its working folder (its data folder, where `make run` starts it), and a package
// it finds beside the program; the game still starts without them.
void Kitewing01App::report_missing_data() {
    static const char* const WorkingFolderFiles[] = {"Kitewing01-Game.tcb", "config/param.tc", "level-MainMenu.tc",
                                                     "text/GUI-buttons-keyboard.inf"};
    FileSystem* fs = FileSystem::Instance(0);
    if (!fs)
        return;
    char missing[512] = "";
    u32 count = 0;
    for (const char* file : WorkingFolderFiles) {
        if (fs->exists(file))
            continue;
        const size_t used = std::strlen(missing);
        std::snprintf(missing + used, sizeof(missing) - used, "%s\"%s\"", count ? ", " : "", file);
        ++count;
    }
    if (count) {
        Array<char> dir(MemoryManager::tmp_allocator());
        const char* here = fs->current_dir(&dir);
        Log::error(Channel,
                   "no game data in the working folder \"%s\" (%s not found): the program reads its content from the "
                   "folder it is started in; start it in its data folder\n",
                   here ? here : "", missing);
    }
    char package[1024];
    std::snprintf(package, sizeof(package), "%s/%s.tp25", shell::executable_dir(), Kitewing01App::MainMenu::UiPackage);
    if (!fs->exists(package))
        Log::error(Channel, "no package \"%s\" beside the program in \"%s\"\n", Kitewing01App::MainMenu::UiPackage,
                   shell::executable_dir());
}

void Kitewing01App::on_pre_initialize() {
    Core* core = Core::Instance();
    core->register_module(ScriptEnv::Instance());
    core->register_module(InputSystem::Instance());
    core->register_module(VideoSystem::Instance());
    core->register_module(GameUIModule());
    core->register_module(Render2D::Instance());
    core->register_module(VisualWorld3D::Instance());
    core->register_module(AudioSystem::Instance());
    core->register_module(AudioWorld3D::Instance());
    core->register_module(PhysWorld::Instance());
    core->register_module(Logic3DModule());
    core->register_module(VisualFX::Instance());
    core->register_module(AnimationModule());
    core->register_module(game3d::World::Instance());
    core->register_module(Game::Instance());
    Game::Instance()->set_services(&_game_services);
    AudioSystem::Instance()->set_run_when_frozen(true);
    game3d::World::Instance()->set_run_when_frozen(true);
    // The program's packages lie beside it; the modules load theirs (the visual world's "BaseRP") as they start.
    ResourceCache::Instance()->search_paths().add(shell::executable_dir());
    report_missing_data();

    _loading_indicator.configure(pack_colour(1.0f, 0.6f, 0.0f, 1.0f), 2.2f);
    _loading_indicator.show();

    SaveDataWin32::initialize(SaveFolder);
    // The item packs come first: the load unlocks the items within the stars.
    CharItemDB::load_packs();
    load_save_data();
    size_window();
}

void Kitewing01App::on_uninitialize() {
    write_save_data();
    if (!_settings.save_file(ktw1_Game::FileName))
        Log::warning(Channel, "the game settings \"%s\" are not written\n", ktw1_Game::FileName);
    _post_effect.release_resources();
    CharItemDB::clear();
    Stage** stages[] = {&_mission, &_main_menu, &_mission_finished, &_world_map};
    for (Stage** stage : stages) {
        delete *stage;
        *stage = nullptr;
    }
}

void Kitewing01App::write_settings_and_save_data() {
    store_settings();
    write_save_data();
    if (!_settings.save_file(ktw1_Game::FileName))
        Log::warning(Channel, "the game settings \"%s\" are not written\n", ktw1_Game::FileName);
}

u32 Kitewing01App::max_retry_count() {
    const ktw1_SaveData::Profile* profile = current_profile();
    u32 difficulty = profile ? u32(profile->cur_difficulty) : 1;
    // A stored difficulty above the hardest (a negative one too) counts as the hardest.
    if (!Debug::check(difficulty <= DifficultyHard, "level <= Game::difficultyHard", "", __FILE__, __LINE__, false))
        difficulty = DifficultyHard;
    const u32 result = _difficulty_params[difficulty].max_retry_count;
    return game3d::World::boolean_var("BossLevel") ? 0 : result;
}

bool Kitewing01App::respawn_player(u32 player, const Vector3& position, const Quaternion& orientation) {
    (void)player;
    (void)position;
    (void)orientation;
    // The mission stage spawns the hero; without it there is nothing to spawn into.
    return false;
}

void Kitewing01App::activate_player_controller(u32 player, bool active) {
    (void)player;
    (void)active;
}

void Kitewing01App::lock_player_controls(bool locked) {
    CharPlayerController::lock_controls_all(locked);
}

bool Kitewing01App::GameLink::respawn_player(u32 player, const Vector3& position, const Quaternion& orientation) {
    return _app.respawn_player(player, position, orientation);
}

void Kitewing01App::GameLink::activate_player_controller(u32 player, bool active) {
    _app.activate_player_controller(player, active);
}

u32 Kitewing01App::GameLink::max_retry_count() {
    return _app.max_retry_count();
}

void Kitewing01App::GameLink::lock_player_controls(bool locked) {
    _app.lock_player_controls(locked);
}

} // namespace ktw1
