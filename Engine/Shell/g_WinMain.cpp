#include "Engine/Shell/g_WinMain.h"

#include "Core/app/CommandLine.h"
#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/diag/DebugManager.h"
#include "Core/base/Log.h"
#include "Core/base/LogOutputs.h"
#include "Core/mem/MemoryManager.h"
#include "Core/diag/ProfilerEx.h"
#include "Core/base/StopWatch.h"
#include "Core/str/StringUtil.h"
#include "Core/base/Timer.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Console.h"
#include "Engine/Shell/g_LoopScript.h"
#include "Engine/Shell/g_SoundRecord.h"
#include "Engine/Shell/g_MainLoop.h"
#include "Engine/Shell/g_MainWindow.h"
#include "Engine/Shell/g_Shell.h"
#include "Engine/Shell/g_StopSignals.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* Channel = "WinMain";
constexpr u32 PathSize = 1024;

struct Process {
    char executable_path[PathSize] = {};
    char executable_dir[PathSize] = ".";
    CommandLine* command_line = nullptr;
    DataTree* config = nullptr;
    StopWatch startup_watch;
};

Process& process() {
    static Process instance;
    return instance;
}

// The main loop's clock: the frame timer, read once per idle pass.
class FrameClock : public LoopClock {
public:
    f64 tick_ms() override {
        _timer.update();
        return _timer.elapsed_ms();
    }

private:
    Timer _timer{1};
};

