#include "Core/app/Core.h"

#include "Core/app/CommandLine.h"
#include "Core/app/SystemInfo.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/mt/mt_Thread.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Processors as a test wants them; records the masks it is asked to set.
class FakeAffinity : public AffinitySource {
public:
    u32 count = 8, cpu = 9, process = 0xFF, system = 0xFF;
    bool fail_masks = false, fail_thread = false;
    std::vector<std::string> calls;

    u32 processor_count() override { return count; }
    bool process_masks(u32& p, u32& s) override {
        calls.push_back("get");
        p = process;
        s = system;
        return !fail_masks;
    }
    bool set_process_mask(u32 mask) override {
        calls.push_back("process " + std::to_string(mask));
        return true;
    }
    u32 current_processor() override { return cpu; }
    bool set_thread_mask(u32 mask) override {
        calls.push_back("thread " + std::to_string(mask));
        return !fail_thread;
    }
    u32 last_error() override { return 5; }
};

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

struct CoreTest : ::testing::Test {
    void TearDown() override {
        Log::set_fatal_box(true);
        Updatable::update_all(0.0f);
    }
    test::LogSession log;
    FakeAffinity affinity;
};

TEST_F(CoreTest, InitializeLogsVersionSystemAndAffinityAndDetectsTheSmokeTest) {
    const struct {
        const char* command_line;
        bool smoke;
    } cases[] = {{"-smoketest", true}, {"/SmokeTest=0 -x", true}, {"-smoke -other", false}, {nullptr, false}};
    for (const auto& c : cases) {
        log.clear();
        Core core;
        core.set_affinity_source(&affinity);
        CommandLine command_line(c.command_line);
        core.initialize(nullptr, "/opt/game/Kitewing01", &command_line);
        EXPECT_EQ(core.is_smoke_test(), c.smoke) << (c.command_line ? c.command_line : "null");
        EXPECT_EQ(has_line(log.lines(), "note|Core|SMOKETEST mode\n"), c.smoke);
        EXPECT_TRUE(has_prefix(log.lines(), "note|Core|version 1.0.1742 compiled "));
        SystemDescription system;
        SystemInfo::collect(system);
        EXPECT_TRUE(has_line(log.lines(), std::string("note|Core|detected CPU: ") + system.cpu_name + " (" +
                                              system.cpu_features + ")\n"));
        EXPECT_TRUE(has_line(log.lines(),
                             std::string("note|Core|detected OS: ") + system.os_name + " " + system.details + "\n"));
        EXPECT_EQ(log.lines().back(), "note|Core|initialized\n");
        EXPECT_STREQ(core.executable_path(), "/opt/game/Kitewing01");
        ASSERT_NE(core.command_line(), nullptr);
        core.uninitialize();
        EXPECT_EQ(core.command_line(), nullptr);
        EXPECT_EQ(log.lines().back(), "note|Core|uninitialized\n");
    }
}

TEST_F(CoreTest, MainThreadGoesToTheProcessorItRunsOnModuloTheCount) {
    Core core;
    core.set_affinity_source(&affinity);
    core.initialize(nullptr, "", nullptr);
    EXPECT_EQ(affinity.calls, (std::vector<std::string>{"get", "process 255", "thread 2"}));
    EXPECT_TRUE(has_line(log.lines(), "note|Core|main thread affinity set to core #1\n"));
    EXPECT_EQ(core.process_affinity_mask(), 0xFFu);
    EXPECT_EQ(core.main_thread_affinity_mask(), 2u);
    EXPECT_EQ(core.cpu_count(), 8u);

    FakeAffinity single;
    single.count = 1;
    Core alone;
    alone.set_affinity_source(&single);
    log.clear();
    alone.initialize(nullptr, "", nullptr);
    EXPECT_TRUE(single.calls.empty());
    EXPECT_FALSE(has_prefix(log.lines(), "note|Core|main thread affinity"));

    FakeAffinity failing;
    failing.fail_thread = true;
    Core refused;
    refused.set_affinity_source(&failing);
    log.clear();
    refused.initialize(nullptr, "", nullptr);
    EXPECT_TRUE(has_line(log.lines(), "error|Core|SetThreadAffinityMask failed: 0x00000005\n"));
    EXPECT_EQ(refused.process_affinity_mask(), 0u);
    EXPECT_EQ(refused.main_thread_affinity_mask(), 0u);

    failing.fail_masks = true;
    log.clear();
    refused.initialize(nullptr, "", nullptr);
    EXPECT_TRUE(has_line(log.lines(), "error|Core|GetProcessAffinityMask failed: 0x00000005\n"));
}

