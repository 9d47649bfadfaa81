// A minimal application with the engine modules that exist, registered in the game's order, and one stage,
// which draws the placeholder scene through the render device on every drawn frame and receives the input,
// so that the main loop, the input and video drivers, the stage switch and the shutdown run for real. Shift+F11
// shows the statistics overlay over the scene.
#include "Engine/Shell/_MainPCApplication.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_System.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Particles/ps_VisualFX.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Shell/_MainPCScene.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_StatsOverlay.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Platform/d3d9/d3d9_Control.h"

namespace {

constexpr u32 StageId = 1;
// The world configuration the game hands the game world once the modules have started (the working directory's).
constexpr const char* WorldConfig = "config/world.tc";
// The characters' action descriptions, loaded once at start-up.
constexpr const char* ActionFiles = "config/action/*.tc";

class ShellApplication : public Application {
public:
    // The game's module order: ScriptEnv, InputSystem, VideoSystem, Render2D, GameUI, ..., PhysWorld, AudioSystem,
    // AudioWorld3D, then the particle systems' VisualFX, the level-logic sets' Logic3D, the animation clips'
    // Animation (the pool of the hero's clips) and the game world.
    // The video system draws on the Direct3D 9 stand-in's OpenGL backend; without a sound device the program runs
    // silent.
    void on_pre_initialize() override {
        d3d9::select_backend(d3d9::backendOpenGL);
        Core::Instance()->register_module(ScriptEnv::Instance());
        Core::Instance()->register_module(InputSystem::Instance());
        Core::Instance()->register_module(VideoSystem::Instance());
        Core::Instance()->register_module(Render2D::Instance());
        Core::Instance()->register_module(GameUI::Instance());
        Core::Instance()->register_module(PhysWorld::Instance());
        Core::Instance()->register_module(AudioSystem::Instance());
        Core::Instance()->register_module(AudioWorld3D::Instance());
        Core::Instance()->register_module(VisualFX::Instance());
        // Core un-initialises its modules after the application is deleted: the module outlives it.
        static Logic3D* logic3d = new Logic3D();
        Core::Instance()->register_module(logic3d);
        static Animation* animation = new Animation();
        Core::Instance()->register_module(animation);
        Core::Instance()->register_module(game3d::World::Instance());
    }
    // The world configuration as the game hands it over, then the statistics overlay as the game sets it up
    // (sampling off, 64 MiB of textures), drawn by the stage.
    void on_initialize() override {
        if (!game3d::World::Instance()->process_config(WorldConfig))
            Log::error("Application", "the world configuration \"%s\" is not readable\n", WorldConfig);
        game3d::Character::load_actions(ActionFiles);
        add_stage(&_stage, StageId);
        _overlay.set_sampling(false);
        _overlay.add_dashboard_pages();
        _overlay.set_limit(1, 67108864);
        _stage.set_overlay(&_overlay);
        switch_to(StageId);
    }

private:
    SceneStage _stage;
    AppStatsOverlay _overlay;
};

} // namespace

const char* const application_config_files = "Kitewing01-app.tcb";

Application* create_application() {
    static Application* app = new ShellApplication();
    return app;
}
