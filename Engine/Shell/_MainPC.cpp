// The program's entry point: hands the command line and the game's application factory to the shell.
#include "Core/app/CommandLine.h"
#include "Core/base/Platform.h"
#include "Engine/Shell/_MainPCApplication.h"
#include "Engine/Shell/g_WinMain.h"
#include "Platform/win32/win32_Window.h"

int main(int argc, char** argv) {
    // The executable's full path, as the module file name gives it, so that the folder beside it stays the
    // same whatever the working folder; the first argument when the system cannot tell.
    char path[4096];
    const bool known = Platform::executable_path(path, sizeof(path)) && path[0];
    shell::set_program_path(known ? path : (argc > 0 ? argv[0] : nullptr));
    const CommandLine arguments(argc, argv);
    shell::Entry entry;
    entry.create_application = create_application;
    entry.application_config_files = application_config_files;
    return WinMain(GetModuleHandleA(nullptr), nullptr, arguments.text(), SW_SHOWNORMAL, entry);
}
