// The whole shell in one process on SDL's offscreen driver: launch, initialisation on the first timer
// tick, the main loop until the smoke test ends it, and the shutdown order; and the failure exits of
// the launch phase. Each test runs the shell once; a run starts from the shell's first state, so the cases
// also pass one after another in one process.
#include "Engine/Shell/g_WinMain.h"

#include "Core/app/Core.h"
#include "Core/app/Updatable.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Shell.h"
#include "Platform/win32/win32_Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

class RecordingModule : public Module {
public:
    const char* name() const override { return "Recorder"; }

protected:
    bool do_initialize(DataTree::Node* node) override {
        calls().push_back(std::string("module:initialize ") + (node ? "with node" : "without node"));
        return true;
    }
    bool do_uninitialize() override {
        calls().push_back("module:uninitialize");
        return true;
    }
};

class WinMainStage : public Stage {
public:
    void initialize() override { calls().push_back("stage:initialize"); }
    void uninitialize() override { calls().push_back("stage:uninitialize"); }
    void enter() override { calls().push_back("stage:enter"); }
    void draw() override { ++draws; }
    u32 draws = 0;
};

RecordingModule g_module;
WinMainStage g_stage;

class WinMainApplication : public Application {
public:
    ~WinMainApplication() override { calls().push_back("app:deleted"); }
    void on_pre_initialize() override {
        calls().push_back("app:pre_initialize");
        Core::Instance()->register_module(&g_module);
    }
    void on_initialize() override {
        calls().push_back("app:initialize");
        add_stage(&g_stage, 3);
        switch_to(3);
    }
    void on_uninitialize() override { calls().push_back("app:uninitialize"); }
};

Application* make_application() {
    return new WinMainApplication();
}

Application* no_application() {
    return nullptr;
}

std::string session_log() {
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("Tarvos[", 0) == 0) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    return "";
}

// The positions of the texts in the log, in order; npos for a missing one.
std::vector<size_t> positions(const std::string& log, const std::vector<std::string>& texts) {
    std::vector<size_t> out;
    for (const std::string& t : texts)
        out.push_back(log.find(t));
    return out;
}

TEST(ShellRun, SmokeTestRunsTheProgramThroughItsPhasesInOrder) {
    std::ofstream("Kitewing01-app.tc") << "config { file_system { archive { source_dir = \".\" } } "
                                          "application { visualization_fps_limit = 0 } "
                                          "module { Recorder { } } console { enabled = true } }";
    shell::set_program_path("./Kitewing01");
    shell::Entry entry;
    entry.create_application = make_application;
    entry.application_config_files = "missing.tcb, Kitewing01-app.tc";
    ASSERT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, "-smoketest", SW_SHOWNORMAL, entry), 0);

    EXPECT_EQ(g_stage.draws, 101u);
    const std::vector<std::string> expected = {
        "app:pre_initialize",  "module:initialize with node", "app:initialize",   "stage:initialize",
        "stage:enter",         "stage:uninitialize",          "app:uninitialize", "app:deleted",
        "module:uninitialize",
    };
    EXPECT_EQ(calls(), expected);

    const std::string log = session_log();
    const std::vector<size_t> at = positions(
        log, {"starting up...", "ArchiveFS       > using source-dir \".\"", "started up in", "initializing modules",
              "entering main loop", "SMOKETEST passed, exiting", "Serializable un-initialized", "app un-initialized",
              "app deleted", "Recorder        > un-initializing...", "Core            > uninitialized",
              "ResourceCache   > un-initialized", "closed at"});
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << i << "\n" << log;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log;
}

// An application that tells the test through a pipe when it has initialised ('i') and when its shutdown
// has begun ('u'), and then takes its time to shut down.
int g_report = -1;

class SlowShutdownApplication : public Application {
public:
    void on_initialize() override { (void)!write(g_report, "i", 1); }
    void on_uninitialize() override {
        (void)!write(g_report, "u", 1);
        for (int i = 0; i < 200; ++i)
            usleep(100000);
    }
};

Application* make_slow_application() {
    return new SlowShutdownApplication();
}

TEST(ShellRun, InterruptStartsTheShutdownAndASecondOneEndsTheProcessAtOnce) {
    std::ofstream("Kitewing01-app.tc") << "config { console { enabled = false } }";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program: the shell with an application that is slow to shut down.
        close(report[0]);
        g_report = report[1];
        shell::set_program_path("./Kitewing01");
        shell::Entry entry;
        entry.create_application = make_slow_application;
        entry.application_config_files = "Kitewing01-app.tc";
        _exit(WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, entry));
    }
    close(report[1]);
    auto next_report = [&]() {
        char c = 0;
        return read(report[0], &c, 1) == 1 ? c : '\0';
    };
    EXPECT_EQ(next_report(), 'i');
    kill(child, SIGINT);
    // The first interrupt closes the main window: the loop ends and the shutdown reaches the application.
    EXPECT_EQ(next_report(), 'u');
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(report[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    const std::string log = session_log();
    EXPECT_NE(log.find("WinMain         > SIGINT received, closing the main window"), std::string::npos) << log;
}

TEST(ShellRun, NoApplicationEndsTheLaunchWith13) {
    shell::set_program_path("Kitewing01");
    shell::Entry entry;
    entry.create_application = no_application;
    entry.application_config_files = "Kitewing01-app.tcb";
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL, entry), 13);
    EXPECT_NE(session_log().find("[E] WinMain         > failed to create application\n"), std::string::npos);
    EXPECT_STREQ(shell::executable_dir(), ".");
}

} // namespace