TEST_F(CoreTest, RegistersTheCoreTypesOnce) {
    Core core;
    core.set_affinity_source(&affinity);
    core.initialize(nullptr, "", nullptr);
    core.initialize(nullptr, "", nullptr);
    for (const char* type : {"Platform", "Axis", "Interpolation", "AnimationType", "Thread.Priority"})
        EXPECT_TRUE(Enum::is_registered(type)) << type;
    EXPECT_FALSE(has_prefix(log.lines(), "warning|Enum|"));
    Enum platform(StringUtil::hash("Platform"));
    platform.assign("Any");
    EXPECT_EQ(platform.value(), 777u);
    Enum priority(StringUtil::hash("Thread.Priority"));
    priority.assign("lowest");
    EXPECT_EQ(i32(priority.value()), -2);
    Enum animation(StringUtil::hash("AnimationType"));
    animation.set_value(3);
    EXPECT_STREQ(animation.name(), "LoopBack");
    EXPECT_EQ(TagSet::mask_from_names("Semantics", "Folder,Binary"), 0x82u);
}

// Records every call in a shared trace.
class TracedModule : public Module {
public:
    TracedModule(const char* name, std::vector<std::string>& trace) : _name(name), _trace(trace) {}
    const char* name() const override { return _name; }
    DataTree::Node* node = nullptr;
    bool fail = false;

protected:
    bool do_initialize(DataTree::Node* n) override {
        node = n;
        _trace.push_back(std::string("init ") + _name);
        return !fail;
    }
    bool do_uninitialize() override {
        _trace.push_back(std::string("uninit ") + _name);
        return true;
    }
    void do_update(f32 dt) override {
        _trace.push_back(std::string("update ") + _name + " " + std::to_string(int(dt)));
    }

private:
    const char* _name;
    std::vector<std::string>& _trace;
};

std::vector<std::pair<u32, u32>> g_progress;
void record_progress(u32 index, u32 count) {
    g_progress.emplace_back(index, count);
}