// The main loop's messages: the window messages of the process, and the command lines typed into the
// console.
class WindowMessagePump : public MessagePump {
public:
    Result pump() override {
        if (const int signal = shell::take_stop_request())
            return close_main_window(signal);
        console::poll_input();
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            return pumpIdle;
        if (msg.message == WM_QUIT)
            return pumpQuit;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return pumpDispatched;
    }
    void sleep(u32 ms) override {
        timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
    }
    // The message wait has millisecond resolution: it takes the whole milliseconds but the last, and a
    // precise sleep to the deadline ends the wait.
    void wait(f64 ms) override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const u64 deadline = u64(now.tv_sec) * 1000000000ull + u64(now.tv_nsec) + u64(ms * 1e6);
        const DWORD bulk = ms >= 2.0 ? DWORD(ms) - 1 : 0;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, bulk, QS_ALLINPUT) != WAIT_TIMEOUT)
            return;
        const timespec until{time_t(deadline / 1000000000ull), long(deadline % 1000000000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }

private:
    // A stop signal closes the main window as its user would; without a window the loop ends at once.
    static Result close_main_window(int signal) {
        Log::note(Channel, "%s received, closing the main window\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        HWND window = shell::window_state().main_window;
        if (!window)
            return pumpQuit;
        SendMessageW(window, WM_CLOSE, 0, 0);
        return pumpDispatched;
    }
};

void window_set_text(void* window, const char* text) {
    DefWindowProcA(static_cast<HWND>(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void log_window_layer(const char* text) {
    Log::warning(Channel, "%s", text);
}

// Whether standard output and standard error are one file: one terminal, or one file or pipe both are sent to.
bool output_and_errors_are_one_file() {
    struct stat out = {}, err = {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

// The console writes every line to standard output, the debugger output to standard error: where both are one
// file, that output rests while the console writes, so that each line shows once.
void enable_console_output(bool enable) {
    Log::enable_output(ConsoleLogOutput::type_id_of(), enable);
    if (output_and_errors_are_one_file())
        Log::enable_output(DebugLogOutput::type_id_of(), !enable);
}

void open_log() {
    LogOutput::create(FileLogOutput::type_id_of());
    LogOutput::create(DebugLogOutput::type_id_of());
    Log::enable_output(FileLogOutput::type_id_of(), true);
    Log::enable_output(DebugLogOutput::type_id_of(), true);
    Log::open_session();
    Log::note("main", "starting up...\n");
}

bool register_window_class(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = u"Tarvos App";
    return RegisterClassExW(&wc) != 0;
}

void read_configuration(const char* names, ShellSettings& settings) {
    Process& p = process();
    const bool parsed = shell::read_app_config(p.executable_dir, names, *p.config);
    if (!parsed) {
        p.config->clear();
        return;
    }
    FileSystem::setup(shell::find_section(*p.config, "/config/file_system"));
    shell::apply_app_config(*p.config, settings, u32(GetSystemMetrics(SM_CXSCREEN)),
                            u32(GetSystemMetrics(SM_CYSCREEN)));
}

int fail(int code) {
    shell::restore_stop_signals();
    Process& p = process();
    delete p.config;
    p.config = nullptr;
    return code;
}

} // namespace

namespace shell {

void set_program_path(const char* argv0) {
    Process& p = process();
    StringUtil::format(p.executable_path, PathSize, "%s", argv0 ? argv0 : "");
    StringUtil::format(p.executable_dir, PathSize, ".");
    for (i32 i = i32(std::strlen(p.executable_path)) - 1; i > 0; --i) {
        if (p.executable_path[i] == '/' || p.executable_path[i] == '\\') {
            StringUtil::format(p.executable_dir, PathSize, "%.*s", i, p.executable_path);
            break;
        }
    }
}

const char* executable_path() {
    return process().executable_path;
}

const char* executable_dir() {
    return process().executable_dir;
}

DataTree& config_tree() {
    Process& p = process();
    if (!p.config)
        p.config = new DataTree();
    return *p.config;
}

CommandLine* command_line() {
    return process().command_line;
}

void initialize_on_first_tick() {
    Process& p = process();
    ShellState& s = state();
    WindowState& w = window_state();
    KillTimer(w.main_window, StartupTimerId);
    s.initialized = true;
    StopWatch watch;
    watch.start();

    ASSERT_TEXT(p.command_line != nullptr, "_CmdLine");
    Core* core = Core::Instance();
    core->initialize(w.instance, p.executable_path, p.command_line);
    core->set_window(w.main_window, 1);
    core->set_window(w.main_window, 0);
    core->set_fullscreen(s.settings.fullscreen && !s.settings.windowed_fullscreen);

    console::ConsoleState& con = console::state();
    const bool with_console = !s.settings.fullscreen && con.enabled;
    if (with_console) {
        console::create_console_window();
        LogOutput::register_kind(ConsoleLogOutput::type_id_of(), &ConsoleLogOutput::create);
        LogOutput::create(ConsoleLogOutput::type_id_of());
        Log::enable_output(ConsoleLogOutput::type_id_of(), false);
        if (s.settings.console_show_at_start)
            console::show();
    }
    SetFocus(w.main_window);
    Log::note("main", "started up in %3.2fms\n", watch.running_ms());

    Application* app = s.application;
    if (!app) {
        Log::error(Channel, "no application to initialize\n");
        return;
    }
    char cwd[PathSize] = {};
    if (!getcwd(cwd, sizeof(cwd)))
        cwd[0] = '\0';
    app->set_location(p.executable_dir);
    app->set_startup_script(p.command_line ? p.command_line->option("startup_script") : nullptr);
    app->set_working_dir(cwd);
    Log::note("main", "app location : \"%s\"\n", app->location() ? app->location() : "");
    Log::note("main", "app working-dir : \"%s\"\n", app->working_dir() ? app->working_dir() : "");

    app->pre_initialize();
    ResourceCache::Instance()->initialize();

    Log::note("main", "initializing modules\n");
    StopWatch step;
    step.start();
    core->initialize_modules(p.config && p.config->root() >= 0 ? p.config : nullptr, splash_progress);
    Log::note("main", "modules initialized in %3.2fms\n", step.running_ms());

    step.start();
    app->initialize();
    Log::note("main", "App initialized in %3.2fms\n", step.running_ms());

    app->set_active(true);
    Log::note(Channel, "app initialized\n");
    if (with_console)
        enable_console_output(true);
    Log::note(Channel, "entering main loop\n");
}

void shutdown() {
    Process& p = process();
    ShellState& s = state();
    enable_console_output(false);
    Log::flush();

    Serializable::uninitialize();
    if (s.application) {
        s.application->shutdown();
        Log::note(Channel, "app un-initialized\n");
        Application* app = s.application;
        s.application = nullptr;
        delete app;
        Log::note(Channel, "app deleted\n");
    }
    Core* core = Core::Instance();
    core->uninitialize_modules();
    ResourceCache::Instance()->unload_all_packages();
    core->uninitialize();

    delete p.command_line;
    p.command_line = nullptr;
    ResourceCache::Instance()->uninitialize();
    DebugManager::uninitialize();

    MemoryManager::dump_stats(true);
    Log::close_session();

    free_logos();
    win32::shutdown();
    delete p.config;
    p.config = nullptr;
}

} // namespace shell

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* command_line, int show_command,
            const shell::Entry& entry) {
    (void)previous;
    (void)show_command;
    Process& p = process();
    ShellState& s = shell::state();
    shell::WindowState& w = shell::window_state();
    shell::config_tree();
    // A run starts from the shell's first state, whatever an earlier run in this process left behind.
    s = ShellState{};
    w = shell::WindowState{};

    MemoryManager::set_tracking(false);
    p.command_line = new CommandLine(command_line);
    w.instance = instance;
    w.initialize = shell::initialize_on_first_tick;

    open_log();
    shell::install_stop_signals();
    DebugManager::initialize();
    win32::set_log_handler(log_window_layer);
    WindowServices services;
    services.client_size = win32::client_size;
    services.set_text = window_set_text;
    Core::Instance()->set_window_services(services);

    if (!register_window_class(instance)) {
        Log::error(Channel, "failed to register window class\n");
        return fail(13);
    }

    ShellSettings& settings = s.settings;
    read_configuration(entry.application_config_files, settings);
    DebugManager::set_force_terminate(settings.force_terminate_on_exception);
    console::state().enabled = settings.console_enabled;
    console::state().width = settings.console_width;
    console::state().height = settings.console_height;

    const bool popup = settings.fullscreen || settings.windowed_fullscreen;
    const DWORD style = popup ? WS_POPUP : (WS_CAPTION | WS_SYSMENU);
    const int corner = settings.windowed_fullscreen ? 0 : 10;
    RECT rect{};
    if (!SetRect(&rect, 0, 0, int(settings.width), int(settings.height))) {
        Log::error(Channel, "failed to set rect\n");
        return fail(13);
    }
    if (!settings.fullscreen && !AdjustWindowRect(&rect, style, FALSE)) {
        Log::error(Channel, "failed to adjust window rect\n");
        return fail(13);
    }

    s.application = entry.create_application ? entry.create_application() : nullptr;
    if (!s.application) {
        Log::error(Channel, "failed to create application\n");
        return fail(13);
    }

    w.main_window = CreateWindowExW(settings.windowed_fullscreen ? WS_EX_TOPMOST : 0, u"Tarvos App", u"Tarvos App",
                                    style, corner, corner, rect.right - rect.left, rect.bottom - rect.top,
                                    GetDesktopWindow(), nullptr, instance, nullptr);
    if (!w.main_window) {
        Log::error(Channel, "failed to create app window\n");
        return fail(-13);
    }
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(10777));
    DefWindowProcA(w.main_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Tarvos App"));
    SendMessageW(w.main_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(w.main_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

    shell::load_logos(settings);

    SetTimer(w.main_window, shell::StartupTimerId, shell::StartupTimerPeriod, nullptr);
    ShowWindow(w.main_window, SW_SHOWNORMAL);
    InvalidateRect(w.main_window, nullptr, FALSE);
    UpdateWindow(w.main_window);

    ProfilerEx::initialize(64, 100);
    static const char* const counter_names[] = {"frame",    "app.update", "module.update", "app.draw", nullptr,
                                                "hotspot1", "hotspot2",   "hotspot3",      "hotspot4"};
    for (u32 i = 0; i < sizeof(counter_names) / sizeof(counter_names[0]); ++i)
        if (counter_names[i])
            ProfilerEx::set_name(i, counter_names[i]);
    SetCursor(nullptr);

    {
        // The test-only switches (g_LoopScript.h): a fixed step in place of the real clock, scripted input.
        FrameClock frame_clock;
        const u32 step_ms = shell::fixed_frame_step();
        shell::FixedStepClock fixed_clock(step_ms);
        // The sound recording (g_SoundRecord.h) picks the audio output before the first tick starts the modules.
        shell::SoundRecorder recorder;
        shell::RecordingClock recording_clock(step_ms, recorder, s);
        const bool recording = recorder.open_from_environment(step_ms);
        LoopClock& clock = !step_ms    ? static_cast<LoopClock&>(frame_clock)
                           : recording ? static_cast<LoopClock&>(recording_clock)
                                       : fixed_clock;
        WindowMessagePump window_pump;
        shell::ScriptedMessagePump scripted_pump(window_pump, s);
        const char* script = std::getenv("TARVOS_INPUT_SCRIPT");
        if (script && *script)
            scripted_pump.load(script);
        MessagePump& pump = script && *script ? static_cast<MessagePump&>(scripted_pump) : window_pump;
        MainLoop loop(s, clock, pump);
        loop.run();
    }

    shell::shutdown();
    shell::restore_stop_signals();
    return 0;
}
