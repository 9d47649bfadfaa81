// The game's entry point: hands the command line and the game's application factory to the shell, the video
// system drawing on the Direct3D 9 stand-in's OpenGL backend.
#include "Core/app/CommandLine.h"
#include "Core/base/Debug.h"
#include "Core/base/Platform.h"
#include "Engine/Shell/g_WinMain.h"
#include "Game/App/kt_App.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/win32/win32_Window.h"

namespace {

Application* create_application() {
    return ktw1::Kitewing01App::Instance();
}

// The debugger output is held from the program's first allocation on (the heap reports each growth there) until
// the start-up knows whether this is a developer's run, which shows it, or a player's, which does not.
struct HoldDebugOutput {
    HoldDebugOutput() { Debug::set_debug_output(Debug::DebugOutput::held); }
};
__attribute__((init_priority(101))) HoldDebugOutput s_hold_debug_output;

} // namespace

int main(int argc, char** argv) {
    // The executable's full path, so that the folder beside it stays the same whatever the working folder; the
    // first argument when the system cannot tell.
    char path[4096];
    const bool known = Platform::executable_path(path, sizeof(path)) && path[0];
    shell::set_program_path(known ? path : (argc > 0 ? argv[0] : nullptr));
    d3d9::select_backend(d3d9::backendOpenGL);
    const CommandLine arguments(argc, argv);
    shell::Entry entry;
    entry.create_application = create_application;
    entry.application_config_files = ktw1::Kitewing01App::AppConfigFile;
    return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.text(), SW_SHOWNORMAL, entry);
}