TEST_F(CoreTest, ModulesInitializeUpdateAndUninitializeInOrder) {
    std::vector<std::string> trace;
    TracedModule input("InputSystem", trace), physics("PhysWorld", trace), game("Game", trace);
    physics.fail = true;
    Core core;
    test::AssertRecorder asserts;
    core.register_module(nullptr);
    EXPECT_TRUE(asserts.fired("m"));
    for (Module* m : {static_cast<Module*>(&input), static_cast<Module*>(&physics), static_cast<Module*>(&game)})
        core.register_module(m);
    EXPECT_EQ(core.module_count(), 3u);
    EXPECT_TRUE(input.enabled());
    EXPECT_TRUE(has_line(log.lines(), "note|Core|\"PhysWorld\" module registered\n"));

    DataTree config;
    config.create_root();
    const i32 c = config.add_node(0, "config");
    const i32 modules = config.add_node(u32(c), "module");
    config.add_node(u32(modules), "physworld");
    const i32 phys = config.add_node(u32(modules), "PhysWorld");
    g_progress.clear();
    log.clear();
    core.initialize_modules(&config, &record_progress);
    EXPECT_EQ(trace, (std::vector<std::string>{"init InputSystem", "init PhysWorld", "init Game"}));
    EXPECT_EQ(input.node, nullptr);
    EXPECT_EQ(physics.node, config.node(u32(phys))) << "exact name";
    EXPECT_EQ(g_progress, (std::vector<std::pair<u32, u32>>{{0, 3}, {1, 3}, {2, 3}}));
    ASSERT_GE(log.lines().size(), 6u);
    EXPECT_EQ(log.lines()[0], "note|InputSystem|initializing...\n");
    EXPECT_EQ(log.lines()[1].rfind("note|InputSystem|initialized in ", 0), 0u);
    EXPECT_EQ(log.lines()[2], "note|PhysWorld|initializing...\n");
    EXPECT_EQ(log.lines()[3], "error|PhysWorld|initialization FAILED\n");
    EXPECT_EQ(log.lines()[4], "note|Game|initializing...\n");

    trace.clear();
    core.update(16.9f);
    EXPECT_EQ(core.time(), 16u);
    EXPECT_TRUE(has_line(trace, "update InputSystem 16"));
    EXPECT_TRUE(has_line(trace, "update PhysWorld 16")) << "a failed module stays enabled";
    EXPECT_STREQ(core.module_name(1), "PhysWorld");
    EXPECT_EQ(core.module_name(3), nullptr);
    EXPECT_EQ(core.module_time(3), 0.0f);
    EXPECT_EQ(core.module_time(0), input.last_update_time());

    trace.clear();
    core.update(0.000005f);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(core.time(), 16u);

    log.clear();
    core.uninitialize_modules();
    EXPECT_EQ(trace, (std::vector<std::string>{"uninit Game", "uninit InputSystem"}));
    EXPECT_EQ(log.lines()[0], "note|Game|un-initializing...\n");
    EXPECT_EQ(log.lines()[1], "note|Game|un-initialized\n");
    EXPECT_EQ(log.lines()[2], "warning|PhysWorld|not initialized, ignoring uninitialize()\n");
}

// Keeping the first entries drops the later ones from every pass; a count at or past the registry keeps it whole.
TEST_F(CoreTest, KeepingTheFirstModulesDropsTheLaterEntriesFromEveryPass) {
    std::vector<std::string> trace;
    TracedModule a("A", trace), b("B", trace);
    Core core;
    core.register_module(&a);
    core.register_module(&b);
    core.register_module(&b);
    core.keep_modules(3);
    core.keep_modules(7);
    EXPECT_EQ(core.module_count(), 3u);
    core.keep_modules(1);
    EXPECT_EQ(core.module_count(), 1u);
    EXPECT_EQ(core.module_name(1), nullptr);
    core.initialize_modules(nullptr, nullptr);
    core.uninitialize_modules();
    EXPECT_EQ(trace, (std::vector<std::string>{"init A", "uninit A"}));
    core.keep_modules(0);
    EXPECT_EQ(core.module_count(), 0u);
}

TEST_F(CoreTest, WithoutAModuleNodeEveryModuleGetsNull) {
    std::vector<std::string> trace;
    TracedModule a("A", trace);
    a.node = reinterpret_cast<DataTree::Node*>(&trace);
    Core core;
    core.register_module(&a);
    core.register_module(&a);
    g_progress.clear();
    core.initialize_modules(nullptr, &record_progress);
    EXPECT_EQ(a.node, nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"init A"})) << "the second entry only warns";
    EXPECT_EQ(g_progress, (std::vector<std::pair<u32, u32>>{{0, 2}, {1, 2}}));
    EXPECT_TRUE(has_line(log.lines(), "warning|A|already initialized, ignoring second initialize()\n"));
}

