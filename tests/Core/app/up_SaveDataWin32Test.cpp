// The save-data folder: paths under the user data folder, whole-file round trips, and writes that fail
// half-way without losing the previous save.
#include "Core/app/up_SaveDataWin32.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Points HOME and XDG_DATA_HOME at the values of a test (null unsets) and restores them afterwards.
class Environment {
public:
    Environment(const char* home, const char* xdg) {
        save("HOME", _home);
        save("XDG_DATA_HOME", _xdg);
        set("HOME", home);
        set("XDG_DATA_HOME", xdg);
    }
    ~Environment() {
        set("HOME", _home.first ? _home.second.c_str() : nullptr);
        set("XDG_DATA_HOME", _xdg.first ? _xdg.second.c_str() : nullptr);
    }

private:
    static void save(const char* name, std::pair<bool, std::string>& out) {
        const char* v = std::getenv(name);
        out = {v != nullptr, v ? v : ""};
    }
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::pair<bool, std::string> _home, _xdg;
};

struct SaveDataTest : ::testing::Test {
    void SetUp() override {
        root = fs::current_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Initialises the save data with XDG_DATA_HOME at <root>/xdg.
    void initialize(const char* folder = "KTW1R-steam") {
        const std::string xdg = (root / "xdg").string();
        Environment env(root.c_str(), xdg.c_str());
        SaveDataWin32::initialize(folder);
    }

    fs::path root;
    test::LogSession log;
};

TEST_F(SaveDataTest, FileLivesUnderTheUserDataFolder) {
    const std::string home = root.string();
    const struct {
        const char* xdg; // relative to the root; null unsets XDG_DATA_HOME
        bool relative_xdg;
        std::string expected;
    } cases[] = {
        {"xdg", false, home + "/xdg/Brightfold/KTW1R-steam/savedata.bin"},
        {nullptr, false, home + "/.local/share/Brightfold/KTW1R-steam/savedata.bin"},
        // A relative XDG_DATA_HOME is ignored.
        {"xdg", true, home + "/.local/share/Brightfold/KTW1R-steam/savedata.bin"},
    };
    for (const auto& c : cases) {
        const std::string xdg = c.xdg ? (c.relative_xdg ? std::string(c.xdg) : home + "/" + c.xdg) : "";
        Environment env(home.c_str(), c.xdg ? xdg.c_str() : nullptr);
        SaveDataWin32::initialize("KTW1R-steam");
        EXPECT_EQ(SaveDataWin32::file_path(), c.expected);
        EXPECT_TRUE(fs::is_directory(fs::path(c.expected).parent_path())) << c.expected;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveDataTest, WriteAndReadWholeFile) {
    initialize();
    const std::string data = "profile=1;gold=250;stars=7";
    ASSERT_TRUE(SaveDataWin32::write(data.data(), u32(data.size())));
    EXPECT_TRUE(SaveDataWin32::last_complete());
    EXPECT_EQ(test::read_file(SaveDataWin32::file_path()), data);

    char buffer[64] = {};
    u32 got = 0;
    EXPECT_TRUE(SaveDataWin32::read(sizeof(buffer), buffer, got));
    EXPECT_EQ(std::string(buffer, got), data);
    EXPECT_TRUE(SaveDataWin32::last_complete());

    // A file longer than the capacity is read in part and still counts as complete.
    got = 0;
    EXPECT_TRUE(SaveDataWin32::read(7, buffer, got));
    EXPECT_EQ(std::string(buffer, got), "profile");
    EXPECT_TRUE(SaveDataWin32::last_complete());

    // A second write replaces the file; nothing but the save file stays in the folder.
    const std::string shorter = "gold=1";
    ASSERT_TRUE(SaveDataWin32::write(shorter.data(), u32(shorter.size())));
    EXPECT_EQ(test::read_file(SaveDataWin32::file_path()), shorter);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SaveDataWin32::folder_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"savedata.bin"});

