// The Steamworks stand-in: its settings file, its state file, its interfaces and what tests control of it.
#include "Platform/steam/steam_Api.h"
#include "Platform/steam/steam_Control.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const Version = "STEAMUSERSTATS_INTERFACE_VERSION011";

void write_text(const std::string& path, const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary) << text;
}

// A settings file's text: the block with enabled, the app name and the ids.
std::string settings(const std::vector<std::string>& ids, const std::string& app = "Test",
                     const std::string& enabled = "true") {
    std::string text =
        "steam_standin {\n    enabled = " + enabled + "\n    app = \"" + app + "\"\n    achievements {\n";
    for (const std::string& id : ids)
        text += "        id = \"" + id + "\"\n";
    return text + "    }\n}\n";
}

std::string user_data() {
    return std::getenv("XDG_DATA_HOME");
}

std::string state_file(const std::string& app = "Test") {
    return user_data() + "/Brightfold/steam-standin/" + app + "/achievements.txt";
}

class Standin : public testing::Test {
protected:
    Standin() { clean(); }
    ~Standin() override { clean(); }

    static void clean() {
        steam::reset();
        std::error_code ignored;
        std::filesystem::remove("steam-standin.tc", ignored);
        std::filesystem::remove_all(user_data() + "/Brightfold", ignored);
    }

    // Starts the API over the ids A, B and C of the app "Test"; the interface, or null.
    ISteamUserStats* start_abc() {
        write_text("steam-standin.tc", settings({"A", "B", "C"}));
        EXPECT_TRUE(SteamAPI_Init());
        return SteamUserStats();
    }

    // The entries the stand-in logged as errors.
    std::vector<std::string> standin_errors() {
        std::vector<std::string> out;
        for (const std::string& line : _log.lines())
            if (line.rfind("error|steam-standin|", 0) == 0)
                out.push_back(line);
        return out;
    }

    test::LogSession _log;
    test::AssertRecorder _asserts;
};

TEST_F(Standin, TheSettingsDecideWhetherTheApiStarts) {
    std::vector<std::string> ids256;
    for (int i = 0; i < 256; ++i)
        ids256.push_back("ID_" + std::to_string(i));
    std::vector<std::string> ids257 = ids256;
    ids257.push_back("ID_256");
    struct Case {
        const char* name;
        bool present;
        std::string text;
        bool up;
        const char* error; // a part of the one error line; null: nothing is logged
    };
    const Case cases[] = {
        {"missing", false, "", false, nullptr},
        {"disabled", true, settings({"A"}, "Test", "false"), false, nullptr},
        {"enabled not a flag", true, settings({"A"}, "Test", "1"), false, nullptr},
        {"enabled absent", true, "steam_standin { app = \"Test\"\n achievements { id = \"A\" } }\n", false, nullptr},
        {"another block", true, "standin { enabled = true }\n", false, "has no block \"steam_standin\""},
        {"a stray brace", true, "steam_standin { enabled = true }\n}\n", false,
         "\"steam-standin.tc\" is faulty: stream(2:1): error: unexpected '}' with no block open\n"},
        {"no app", true, "steam_standin { enabled = true\n achievements { id = \"A\" } }\n", false,
         "the app name \"\" is not a plain file name of at most 63 characters"},
        {"app climbing out", true, settings({"A"}, ".."), false, "the app name \"..\" is not a plain file name"},
        {"app of the folder itself", true, settings({"A"}, "."), false, "is not a plain file name"},
        {"app with a separator", true, settings({"A"}, "a/b"), false, "is not a plain file name"},
        {"app with a backslash", true, settings({"A"}, "a\\\\b"), false, "is not a plain file name"},
        {"app of 64 characters", true, settings({"A"}, std::string(64, 'a')), false, "is not a plain file name"},
        {"app of 63 characters", true, settings({"A"}, std::string(63, 'a')), true, nullptr},
        {"no list", true, "steam_standin { enabled = true\n app = \"Test\" }\n", false, "lists no achievements"},
        {"empty list", true, settings({}), false, "lists no achievements"},
        {"not an id", true, "steam_standin { enabled = true\n app = \"Test\"\n achievements { name = \"A\" } }\n",
         false, "\"name\" in the achievements, where only ids belong"},
        {"id with a blank", true, settings({"A B"}), false,
         "the achievement id \"A B\" is not 1 to 127 printable characters without blanks"},
        {"empty id", true, settings({""}), false, "the achievement id \"\" is not"},
        {"id of 128 characters", true, settings({std::string(128, 'I')}), false, "is not 1 to 127 printable"},
        {"id of 127 characters", true, settings({std::string(127, 'I')}), true, nullptr},
        {"id twice", true, settings({"A", "B", "A"}), false, "the achievement id \"A\" is listed twice"},
        {"256 ids", true, settings(ids256), true, nullptr},
        {"257 ids", true, settings(ids257), false, "lists more than 256 achievements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        if (c.present)
            write_text("steam-standin.tc", c.text);
        _log.clear();

        EXPECT_EQ(SteamAPI_Init(), c.up);
        EXPECT_EQ(steam::is_up(), c.up);
        if (c.error) {
            const std::vector<std::string> errors = standin_errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_EQ(errors[0].find('\n'), errors[0].size() - 1) << errors[0];
        } else {
            EXPECT_TRUE(_log.lines().empty()) << _log.lines()[0];
        }
        EXPECT_EQ(_asserts.count(), 0u);
    }
}

TEST_F(Standin, TheStartReadsTheStateFile) {
    write_text(state_file(), "C\r\n\nA\n");
    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    for (const auto& [id, unlocked] :
         std::vector<std::pair<const char*, bool>>{{"A", true}, {"B", false}, {"C", true}}) {
        bool flag = !unlocked;
        EXPECT_TRUE(stats->GetAchievement(id, &flag)) << id;
        EXPECT_EQ(flag, unlocked) << id;
    }
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(Standin, AFaultyStateFileKeepsTheApiDownAndTheFileAsItWas) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"an id the list lacks", "A\nD\n", "names an achievement the settings do not list: \"D\""},
        {"a line with a blank", "A B\n", "names an achievement the settings do not list: \"A B\""},
        {"larger than 64 KiB", std::string(65537, '\n'), "is too large (65536 bytes at most)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clean();
        write_text(state_file(), c.text);
        write_text("steam-standin.tc", settings({"A", "B", "C"}));
        _log.clear();

        EXPECT_FALSE(SteamAPI_Init());
        EXPECT_EQ(SteamUserStats(), nullptr);
        const std::vector<std::string> errors = standin_errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(test::read_file(state_file()), c.text);
    }
    // A folder where the file should be.
    clean();
    std::filesystem::create_directories(state_file());
    write_text("steam-standin.tc", settings({"A"}));
    _log.clear();
    EXPECT_FALSE(SteamAPI_Init());
    ASSERT_EQ(standin_errors().size(), 1u);
    EXPECT_NE(standin_errors()[0].find("is not a readable file"), std::string::npos);
}

