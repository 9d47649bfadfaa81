// A minimal application with one stage, which draws the placeholder scene through the render device on every
// drawn frame, so that the main loop, the video driver, the stage switch and the shutdown run for real.
#include "Engine/Shell/_MainPCApplication.h"

#include "Engine/Shell/_MainPCScene.h"
#include "Engine/Shell/g_Application.h"

namespace {

constexpr u32 StageId = 1;

class ShellApplication : public Application {
public:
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
