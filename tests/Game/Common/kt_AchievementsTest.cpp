// The achievement service over the store-front stand-in, with the program's own stand-in settings
// (data/steam-standin.tc) in the working folder; the expected state files and listings come from
// achievements_ref.py.
#include "Game/Common/kt_Achievements.h"

#include "Platform/steam/steam_Control.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string RefFolder = "achievements-ref";

// The reference files, written once per process into the working folder.
std::string ref_text(const std::string& file) {
    static const bool written = [] {
        const std::string command = "/usr/bin/python3 '" TARVOS_ACHIEVEMENTS_REF "' '" + RefFolder + "'";
        return std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(written) << TARVOS_ACHIEVEMENTS_REF;
    const std::string path = RefFolder + "/" + file;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    return test::read_file(path);
}

// The reference id of a trophy uid.
std::string ref_id(unsigned uid) {
    std::istringstream in(ref_text("ids.txt"));
    std::string line;
    for (unsigned i = 0; std::getline(in, line); ++i)
        if (i == uid)
            return line;
    ADD_FAILURE() << "no reference id for uid " << uid;
    return "";
}

// The reference listing as log entries, one raw entry a line.
std::vector<std::string> ref_listing(const std::string& unlocked) {
    std::vector<std::string> out;
    std::istringstream in(ref_text("listing-" + unlocked + ".txt"));
    std::string line;
    while (std::getline(in, line))
        out.push_back("raw|" + line + "\n");
    return out;
}

std::string state_folder() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Brightfold/steam-standin/Kitewing01";
}

std::string state_file() {
    return state_folder() + "/achievements.txt";
}

void install_settings() {
    std::filesystem::copy_file(TARVOS_PROGRAM_DATA_DIR "/steam-standin.tc", "steam-standin.tc",
                               std::filesystem::copy_options::overwrite_existing);
}

// A new process as far as the achievements go: the service and the stand-in down, their memory forgotten.
void restart() {
    steam::reset();
    ktw1::AchievementsTestAccess::reset();
}

class Achievements : public testing::Test {
protected:
    Achievements() { restart(); }
    ~Achievements() override {
        restart();
        std::error_code ignored;
        std::filesystem::remove("steam-standin.tc", ignored);
        std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Brightfold", ignored);
    }

    test::LogSession _log;
    test::AssertRecorder _asserts;
};

// One scenario: what the set-up does (its log and calls are not looked at), the step, and what the step
// logs, calls and leaves in the state file.
struct Scenario {
    const char* name;
    bool settings; // the program's stand-in settings in the working folder
    std::function<void()> setup;
    std::function<void()> step;
    std::vector<std::string> log; // exact entries; "@assertion" stands for the assertion handler's line
    const char* state;            // the reference state the file holds afterwards; null: there is no file
    int calls;                    // calls of the stand-in the step makes, -1 unchecked
    unsigned stores;              // StoreStats calls of the step
    const char* assertion;        // the assertion the step reports, or null
};

std::vector<Scenario> scenarios() {
    const std::string id2 = ref_id(2);
    const auto init = [] { ktw1::init_achievements(); };
    const auto unlock = [](unsigned uid) { return [uid] { ktw1::unlock_achievement(uid); }; };
    std::vector<std::string> listing = {"note|steam|API inited\n", "note|steam|achievements (29) :\n"};
    for (const std::string& line : ref_listing("none"))
        listing.push_back(line);
    const char* const uid_check = "trophy_uid < (sizeof(_TrophyName)/sizeof(_TrophyName[0]))";
    return {
        {"settings missing: one error", false, {}, init, {"error|steam|FAILED to init API\n"}, nullptr, 1, 0, nullptr},
        {"settings missing: unlocks and resets call nothing",
         false,
         init,
         [] {
             ktw1::unlock_achievement(2);
             ktw1::unlock_achievement(29);
             ktw1::reset_achievements();
         },
         {},
         nullptr,
         0,
         0,
         nullptr},
        {"up: the 29 achievements listed locked", true, {}, init, listing, nullptr, -1, 0, nullptr},
        {"unlock 2: one note and one state line",
         true,
         init,
         unlock(2),
         {"note|steam|unlocked achievement \"" + id2 + "\"\n"},
         "state-2.txt",
         -1,
         1,
         nullptr},
        {"unlock 2 again: no log, no store",
         true,
         [=] {
             init();
             unlock(2)();
         },
         unlock(2),
         {},
         "state-2.txt",
         -1,
         0,
         nullptr},
        {"unlock 2 after 27: the state in the table's order",
         true,
         [=] {
             init();
             unlock(27)();
         },
         unlock(2),
         {"note|steam|unlocked achievement \"" + id2 + "\"\n"},
         "state-2-27.txt",
         -1,
         1,
         nullptr},
        {"reset: all cleared, the state empty",
         true,
         [=] {
             init();
             unlock(2)();
         },
         [] { ktw1::reset_achievements(); },
         {"note|steam|all achievements cleared\n"},
         "state-none.txt",
         -1,
         1,
         nullptr},
        {"uid 29: the assertion, no call", true, init, unlock(29), {"@assertion"}, nullptr, 0, 0, uid_check},
        {"SetAchievement refused: the error, no store",
         true,
         [=] {
             init();
             steam::refuse(steam::methodSetAchievement, true);
         },
         unlock(2),
         {"error|steam|FAILED to unlock achievement \"" + id2 + "\"\n"},
         nullptr,
         -1,
         0,
         nullptr},
        {"ResetAllStats refused: the error, then the store",
         true,
         [=] {
             init();
             unlock(2)();
             steam::refuse(steam::methodResetAllStats, true);
         },
         [] { ktw1::reset_achievements(); },
         {"error|steam|FAILED to clear all achievements/stats\n"},
         "state-2.txt",
         -1,
         1,
         nullptr},
    };
}