TEST_F(Standin, InterfacesComeByTheirVersionTextOverTheCurrentHandles) {
    EXPECT_EQ(SteamAPI_GetHSteamUser(), 0);
    EXPECT_EQ(SteamAPI_GetHSteamPipe(), 0);
    EXPECT_EQ(SteamInternal_CreateInterface(1, 1, Version), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);

    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    const HSteamUser user = SteamAPI_GetHSteamUser();
    const HSteamPipe pipe = SteamAPI_GetHSteamPipe();
    EXPECT_NE(user, 0);
    EXPECT_NE(pipe, 0);
    EXPECT_EQ(SteamInternal_CreateInterface(user, pipe, Version), static_cast<void*>(stats));
    EXPECT_EQ(SteamInternal_CreateInterface(user, pipe, "STEAMUSERSTATS_INTERFACE_VERSION010"), nullptr);
    EXPECT_EQ(SteamInternal_CreateInterface(user, pipe, nullptr), nullptr);
    EXPECT_EQ(SteamInternal_CreateInterface(user + 1, pipe, Version), nullptr);
    EXPECT_EQ(SteamInternal_CreateInterface(user, pipe + 1, Version), nullptr);
    SteamContextInitData incomplete = {nullptr, 0, nullptr};
    EXPECT_EQ(SteamInternal_ContextInit(&incomplete), nullptr);
    EXPECT_EQ(SteamInternal_ContextInit(nullptr), nullptr);

    // The context is filled once for each start.
    steam::clear_call_counts();
    EXPECT_EQ(SteamUserStats(), stats);
    EXPECT_EQ(SteamUserStats(), stats);
    EXPECT_EQ(steam::call_count(steam::methodContextInit), 2u);
    EXPECT_EQ(steam::call_count(steam::methodCreateInterface), 0u);
    steam::reset();
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_TRUE(SteamAPI_Init());
    EXPECT_EQ(SteamUserStats(), stats);
    EXPECT_EQ(SteamUserStats(), stats);
    EXPECT_EQ(steam::call_count(steam::methodCreateInterface), 1u);
    EXPECT_TRUE(SteamAPI_Init()); // already up
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(Standin, TheAchievementCallsAnswerForTheListOnly) {
    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetNumAchievements(), 3u);
    EXPECT_STREQ(stats->GetAchievementName(0), "A");
    EXPECT_STREQ(stats->GetAchievementName(2), "C");
    EXPECT_STREQ(stats->GetAchievementName(3), "");

    bool flag = true;
    EXPECT_FALSE(stats->GetAchievement("D", &flag));
    EXPECT_FALSE(stats->GetAchievement(nullptr, &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(stats->GetAchievement("A", nullptr));
    EXPECT_FALSE(stats->SetAchievement("D"));
    EXPECT_FALSE(stats->SetAchievement("a"));
    EXPECT_FALSE(stats->SetAchievement(nullptr));

    EXPECT_TRUE(stats->SetAchievement("B"));
    EXPECT_TRUE(stats->SetAchievement("B"));
    EXPECT_TRUE(stats->GetAchievement("B", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(stats->ResetAllStats(false));
    EXPECT_TRUE(stats->GetAchievement("B", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(stats->ResetAllStats(true));
    EXPECT_TRUE(stats->GetAchievement("B", &flag));
    EXPECT_FALSE(flag);
    // Changes stay in memory until they are stored.
    EXPECT_FALSE(std::filesystem::exists(state_file()));

    // Down again, the interface answers nothing.
    EXPECT_TRUE(stats->SetAchievement("C"));
    steam::reset();
    flag = false;
    EXPECT_EQ(stats->GetNumAchievements(), 0u);
    EXPECT_STREQ(stats->GetAchievementName(0), "");
    EXPECT_FALSE(stats->GetAchievement("C", &flag));
    EXPECT_FALSE(stats->SetAchievement("C"));
    EXPECT_FALSE(stats->StoreStats());
    EXPECT_FALSE(stats->ResetAllStats(true));
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(Standin, StoreStatsWritesTheUnlockedIdsInTheListsOrder) {
    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->SetAchievement("C"));
    EXPECT_TRUE(stats->SetAchievement("A"));
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_EQ(test::read_file(state_file()), "A\nC\n");

    EXPECT_TRUE(stats->ResetAllStats(true));
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_TRUE(std::filesystem::exists(state_file()));
    EXPECT_EQ(test::read_file(state_file()), "");
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(Standin, ACutWriteKeepsTheOldStateFile) {
    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->SetAchievement("A"));
    EXPECT_TRUE(stats->StoreStats());

    EXPECT_TRUE(stats->SetAchievement("B"));
    steam::fail_rename(true);
    EXPECT_FALSE(stats->StoreStats());
    EXPECT_EQ(test::read_file(state_file()), "A\n");
    const std::string temporary = state_file() + "." + std::to_string(getpid()) + ".tmp";
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(standin_errors(), std::vector<std::string>{"error|steam-standin|cannot rename \"" + temporary +
                                                         "\": Input/output error; the previous state is kept\n"});

    steam::fail_rename(false);
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_EQ(test::read_file(state_file()), "A\nB\n");
}

TEST_F(Standin, RefusedCallsAnswerFalseAndChangeNothing) {
    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    bool flag = false;

    steam::refuse(steam::methodSetAchievement, true);
    EXPECT_FALSE(stats->SetAchievement("A"));
    EXPECT_TRUE(stats->GetAchievement("A", &flag));
    EXPECT_FALSE(flag);
    steam::refuse(steam::methodSetAchievement, false);
    EXPECT_TRUE(stats->SetAchievement("A"));

    steam::refuse(steam::methodStoreStats, true);
    EXPECT_FALSE(stats->StoreStats());
    EXPECT_FALSE(std::filesystem::exists(state_file()));

    steam::refuse(steam::methodResetAllStats, true);
    EXPECT_FALSE(stats->ResetAllStats(true));
    EXPECT_TRUE(stats->GetAchievement("A", &flag));
    EXPECT_TRUE(flag);

    // Only the calls that answer with a result are refused.
    steam::refuse(steam::methodGetAchievement, true);
    EXPECT_EQ(_asserts.count(), 1u);
    EXPECT_TRUE(stats->GetAchievement("A", &flag));

    // A new process refuses nothing.
    steam::reset();
    EXPECT_TRUE(SteamAPI_Init());
    EXPECT_TRUE(SteamUserStats()->SetAchievement("A"));
    EXPECT_TRUE(SteamUserStats()->StoreStats());
    EXPECT_EQ(test::read_file(state_file()), "A\n");
}

TEST_F(Standin, EveryCallIsCountedWhateverTheState) {
    SteamAPI_RunCallbacks();
    SteamAPI_Init();
    EXPECT_EQ(steam::call_count(steam::methodRunCallbacks), 1u);
    EXPECT_EQ(steam::call_count(steam::methodInit), 1u);
    EXPECT_EQ(steam::call_total(), 2u);
    ISteamUserStats* stats = start_abc();
    ASSERT_NE(stats, nullptr);
    steam::clear_call_counts();
    SteamAPI_RunCallbacks();
    stats->GetNumAchievements();
    stats->SetAchievement("D");
    EXPECT_EQ(steam::call_count(steam::methodRunCallbacks), 1u);
    EXPECT_EQ(steam::call_count(steam::methodGetNumAchievements), 1u);
    EXPECT_EQ(steam::call_count(steam::methodSetAchievement), 1u);
    EXPECT_EQ(steam::call_total(), 3u);
    EXPECT_STREQ(steam::method_name(steam::methodResetAllStats), "ResetAllStats");
    EXPECT_STREQ(steam::method_name(steam::methodCount), "?");
}

} // namespace
