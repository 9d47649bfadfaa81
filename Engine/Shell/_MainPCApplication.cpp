// A minimal application with one stage, which clears the main window on every drawn frame, so that the
// main loop, the stage switch and the shutdown run for real.
#include "Engine/Shell/_MainPCApplication.h"

#include "Core/app/Core.h"
#include "Core/script/script_ScriptEnv.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Stage.h"
#include "Platform/win32/win32_Gdi.h"
#include "Platform/win32/win32_Window.h"

namespace {

constexpr u32 StageId = 1;
constexpr COLORREF ClearColour = RGB(24, 32, 40);

class ClearStage : public Stage {
public:
    void draw() override {
        HWND window = static_cast<HWND>(Core::Instance()->window(1));
        HDC dc = GetDC(window);
        if (!dc)
            return;
        RECT client{};
        GetClientRect(window, &client);
        if (!_brush)
            _brush = CreateSolidBrush(ClearColour);
        FillRect(dc, &client, _brush);
        ReleaseDC(window, dc);
    }
    void uninitialize() override {
        if (_brush)
            DeleteObject(_brush);
        _brush = nullptr;
    }

private:
    HBRUSH _brush = nullptr;
};

class ShellApplication : public Application {
public:
    // The script environment comes first among the modules.
    void on_pre_initialize() override { Core::Instance()->register_module(ScriptEnv::Instance()); }
    void on_initialize() override {
        add_stage(&_stage, StageId);
        switch_to(StageId);
    }

private:
    ClearStage _stage;
};

} // namespace

const char* const application_config_files = "Kitewing01-app.tcb";

Application* create_application() {
    static Application* app = new ShellApplication();
    return app;
}
