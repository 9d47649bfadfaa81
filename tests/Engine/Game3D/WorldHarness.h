// The headless world every world test runs in: Core with the landed engine modules registered in the game's
// order and initialised after the resource cache (with the program's "BaseRP" on its search path), a shown
// window of the window stand-in on SDL's offscreen driver with the input devices scripted, the video system
// on the Direct3D 9 stand-in's null backend, the audio system on OpenAL Soft's loopback device, the physics
// world on Bullet and the script environment on Lua 5.2, HOME and the XDG folders in a temporary folder. It steps whole
// frames (of 16 ms unless told), freezes the TimeLine, runs Lua text and gives its result or error, builds and loads
// packages with the package builder, keeps the log lines (those of the start-up apart), and records the world events
// its listener receives as "frame name key=value
// ..." lines.
//
// Modules register with Core once per process (Core keeps what registers); each harness initialises them and
// uninitialises them again when it goes.
#pragma once

#include "Core/app/Core.h"
#include "Core/app/Updatable.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_VisualFX.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/dinput/dinput_Control.h"
#include "Platform/win32/SdlKeyTestSupport.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"
#include "TestSupport.h"
#include "tools/package_builder.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace world_test {

// The client size Core reports for the harness's main window.
inline bool harness_client_size(void*, u32& width, u32& height) {
    width = 320;
    height = 200;
    return true;
}
inline LRESULT harness_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// Writes one line per event it receives: "<frame> <event name> <key>=<value> ...", the name from the world
// event registry (the id in hex when it is not registered), the props in their order, numbers and vectors
// as %g, strings quoted.
class RecordingListener : public game3d::EventListener {
public:
    // The lines go to sink when given (listeners sharing one log), else to lines.
    explicit RecordingListener(const u32* frame = nullptr, const char* tag = nullptr,
                               std::vector<std::string>* sink = nullptr)
        : _frame(frame), _tag(tag), _sink(sink ? sink : &lines) {}
    void on_event(const game3d::Event& event) override {
        std::string line = std::to_string(_frame ? *_frame : 0) + " ";
        if (_tag)
            line += std::string(_tag) + ":";
        const char* name = game3d::EventRegistry::world().name(event.id);
        char buffer[64];
        if (!name) {
            std::snprintf(buffer, sizeof(buffer), "[%08X]", event.id);
            name = buffer;
        }
        line += name;
        for (u32 i = 0; i < event.count(); ++i) {
            const game3d::Prop* p = event.prop(i);
            line += std::string(" ") + p->name + "=";
            char value[96];
            switch (p->type) {
            case game3d::propNumber: {
                f32 f;
                std::memcpy(&f, &p->value.raw, sizeof(f));
                std::snprintf(value, sizeof(value), "%g", f);
                break;
            }
            case game3d::propInt:
                std::snprintf(value, sizeof(value), "%d", p->value.integer);
                break;
            case game3d::propString:
                std::snprintf(value, sizeof(value), "\"%s\"", p->value.string.text);
                break;
            case game3d::propVector3f:
                std::snprintf(value, sizeof(value), "(%g,%g,%g)", p->value.vector[0], p->value.vector[1],
                              p->value.vector[2]);
                break;
            default:
                std::snprintf(value, sizeof(value), "<actor>");
            }
            line += value;
        }
        _sink->push_back(line);
        if (then)
            then(event);
    }

    std::vector<std::string> lines;
    // Runs after the line is written (a receiver that posts, removes itself...).
    std::function<void(const game3d::Event&)> then;

private:
    const u32* _frame;
    const char* _tag;
    std::vector<std::string>* _sink;
};

// The actor kind "Probe": the pure operations implemented, and every call of the primary interface that a kind
// may receive recorded as a line ("place_at 1 2 3", "handle_event [id]", ...).
class ProbeActor : public game3d::Actor {
public:
    explicit ProbeActor(const ShortName* class_name = &probe_class(), const ShortName* subclass_name = nullptr)
        : Actor(class_name, subclass_name) {}
    static const ShortName& probe_class() {
        static const ShortName name("Probe");
        return name;
    }

    void place_at(f32 x, f32 y, f32 z) override { record("place_at %g %g %g", x, y, z); }
    void reserved_hook3(u32 a, u32 b, u32 c) override { record("reserved_hook3 %u %u %u", a, b, c); }
    void place(const Matrix4& world) override {
        const Vector3 t = world.translation();
        record("place %g %g %g", t.x, t.y, t.z);
    }
    void reserved_hook2a(u32 a, u32 b) override { record("reserved_hook2a %u %u", a, b); }
    void reserved_hook2b(u32 a, u32 b) override { record("reserved_hook2b %u %u", a, b); }
    u32 handle_event(const game3d::Event& event) override {
        record("handle_event [%08X]", event.id);
        return handled;
    }
    void on_spawned(const char* behaviour_name) override {
        record("on_spawned %s", behaviour_name ? behaviour_name : "(null)");
        Actor::on_spawned(behaviour_name);
    }
    void on_killed() override { record("on_killed"); }
    void release() override {
        record("release");
        Actor::release();
    }
    void periodic_update(u32 period_ms) override { record("periodic_update %u", period_ms); }
    void on_collision_activated(bool on) override { record("on_collision_activated %d", int(on)); }

