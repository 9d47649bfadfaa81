// The process entry of the application shell: the launch phase (logging, the command line, the
// application configuration, the main window with its splash and the start-up timer), the main loop,
// the initialisation phase run on the first start-up timer tick, and the shutdown in reverse order.
//
// The game supplies the application factory and the list of configuration file names; WinMain
// answers 0 after a normal shutdown, 13 when the window class cannot be registered, the window
// rectangle cannot be set or adjusted or the factory gives no application, and -13 when the main
// window cannot be created. Errors of the launch phase go to the channel "WinMain". While it runs,
// SIGINT and SIGTERM close the main window, which starts the same orderly shutdown, and a second SIGINT
// ends the process at once (g_StopSignals.h). Main thread only; run once per process.
#pragma once

#include "Core/base/Types.h"
#include "Platform/win32/win32_Types.h"

class Application;
class DataTree;
class CommandLine;

namespace shell {

using ApplicationFactory = Application* (*)();

struct Entry {
    ApplicationFactory create_application = nullptr;
    const char* application_config_files = nullptr; // names separated by ',' or ';'
};

// Argument 0 of the program: the executable path, whose directory holds the configuration file.
void set_program_path(const char* argv0);
const char* executable_path();
const char* executable_dir();

// The configuration tree of the run (empty when no file was read) and the command line.
DataTree& config_tree();
CommandLine* command_line();

// The initialisation phase: Core, the console, the modules, the resource cache and the application.
void initialize_on_first_tick();
// The shutdown after the main loop.
void shutdown();

} // namespace shell

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* command_line, int show_command,
            const shell::Entry& entry);
