#include "Core/app/Core.h"

#include "Core/app/CommandLine.h"
#include "Core/app/FrameStats.h"
#include "Core/app/SimpleConfig.h"
#include "Core/app/SystemInfo.h"
#include "Core/app/ValueAnimation.h"
#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/mt/mt_Thread.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>

namespace {

constexpr const char* Channel = "Core";

StopWatch& pass_watch() {
    static StopWatch watch;
    return watch;
}

StopWatch& frame_watch() {
    static StopWatch watch;
    return watch;
}

void register_enum(const char* type, const EnumItem* items, u32 count) {
    if (Enum::is_registered(type))
        return;
    Enum::register_type(type);
    for (u32 i = 0; i < count; ++i)
        Enum::register_item(type, items[i].value, items[i].name);
}

} // namespace

Core* Core::Instance() {
    static Core* instance = new Core();
    return instance;
}

Core::Core() = default;

Core::~Core() {
    delete _command_line;
}

AffinitySource* Core::affinity() const {
    return _affinity ? _affinity : AffinitySource::system();
}

void Core::initialize(void* instance, const char* executable_path, const CommandLine* command_line) {
    StringUtil::format(_executable_path, sizeof(_executable_path), "%s", executable_path ? executable_path : "");
    delete _command_line;
    _command_line = command_line ? new CommandLine(*command_line) : new CommandLine(nullptr);
    _instance = instance;
    Log::note(Channel, "version %i.%i.%04i compiled %s at %s\n", VersionMajor, VersionMinor, VersionBuild, __DATE__,
              __TIME__);
    log_system();
    set_main_thread_affinity();
    _time = 0;
    // The mode follows this command line alone: initialising again without the option leaves smoke-test mode.
    _smoke_test = _command_line->has_option("smoketest");
    if (_smoke_test) {
        Log::set_fatal_box(false);
        Log::note(Channel, "SMOKETEST mode\n");
    }
    register_types();
    Log::note(Channel, "initialized\n");
}

void Core::log_system() {
    SystemDescription system;
    SystemInfo::collect(system);
    Log::note(Channel, "detected CPU: %s (%s)\n", system.cpu_name, system.cpu_features);
    Log::note(Channel, "detected OS: %s %s\n", system.os_name, system.details);
}

void Core::set_main_thread_affinity() {
    AffinitySource* source = affinity();
    const u32 count = source->processor_count();
    if (count < 2)
        return;
    u32 process = 0, system = 0;
    if (!source->process_masks(process, system)) {
        Log::error(Channel, "GetProcessAffinityMask failed: 0x%08X\n", source->last_error());
        return;
    }
    if (!source->set_process_mask(system)) {
        Log::error(Channel, "SetProcessAffinityMask failed: 0x%08X\n", source->last_error());
        return;
    }
    const u32 core = source->current_processor() % count;
    if (!ASSERT_TEXT(core < 32, "core_number < 32"))
        return;
    const u32 mask = 1u << core;
    if (!source->set_thread_mask(mask)) {
        Log::error(Channel, "SetThreadAffinityMask failed: 0x%08X\n", source->last_error());
        return;
    }
    _process_affinity = system;
    _main_thread_affinity |= mask;
    Log::note(Channel, "main thread affinity set to core #%d\n", i32(core));
}

void Core::register_types() {
    static const EnumItem platform[] = {{1, "Win32"}, {4, "PS3"}, {5, "PSP"}, {6, "PSP2"}, {3, "X360"}, {777, "Any"}};
    register_enum("Platform", platform, 6);
    if (!TagSet::is_registered("Semantics")) {
        TagSet::register_type("Semantics");
        for (const char* tag : {"File", "Folder", "Resource", "Custom", "Content", "DynList", "Hidden", "Binary"})
            TagSet::register_tag("Semantics", tag);
    }
    static const EnumItem axis[] = {{0, "X"}, {1, "Y"}, {2, "Z"}, {4, "none"}};
    register_enum("Axis", axis, 4);
    static const EnumItem interpolation[] = {{1, "Linear"}, {2, "Square"}, {3, "Bicubic"}};
    register_enum("Interpolation", interpolation, 3);
    ValueAnimation::register_types();
    Thread::register_types();
}

