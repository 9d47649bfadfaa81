// A minimal application with the video system and one stage, which draws the placeholder scene through the
// render device on every drawn frame, so that the main loop, the video driver, the stage switch and the
// shutdown run for real.
#include "Engine/Shell/_MainPCApplication.h"

#include "Core/app/Core.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Shell/_MainPCScene.h"
#include "Engine/Shell/g_Application.h"
#include "Platform/d3d9/d3d9_Control.h"

namespace {

constexpr u32 StageId = 1;

class ShellApplication : public Application {
public:
    // The video system draws on the Direct3D 9 stand-in's OpenGL backend; the modules in the game's order.
    void on_pre_initialize() override {
        d3d9::select_backend(d3d9::backendOpenGL);
        Core::Instance()->register_module(VideoSystem::Instance());
        Core::Instance()->register_module(PhysWorld::Instance());
    }
    void on_initialize() override {
        add_stage(&_stage, StageId);
        switch_to(StageId);
    }

private:
    SceneStage _stage;
};

} // namespace

const char* const application_config_files = "Kitewing01-app.tcb";

Application* create_application() {
    static Application* app = new ShellApplication();
    return app;
}
