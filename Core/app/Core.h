// Core: the engine's process-wide context and module registry.
//
// It keeps the instance and window handles, the command line, the version, the engine clock
// (milliseconds of game time since start), the frame counter and frame rate, the smoke-test and
// auto-reload switches and the registered modules. The application shell initialises it once,
// registers the modules, has Core initialise them with their configuration nodes, calls update once
// per frame and has Core uninitialise the modules in reverse order at shutdown. Messages go to the
// channel "Core". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"

class CommandLine;
class DataTree;

// Where Core learns about the processors and pins the main thread. The default one asks the
// system; tests install their own.
class AffinitySource {
public:
    virtual ~AffinitySource() = default;
    virtual u32 processor_count() = 0;
    // The processors the process may use and every processor of the system, as masks.
    virtual bool process_masks(u32& process, u32& system) = 0;
    virtual bool set_process_mask(u32 mask) = 0;
    // The number of the processor the calling thread runs on.
    virtual u32 current_processor() = 0;
    virtual bool set_thread_mask(u32 mask) = 0;
    // The system's code of the latest failure.
    virtual u32 last_error() = 0;

    static AffinitySource* system();
};

// The calls Core makes on the windows, installed by the window layer.
struct WindowServices {
    bool (*client_size)(void* window, u32& width, u32& height) = nullptr;
    void (*set_text)(void* window, const char* text) = nullptr;
};

class Core {
public:
    using ProgressCallback = void (*)(u32 index, u32 count);

    static constexpr i32 VersionMajor = 1;
    static constexpr i32 VersionMinor = 0;
    static constexpr i32 VersionBuild = 1742;
    static constexpr u32 ExecutablePathSize = 512;

    static Core* Instance();

    // Tests make contexts of their own; the engine uses Instance().
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Stores the handle, the executable path (cut to 511 characters) and a copy of the command line
    // (empty for null); logs the version, CPU and OS lines; pins the main thread to the processor it
    // runs on when there are at least 2; resets the clock; enters smoke-test mode when the command
    // line holds "smoketest"; registers the core enums and tag sets that are not registered yet.
    void initialize(void* instance, const char* executable_path, const CommandLine* command_line);
    // Deletes the command-line copy and logs "uninitialized\n".
    void uninitialize();

    // Appends the module (asserts "m"; null is not registered), enables it for the update pass and
    // logs "\"%s\" module registered\n". The same module twice gives two entries.
    void register_module(Module* m);
    // Drops the entries registered after the first count (nothing when count is not below the module count); the
    // modules themselves are left as they are. Tests that register an application's modules give the registry back
    // as they found it.
    void keep_modules(u32 count);
    // Initialises every module in registration order with the first child of "/config/module"
    // named as the module (null when there is none, or no config), then calls progress (index,
    // count) when given. A failing module is logged by itself and the rest go on.
    void initialize_modules(const DataTree* config, ProgressCallback progress);
    // Uninitialises every module from the last to the first.
    void uninitialize_modules();

    // One update pass of dt milliseconds (nothing at all below 0.00001): the Updatable pass, the
    // module timings, the scratch-pad reload while auto-reload is on, and the clock, which gains dt
    // cut to whole milliseconds.
    void update(f32 dt);
    // Starts the frame stopwatch and zeroes every frame statistics counter.
    void begin_frame();
    // Counts the frame; when measure is set the frame time and rate become this frame's.
    void end_frame(bool measure);

    void set_auto_reload(bool enabled);
    void set_window(void* window, u32 slot);
    // The client size of the window in the slot; 640 x 480 when it cannot be had.
    void window_size(u32 slot, u32& width, u32& height) const;
    // Formats into 256 characters and sets the text of the window in slot 0.
    void set_window_title(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    void set_fullscreen(bool fullscreen) { _fullscreen = fullscreen; }
    bool is_fullscreen() const { return _fullscreen; }

    // Null when index is not below the module count.
    const char* module_name(u32 index) const;
    // The last update time of the module, 0 when index is out of range.
    f32 module_time(u32 index) const;
    f32 updatable_time() const { return f32(_updatable_time); }
    u32 cpu_count() const;

    // The timing table: title, frame rate, the "Updatable update" row and one row per module.
    void dump_timings(const char* title) const;

    // Null restores the system's source.
    void set_affinity_source(AffinitySource* source) { _affinity = source; }
    void set_window_services(const WindowServices& services) { _windows = services; }

    void* instance() const { return _instance; }
    void* window(u32 slot) const { return slot < 2 ? _window[slot] : nullptr; }
    u32 time() const { return _time; }
    u32 frame_count() const { return _frame_count; }
    f32 fps() const { return _fps; }
    f32 frame_time() const { return _frame_time; }
    u32 module_count() const { return _modules.count(); }
    bool is_smoke_test() const { return _smoke_test; }
    bool is_auto_reload() const { return _auto_reload; }
    u32 process_affinity_mask() const { return _process_affinity; }
    u32 main_thread_affinity_mask() const { return _main_thread_affinity; }
    const char* executable_path() const { return _executable_path; }
    const CommandLine* command_line() const { return _command_line; }

private:
    struct Entry {
        Module* module;
        f64 last_update_time;
    };

    AffinitySource* affinity() const;
    void log_system();
    void set_main_thread_affinity();
    void register_types();

    void* _instance = nullptr;
    void* _window[2] = {nullptr, nullptr};
    bool _fullscreen = false;
    u32 _frame_count = 0;
    u32 _time = 0;
    f32 _fps = 0.0f;
    f32 _frame_time = 0.0f;
    bool _smoke_test = false;
    bool _auto_reload = false;
    u32 _process_affinity = 0;
    u32 _main_thread_affinity = 0;
    char _executable_path[ExecutablePathSize] = {};
    CommandLine* _command_line = nullptr;
    Array<Entry> _modules{MemoryManager::tmp_allocator()};
    f64 _updatable_time = 0.0;
    AffinitySource* _affinity = nullptr;
    WindowServices _windows;
};