void Core::uninitialize() {
    delete _command_line;
    _command_line = nullptr;
    Log::note(Channel, "uninitialized\n");
}

void Core::register_module(Module* m) {
    if (!ASSERT(m))
        return;
    if (_modules.push_back(Entry{m, 0.0}) == Array<Entry>::npos)
        return;
    m->activate();
    Log::note(Channel, "\"%s\" module registered\n", m->name());
}

void Core::keep_modules(u32 count) {
    if (count < _modules.count())
        _modules.erase(_modules.data() + count, _modules.count() - count);
}

void Core::initialize_modules(const DataTree* config, ProgressCallback progress) {
    const DataTree::Node* modules = config ? config->get_node("/config/module") : nullptr;
    const u32 count = _modules.count();
    for (u32 i = 0; i < count; ++i) {
        Module* m = _modules.data()[i].module;
        m->initialize(modules ? modules->find_child(m->name()) : nullptr);
        if (progress)
            progress(i, count);
    }
}

void Core::uninitialize_modules() {
    for (u32 i = _modules.count(); i-- > 0;)
        _modules.data()[i].module->uninitialize();
}

void Core::update(f32 dt) {
    if (dt < 0.00001f)
        return;
    StopWatch& watch = pass_watch();
    watch.start();
    Updatable::update_all(dt);
    watch.stop();
    _updatable_time = watch.elapsed_ms();
    for (Entry& e : _modules) {
        e.last_update_time = e.module->last_update_time();
        _updatable_time -= e.last_update_time;
    }
    if (_auto_reload)
        SimpleConfig::update(dt * 0.001f);
    _time += u32(dt);
}

void Core::begin_frame() {
    frame_watch().start();
    FrameStats::reset(FrameStats::AllGroups);
}

void Core::end_frame(bool measure) {
    StopWatch& watch = frame_watch();
    watch.stop();
    if (measure) {
        _frame_time = f32(watch.elapsed_ms());
        _fps = 1000.0f / _frame_time;
    }
    ++_frame_count;
}

void Core::set_auto_reload(bool enabled) {
    _auto_reload = enabled;
    Serializable::set_auto_reload(enabled);
    Log::note(Channel, "auto-reload %s\n", enabled ? "enabled" : "disabled");
}

void Core::set_window(void* window, u32 slot) {
    if (!ASSERT(slot < 2))
        return;
    _window[slot] = window;
}

void Core::window_size(u32 slot, u32& width, u32& height) const {
    if (!_windows.client_size || !_windows.client_size(window(slot), width, height)) {
        width = 640;
        height = 480;
    }
}

void Core::set_window_title(const char* format, ...) {
    char title[256];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(title, sizeof(title), format, args);
    va_end(args);
    if (_windows.set_text)
        _windows.set_text(_window[0], title);
}

const char* Core::module_name(u32 index) const {
    return index < _modules.count() ? _modules.data()[index].module->name() : nullptr;
}

f32 Core::module_time(u32 index) const {
    return index < _modules.count() ? f32(_modules.data()[index].last_update_time) : 0.0f;
}

u32 Core::cpu_count() const {
    return affinity()->processor_count();
}

void Core::dump_timings(const char* title) const {
    static const char dashes[] = "----------------------------------------\n";
    Log::print("%s\n", title ? title : "");
    Log::print("fps: %f\n", f64(1000.0f / _frame_time));
    Log::write("%s", dashes);
    Log::write("%-20s %-4s   %-5s\n", "Name", "t,ms", "%%");
    Log::write("%s", dashes);
    Log::write("%-20s %3.2f   %3.2f\n", "Updatable update", _updatable_time, _updatable_time / _frame_time * 100.0);
    for (const Entry& e : _modules)
        Log::print("%-20s %3.2f   %3.2f\n", e.module->name(), e.last_update_time,
                   e.last_update_time / _frame_time * 100.0);
}