    std::vector<std::string> calls;
    u32 handled = 1;

private:
    template <typename... A> void record(const char* format, A... args) {
        char line[160];
        std::snprintf(line, sizeof(line), format, args...);
        calls.push_back(line);
    }
};

// A scripted gamepad of five axes (x, y, z, rx, ry: the five-axis button map's) and 8 buttons on the scripted input
// source, attached before the input system starts so that it counts as gamepad 0; its id, 0 when none was attached.
inline u32 attach_five_axis_pad() {
    dinput::select_source(dinput::sourceScripted);
    dinput::script::Pad pad;
    pad.buttons = 8;
    pad.axes = dinput::axis_bit(dinput::axisX) | dinput::axis_bit(dinput::axisY) | dinput::axis_bit(dinput::axisZ) |
               dinput::axis_bit(dinput::axisRx) | dinput::axis_bit(dinput::axisRy);
    return dinput::script::attach(pad);
}

class WorldHarness : public ::testing::Test {
protected:
    void SetUp() override {
        world = game3d::World::Instance();
        root = test::made_folder("world-harness");
        ASSERT_FALSE(root.empty());
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Log::set_level(5);

        d3d9::select_backend(d3d9::backendNull);
        select_audio_output(audio_output(outputLoopback));
        // A shown window of the window stand-in on SDL's offscreen driver, the input devices scripted.
        dinput::select_source(dinput::sourceScripted);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &harness_window_proc;
        wc.lpszClassName = "Tarvos World";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window = CreateWindowExA(0, "Tarvos World", "world", WS_CAPTION | WS_VISIBLE, 0, 0, 320, 200,
                                 GetDesktopWindow(), nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        Core* core = Core::Instance();
        WindowServices services;
        services.client_size = &harness_client_size;
        core->set_window_services(services);
        core->set_window(window, 0);
        core->set_window(window, 1);
        core_modules = core->module_count();
        register_modules();
        // The resource cache before the modules, as the application starts it, with the program's own "BaseRP"
        // on its search path for the visual world.
        ResourceCache* cache = ResourceCache::Instance();
        cache->initialize();
        // Every start: a rig that shut the cache down before (the visual GL rigs do) has emptied the list, and the
        // list keeps no path twice.
        const std::string base_rp = TARVOS_BASE_RP_PACKAGE;
        cache->search_paths().add(base_rp.substr(0, base_rp.rfind('/')).c_str());
        config.create_root();
        config.add_node(u32(config.add_node(0, "config")), "module");
        core->initialize_modules(&config, nullptr);
        // Un-initialising disables a module for the update pass; registering enabled it the first time.
        for (Module* m : modules())
            m->activate();
        for (Module* m : modules())
            EXPECT_TRUE(m->is_initialized()) << m->name();
        TimeLine::Instance()->freeze(false);
        // An empty configuration leaves no handlers of an earlier harness in the same process.
        world->process_config(file("empty.tc", "game { }\n").c_str());
        world->add_listener(&listener);
        // WORLD_HARNESS_LOG set in the environment shows the start-up lines on standard error.
        if (getenv("WORLD_HARNESS_LOG"))
            for (const std::string& line : log.lines())
                std::fprintf(stderr, "%s", line.c_str());
        startup = log.lines();
        log.clear();
    }
    void TearDown() override {
        world->remove_listener(&listener);
        for (const std::string& name : packages)
            ResourceCache::Instance()->unload_package(name.c_str());
        // The debug drawing's buffers, made on the case's device by the first frame that draws a debug view, go
        // before the device does.
        DbgDraw::uninitialize();
        Core::Instance()->uninitialize_modules();
        // The registry as the case found it, so that a later case (an application's) sees only its own modules.
        Core::Instance()->keep_modules(core_modules);
        ResourceCache::Instance()->unload_all_packages();
        TimeLine::Instance()->freeze(false);
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        select_audio_output(nullptr);
        dinput::script::reset();
        dinput::select_source(dinput::sourceSdl);
        win32::shutdown();
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // The modules in the game's order, made on the first call of the process; each case registers them with Core
    // and drops them again when it ends.
    static std::vector<Module*>& modules() {
        static std::vector<Module*> list;
        return list;
    }
    static void register_modules() {
        if (modules().empty()) {
            static Animation animation;
            static Logic3D logic3d;
            modules() = {ScriptEnv::Instance(),    InputSystem::Instance(),
                         VideoSystem::Instance(),  &animation,
                         Render2D::Instance(),     VisualWorld3D::Instance(),
                         AudioSystem::Instance(),  AudioWorld3D::Instance(),
                         PhysWorld::Instance(),    &logic3d,
                         VisualFX::Instance(),     GameUI::Instance(),
                         game3d::World::Instance()};
        }
        for (Module* m : modules())
            Core::Instance()->register_module(m);
    }

    // n frames of dt_ms milliseconds each (16 unless given).
    void step(u32 n = 1, f32 dt_ms = 16.0f) {
        for (u32 i = 0; i < n; ++i) {
            ++frame;
            Core::Instance()->update(dt_ms);
        }
    }
    void freeze(bool frozen) { TimeLine::Instance()->freeze(frozen); }

    // A key through SDL and the window messages, as the game's main window receives it.
    void sdl_key(SDL_Scancode scancode, bool pressed) {
        SDL_Event e = test::sdl_key_event(window, scancode, pressed);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Runs the text as a chunk on the script environment's main state: its first result as text (nil, a
    // boolean, a number as %.17g, a string as it is), or "error: " and Lua's message.
    std::string lua(const std::string& text) {
        lua_State* L = ScriptEnv::Instance()->context();
        if (!L)
            return "error: no script state";
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadbufferx(L, text.data(), text.size(), "=harness", "t") != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK) {
            out = std::string("error: ") + (lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?");
        } else {
            switch (lua_type(L, -1)) {
            case LUA_TNIL:
                out = "nil";
                break;
            case LUA_TBOOLEAN:
                out = lua_toboolean(L, -1) ? "true" : "false";
                break;
            case LUA_TNUMBER: {
                char buffer[40];
                std::snprintf(buffer, sizeof(buffer), "%.17g", lua_tonumber(L, -1));
                out = buffer;
                break;
            }
            default:
                out = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
            }
        }
        lua_settop(L, top);
        return out;
    }

    // Builds the package with the package builder and reads it into the resource cache as the package name;
    // the harness unloads it again when it goes.
    bool load_package(const std::string& name, const tp25::Package& package) {
        std::vector<u8> bytes;
        std::string error;
        if (!tp25::write(package, bytes, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        InMemStream stream(bytes.data(), u32(bytes.size()));
        const bool ok = ResourceCache::Instance()->read_package(stream, (name + ".tp25").c_str());
        if (ok)
            packages.push_back(name);
        return ok;
    }

    // The program's world configuration processed as the demo does: from the content folder, the file named relative
    // to it, with event names new to the process (as when the demo starts) and the log cleared first.
    bool process_program_world_config() {
        game3d::EventRegistry::world().clear();
        log.clear();
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd)) || chdir(TARVOS_PROGRAM_DATA_DIR) != 0)
            return false;
        const bool processed = world->process_config("config/world.tc");
        return chdir(cwd) == 0 && processed;
    }

    // A package file the build wrote beside the program (named as the program loads it), read into the cache.
    void load_program_package(const std::string& file_name) {
        const std::string hero = TARVOS_HERO_PACKAGE;
        const std::string path = hero.substr(0, hero.rfind('/') + 1) + file_name;
        std::ifstream in(path, std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << path;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(ResourceCache::Instance()->read_package(stream, file_name.c_str()));
        packages.push_back(file_name.substr(0, file_name.rfind('.')));
    }

    // The hero's swing flash "Hit.Melee": the game's melee-hit preset as the demo registers it (the engine's omni
    // class with the three-point colour envelope), over the effects atlas "fx" of KT-FX.
    void load_melee_flash() {
        load_program_package("KT-FX.tp25");
        ps_Manager* manager = ps_Manager::Instance();
        manager->register_class([]() -> vfx::ParticleSystem* { return new ps::OmniColor3(); }, "ktw1'MeleeHit");
        if (!manager->find_subclass(StringUtil::hash("ktw1'MeleeHit"), StringUtil::hash("enemy-hit")))
            manager->register_subclass("ktw1'MeleeHit", "enemy-hit", "config/particles/MeleeHit--enemy-hit.tc");
    }

    // A file in the temporary folder; its path.
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The texts logged as <kind>|<channel>| ("note" for debug and note lines), in order.
    std::vector<std::string> lines(const std::string& kind, const std::string& channel) {
        std::vector<std::string> out;
        const std::string prefix = kind + "|" + channel + "|";
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

    test::LogSession log;
    // What the start-up logged, before log was cleared.
    std::vector<std::string> startup;
    test::AssertRecorder asserts;
    HWND window = nullptr;
    std::string root;
    DataTree config;
    u32 frame = 0;
    u32 core_modules = 0; // Core's registry before the case's modules
    std::vector<std::string> packages;
    game3d::World* world = nullptr;
    RecordingListener listener{&frame};
};

} // namespace world_test