TEST_F(CoreTest, FrameCounterRateAndTimingTable) {
    std::vector<std::string> trace;
    TracedModule a("Render2D", trace);
    Core core;
    core.register_module(&a);
    core.begin_frame();
    core.update(10.0f);
    core.end_frame(true);
    const f32 fps = core.fps();
    EXPECT_EQ(core.frame_count(), 1u);
    EXPECT_GT(fps, 0.0f);
    EXPECT_NEAR(core.fps() * core.frame_time(), 1000.0f, 0.01f);
    core.begin_frame();
    core.end_frame(false);
    EXPECT_EQ(core.frame_count(), 2u);
    EXPECT_EQ(core.fps(), fps);

    log.clear();
    core.dump_timings("timings");
    const std::string text = log.raw_text();
    const std::string dashes(40, '-');
    char head[128];
    std::snprintf(head, sizeof(head), "timings\nfps: %f\n%s\n%-20s %-4s   %-5s\n%s\n", 1000.0f / core.frame_time(),
                  dashes.c_str(), "Name", "t,ms", "%%", dashes.c_str());
    EXPECT_EQ(text.substr(0, std::string(head).size()), head);
    EXPECT_NE(text.find("Updatable update     "), std::string::npos);
    EXPECT_NE(text.find("Render2D             "), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
}

TEST_F(CoreTest, AutoReloadWindowsAndFullScreen) {
    Core core;
    core.set_auto_reload(true);
    core.set_auto_reload(false);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"note|Core|auto-reload enabled\n", "note|Core|auto-reload disabled\n"}));
    u32 w = 0, h = 0;
    core.window_size(0, w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    static std::string title;
    WindowServices services;
    services.client_size = [](void*, u32& width, u32& height) {
        width = 800;
        height = 600;
        return true;
    };
    services.set_text = [](void*, const char* text) { title = text; };
    core.set_window_services(services);
    int window = 0;
    core.set_window(&window, 0);
    core.window_size(0, w, h);
    EXPECT_EQ(w, 800u);
    core.set_window_title("level %d", 3);
    EXPECT_EQ(title, "level 3");
    EXPECT_EQ(core.window(0), &window);
    core.set_fullscreen(true);
    EXPECT_TRUE(core.is_fullscreen());
}

cpu_set_t calling_thread_mask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
    return set;
}

class MaskProbe : public Runnable {
public:
    void run() override { mask = calling_thread_mask(); }
    static void* entry(void* probe) {
        static_cast<MaskProbe*>(probe)->run();
        return nullptr;
    }
    cpu_set_t mask;
};

// The system's source pins the main thread for itself alone: the threads made after it, by the engine and by a
// library (a plain pthread, a std::thread), run on every processor the process had.
TEST(CoreSystemAffinity, ThreadsMadeAfterThePinRunOnTheProcessMask) {
    const cpu_set_t process = calling_thread_mask();
    if (CPU_COUNT(&process) < 2)
        GTEST_SKIP() << "the process has one processor: a pin narrows nothing";
    test::LogSession log;
    Core core;
    core.initialize(nullptr, "", nullptr);
    const cpu_set_t pinned = calling_thread_mask();

    MaskProbe engine;
    Thread thread("probe");
    thread.start(&engine);
    thread.wait_for_exit();
    MaskProbe library;
    pthread_t plain;
    ASSERT_EQ(pthread_create(&plain, nullptr, &MaskProbe::entry, &library), 0);
    pthread_join(plain, nullptr);
    cpu_set_t standard;
    std::thread([&standard] { standard = calling_thread_mask(); }).join();
    const cpu_set_t after = calling_thread_mask();
    pthread_setaffinity_np(pthread_self(), sizeof(process), &process);

    EXPECT_EQ(CPU_COUNT(&pinned), 1) << "the main thread is not pinned";
    EXPECT_TRUE(CPU_EQUAL(&after, &pinned)) << "the main thread lost its pin";
    EXPECT_TRUE(CPU_EQUAL(&engine.mask, &process)) << "Thread";
    EXPECT_TRUE(CPU_EQUAL(&library.mask, &process)) << "pthread_create";
    EXPECT_TRUE(CPU_EQUAL(&standard, &process)) << "std::thread";
}

TEST(CoreSmokeTest, FatalErrorShowsNoBoxInSmokeTestMode) {
    auto smoke_fatal = [] {
        test::LogSession log;
        FakeAffinity affinity;
        Core core;
        core.set_affinity_source(&affinity);
        CommandLine command_line("-smoketest");
        core.initialize(nullptr, "", &command_line);
        Log::fatal("main", "broken\n");
    };
    EXPECT_EXIT(smoke_fatal(), ::testing::ExitedWithCode(13), ::testing::Not(::testing::HasSubstr("FATAL ERROR")));
}

} // namespace