    // An empty write leaves an empty file.
    EXPECT_TRUE(SaveDataWin32::write(nullptr, 0));
    EXPECT_TRUE(fs::exists(SaveDataWin32::file_path()));
    EXPECT_EQ(fs::file_size(SaveDataWin32::file_path()), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SaveDataTest, MissingFileReadsNothing) {
    initialize("NoSaveYet");
    const std::string data = "x";
    ASSERT_TRUE(SaveDataWin32::write(data.data(), 1));
    fs::remove(SaveDataWin32::file_path());
    char buffer[8];
    u32 got = 77;
    EXPECT_FALSE(SaveDataWin32::read(sizeof(buffer), buffer, got));
    EXPECT_EQ(got, 77u);
    EXPECT_TRUE(SaveDataWin32::last_complete()); // left as the write set it
    EXPECT_TRUE(log.lines().empty());            // a missing save is the first start, not an error
}

TEST_F(SaveDataTest, WriteFailingHalfWayKeepsThePreviousSave) {
    initialize();
    const std::string old_save(64 * 1024, 'A');
    ASSERT_TRUE(SaveDataWin32::write(old_save.data(), u32(old_save.size())));

    // The file-size limit stops the new file after 32 KiB, as a full disk would.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 32 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string new_save(64 * 1024, 'B');
    const bool written = SaveDataWin32::write(new_save.data(), u32(new_save.size()));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(SaveDataWin32::last_complete());
    EXPECT_EQ(test::read_file(SaveDataWin32::file_path()), old_save);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SaveDataWin32::folder_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"savedata.bin"});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error|SaveDataWin32|cannot write \"", 0), 0u) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("the previous save is kept"), std::string::npos);

    // The old save still reads whole.
    std::vector<char> buffer(128 * 1024);
    u32 got = 0;
    EXPECT_TRUE(SaveDataWin32::read(u32(buffer.size()), buffer.data(), got));
    EXPECT_EQ(std::string(buffer.data(), got), old_save);
}

// A process id that no process has: a child that has ended and been waited for.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(SaveDataTest, InitialiseRemovesTheTemporaryFilesOfProcessesThatNoLongerRun) {
    initialize();
    const fs::path folder = SaveDataWin32::folder_path();
    // A running process that may be saving: a child that waits until the test lets it go.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t saving = fork();
    if (saving == 0) {
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);
        _exit(0);
    }
    close(gate[0]);
    const pid_t dead = ended_process();
    const pid_t dead_too = ended_process();
    auto tmp = [](pid_t pid) { return "savedata.bin." + std::to_string(pid) + ".tmp"; };
    const std::vector<std::string> kept = {
        "savedata.bin",
        tmp(saving),
        tmp(getpid()),
        "savedata.bin.12ab.tmp",
        "savedata.bin..tmp",
        tmp(dead) + ".old",
        "other." + std::to_string(dead) + ".tmp",
        "savedata.bin.0.tmp",
    };
    for (const std::string& name : kept)
        std::ofstream(folder / name) << "kept";
    std::ofstream(folder / tmp(dead)) << "half a save";
    fs::create_directory(folder / tmp(dead_too)); // not a file: left alone

    log.clear();
    initialize();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::vector<std::string> want = kept;
    want.push_back(tmp(dead_too));
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"note|SaveDataWin32|removed \"" + (folder / tmp(dead)).string() +
                                       "\", left by an interrupted save of process " + std::to_string(dead) + "\n"});
    close(gate[1]);
    int status = 0;
    waitpid(saving, &status, 0);
}

TEST_F(SaveDataTest, WithoutHomeNothingIsWritten) {
    initialize();
    ASSERT_NE(SaveDataWin32::file_path()[0], 0);
    {
        Environment env(nullptr, nullptr);
        SaveDataWin32::initialize("KTW1R-steam");
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error|SaveDataWin32|no user data folder", 0), 0u) << log.lines()[0];
    EXPECT_STREQ(SaveDataWin32::file_path(), "");

    const bool before = SaveDataWin32::last_complete();
    EXPECT_FALSE(SaveDataWin32::write("abc", 3));
    char buffer[4];
    u32 got = 9;
    EXPECT_FALSE(SaveDataWin32::read(sizeof(buffer), buffer, got));
    EXPECT_EQ(got, 9u);
    EXPECT_EQ(SaveDataWin32::last_complete(), before);
    EXPECT_FALSE(fs::exists("/Brightfold"));
}

TEST_F(SaveDataTest, AbsoluteFolderNameIsReportedAndKeptBelowTheMakersFolder) {
    test::AssertRecorder asserts;
    initialize("/abs");
    EXPECT_TRUE(asserts.fired("!PathIsAbsolute(dir)"));
    EXPECT_EQ(SaveDataWin32::file_path(), (root / "xdg/Brightfold/abs/savedata.bin").string());
    EXPECT_TRUE(SaveDataWin32::write("1", 1));
}

TEST_F(SaveDataTest, LongFolderNamesAreCutTo124Characters) {
    const std::string name(200, 'n');
    initialize(name.c_str());
    EXPECT_EQ(fs::path(SaveDataWin32::folder_path()).filename().string(), std::string(124, 'n'));
}

} // namespace