TEST_F(Achievements, EachScenarioGivesItsLogAndStateFile) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        restart();
        std::error_code ignored;
        std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Brightfold", ignored);
        std::filesystem::remove("steam-standin.tc", ignored);
        if (s.settings)
            install_settings();
        if (s.setup)
            s.setup();
        _log.clear();
        _asserts.clear();
        steam::clear_call_counts();

        s.step();

        std::vector<std::string> expected = s.log;
        for (std::string& line : expected)
            if (line == "@assertion" && _asserts.count() == 1) {
                const test::AssertRecorder::Failure& f = _asserts.failures()[0];
                line = "raw|" + f.file + "(" + std::to_string(f.line) + ") : *** Assert failure ***  \"" +
                       f.expression + "\" \n";
            }
        EXPECT_EQ(_log.lines(), expected);
        if (s.assertion) {
            ASSERT_EQ(_asserts.count(), 1u);
            EXPECT_EQ(_asserts.failures()[0].expression, s.assertion);
        } else {
            EXPECT_EQ(_asserts.count(), 0u);
        }
        if (s.calls >= 0) {
            EXPECT_EQ(steam::call_total(), unsigned(s.calls));
        }
        EXPECT_EQ(steam::call_count(steam::methodStoreStats), s.stores);
        if (s.state) {
            EXPECT_EQ(test::read_file(state_file()), ref_text(s.state));
        } else {
            EXPECT_FALSE(std::filesystem::exists(state_file()));
        }
    }
}

TEST_F(Achievements, TheGamesIdsAreTheTablesIds) {
    for (unsigned uid = 0; uid < ktw1::TrophyCount; ++uid)
        EXPECT_EQ(ktw1::trophy_name(uid), ref_id(uid)) << uid;
    EXPECT_EQ(ktw1::trophy_name(ktw1::TrophyCount), nullptr);
}

TEST_F(Achievements, ASecondStartListsTheUnlockedIdsFromTheStateFile) {
    install_settings();
    ktw1::init_achievements();
    ktw1::unlock_achievement(27);
    ktw1::unlock_achievement(2);
    ASSERT_EQ(test::read_file(state_file()), ref_text("state-2-27.txt"));

    restart();
    _log.clear();
    ktw1::init_achievements();

    std::vector<std::string> expected = {"note|steam|API inited\n", "note|steam|achievements (29) :\n"};
    for (const std::string& line : ref_listing("2-27"))
        expected.push_back(line);
    EXPECT_EQ(_log.lines(), expected);
    // Unlocked before, so nothing is set or stored again.
    _log.clear();
    steam::clear_call_counts();
    ktw1::unlock_achievement(27);
    EXPECT_TRUE(_log.lines().empty());
    EXPECT_EQ(steam::call_count(steam::methodSetAchievement), 0u);
    EXPECT_EQ(steam::call_count(steam::methodStoreStats), 0u);
}

TEST_F(Achievements, ACutWriteKeepsThePreviousStateFile) {
    install_settings();
    ktw1::init_achievements();
    ktw1::unlock_achievement(2);
    ASSERT_EQ(test::read_file(state_file()), ref_text("state-2.txt"));

    steam::fail_rename(true);
    _log.clear();
    ktw1::unlock_achievement(27);

    const std::string temporary = state_file() + "." + std::to_string(getpid()) + ".tmp";
    const std::vector<std::string> expected = {"error|steam-standin|cannot rename \"" + temporary +
                                                   "\": Input/output error; the previous state is kept\n",
                                               "note|steam|unlocked achievement \"" + ref_id(27) + "\"\n"};
    EXPECT_EQ(_log.lines(), expected);
    EXPECT_EQ(test::read_file(state_file()), ref_text("state-2.txt"));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(state_folder()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"achievements.txt"});

    // The next start knows what the file kept.
    restart();
    _log.clear();
    ktw1::init_achievements();
    std::vector<std::string> listing = {"note|steam|API inited\n", "note|steam|achievements (29) :\n"};
    for (const std::string& line : ref_listing("2"))
        listing.push_back(line);
    EXPECT_EQ(_log.lines(), listing);
}

TEST_F(Achievements, TheCallbacksRunWhateverTheState) {
    struct Phase {
        const char* name;
        std::function<void()> enter;
    };
    const Phase phases[] = {
        {"before the start", [] {}},
        {"after a failed start", [] { ktw1::init_achievements(); }},
        {"up",
         [] {
             install_settings();
             ktw1::init_achievements();
         }},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        phase.enter();
        steam::clear_call_counts();
        for (int frame = 0; frame < 3; ++frame)
            ktw1::run_store_callbacks();
        EXPECT_EQ(steam::call_count(steam::methodRunCallbacks), 3u);
        EXPECT_EQ(steam::call_total(), 3u);
    }
    EXPECT_TRUE(ktw1::achievements_up());
}

} // namespace
