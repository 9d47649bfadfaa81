// The level groups: the start-up load of folders of .tcb files that tc2tcb makes, its log against config_ref.py
// (the documented log lines and checks in Python), the load cases, the game's questions, the records' reflection
// (the documented one-level text byte for byte, arrays, paths, factories) and the program's own group.
#include "Core/io/io_MemStream.h"
#include "Game/Config/kt_LevelGroup.h"
#include "Game/Config/kt_LevelGroups.h"
#include "Game/Config/kt_Param.h"
#include "Game/Config/kt_RecordClasses.h"
#include "tools/tcb_writer.h"

#include "ConfigTestSupport.h"
#include "GameConfigSupport.h"

#include <algorithm>
#include <filesystem>
#include <span>

namespace {

using ktw1::ktw1_LevelGroup;
using ktw1::LevelGroups;
using LG = ktw1_LevelGroup;

struct LevelGroupsTest : config_test::ConfigTest {
    // A fresh folder under the test's own.
    std::string folder(const std::string& name) {
        const std::string path = root + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    // The .tc text compiled by tc2tcb, as the build compiles the program's groups, into folder/<stem>.tcb.
    void compile(const std::string& dir, const std::string& stem, const std::string& text) {
        const std::string source = dir + "/" + stem + ".tc";
        std::ofstream(source, std::ios::binary) << text;
        const std::string command =
            std::string("'") + TARVOS_TC2TCB + "' '" + source + "' '" + dir + "/" + stem + ".tcb'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The log since the last clear, one line per entry, an assertion failure as "assert|<expression>".
    std::string transcript() {
        std::string out;
        const std::string mark = "*** Assert failure ***  \"";
        for (const std::string& line : log.lines()) {
            const size_t at = line.find(mark);
            if (line.rfind("raw|", 0) == 0 && at != std::string::npos) {
                const size_t start = at + mark.size();
                out += "assert|" + line.substr(start, line.find('"', start) - start) + "\n";
            } else {
                out += line;
            }
        }
        return out;
    }
    // The fixture set of the reference, compiled into a folder and loaded.
    void load_fixture_set(LevelGroups& groups) {
        const std::string dir = folder("fixture-set");
        for (const auto& [section, text] : config_test::reference().sections)
            if (section.rfind("input ", 0) == 0)
                compile(dir, std::filesystem::path(section.substr(6)).stem().string(), text);
        log.clear();
        asserts.clear();
        groups.load((dir + "/" + LevelGroups::FilePattern).c_str());
    }
    u32 assert_count(const std::string& expression) {
        u32 n = 0;
        for (const test::AssertRecorder::Failure& f : asserts.failures())
            n += f.expression == expression;
        return n;
    }
    std::string written(ktw1_LevelGroup& group) {
        Serializable view(&group, &LG::attribute_table());
        return ConfigTest::written(view);
    }
};

// ---- start-up ----

TEST_F(LevelGroupsTest, TheFixtureSetLoadsSortedAndLogsAndChecksAsDocumented) {
    LevelGroups groups;
    load_fixture_set(groups);
    EXPECT_EQ(transcript(), config_test::ref_section("log fixture-set"));
    EXPECT_EQ(assert_count("lg_valid"), 1u);
    EXPECT_EQ(assert_count("_level_group.count()"), 0u);
    ASSERT_EQ(groups.count(), 4u);
    const i32 order[] = {1, 2, 3, 5};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(groups.group_at(i)->uid, order[i]);
    EXPECT_EQ(groups.group_at(4), nullptr);
    // The groups stay as loaded: both levels of uid 101 and the level of uid 0 are there.
    EXPECT_EQ(groups.level_uid(1, 1), 0);
    EXPECT_EQ(groups.level_uid(2, 1), 101);
    EXPECT_EQ(groups.level_count(5), 0u);
}

TEST_F(LevelGroupsTest, LoadCasesOfFoldersAndFiles) {
    // No file: the error and the count assertion, and no validity assertion.
    {
        LevelGroups groups;
        const std::string dir = folder("none");
        log.clear();
        groups.load((dir + "/" + LevelGroups::FilePattern).c_str());
        EXPECT_EQ(transcript(), "raw|0 level-groups found:\n"
                                "error|KTW1|no level-groups found, there must be at least one!\n"
                                "assert|_level_group.count()\n");
        EXPECT_EQ(groups.count(), 0u);
        EXPECT_EQ(groups.level_count(0), 0u);
        EXPECT_EQ(groups.level_uid(0, 0), -1);
        EXPECT_EQ(groups.find_level(0), nullptr);
        EXPECT_EQ(groups.level_uid_of_config(""), -1);
    }
    // A file that does not parse and one without the group's node: groups of uid 0 without levels, reported.
    {
        LevelGroups groups;
        const std::string dir = folder("broken");
        std::ofstream(dir + "/levelgroup-1.tcb", std::ios::binary) << "TCB3 not a compiled file";
        compile(dir, "levelgroup-2", "other_block { uid = 7 level { uid = 70 } }\n");
        log.clear();
        asserts.clear();
        groups.load((dir + "/" + LevelGroups::FilePattern).c_str());
        ASSERT_EQ(groups.count(), 2u);
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(groups.group_at(i)->uid, 0);
            EXPECT_EQ(groups.group_at(i)->level.count(), 0u);
        }
        // Each failure names its file.
        EXPECT_EQ(lines("warning", "ktw1_LevelGroup"),
                  std::vector<std::string>{"there's no root-node named \"ktw1_LevelGroup\" in \"" + dir +
                                           "/levelgroup-2.tcb\"\n"});
        const std::vector<std::string> damaged = lines("error", "DataParser::BinaryParser");
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_EQ(damaged[0].rfind(dir + "/levelgroup-1.tcb: ", 0), 0u) << damaged[0];
        EXPECT_EQ(lines("error", "KTW1"),
                  std::vector<std::string>(2, "level-group {0} has no levels, must have at least one\n"));
        EXPECT_EQ(assert_count("lg_valid"), 1u);
    }
    // 40 level nodes: the first 32, silently; a level with only uid and config: the other members' defaults.
    {
        std::string text = "ktw1_LevelGroup { uid = 8 name = [[Many]]\n";
        for (int i = 1; i <= 40; ++i)
            text += "level { uid = " + std::to_string(800 + i) + " config = \"l" + std::to_string(i) +
                    ".tc\" gameplay { best_time = 10 } ui { map_pos_x = 1 map_pos_y = 2 } }\n";
        text += "}\n";
        LevelGroups groups;
        const std::string dir = folder("many");
        compile(dir, "levelgroup-8", text);
        compile(dir, "levelgroup-9", "ktw1_LevelGroup { uid = 9 level { uid = 901 config = \"bare.tc\" } }\n");
        log.clear();
        asserts.clear();
        groups.load((dir + "/" + LevelGroups::FilePattern).c_str());
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        EXPECT_EQ(asserts.count(), 0u);
        ASSERT_EQ(groups.level_count(8), 32u);
        EXPECT_EQ(groups.level_uid(8, 31), 832);
        EXPECT_STREQ(groups.level_config(8, 31), "l32.tc");
        const LG::Level* bare = groups.find_level(901);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->name.length(), 0u);
        EXPECT_STREQ(bare->config.text(), "bare.tc");
        EXPECT_EQ(bare->gameplay.best_time, 600.0f);
        EXPECT_EQ(bare->ui.map_pos_x, 0.0f);
        EXPECT_EQ(bare->ui.map_pos_y, 0.0f);
        EXPECT_EQ(groups.target_seconds(901), 600u);
    }
}

// ---- questions ----

TEST_F(LevelGroupsTest, QuestionsAnswerFromTheGroupsOrTheirNotFoundValues) {
    LevelGroups groups;
    load_fixture_set(groups);
    EXPECT_EQ(groups.level_count(2), 2u);
    EXPECT_EQ(groups.level_count(0), 0u) << "no group 0";
    EXPECT_EQ(groups.level_uid(3, 1), 302);
    EXPECT_EQ(std::u16string(groups.level_name(3, 1)), u"Cliff");
    EXPECT_STREQ(groups.level_config(3, 0), "level-Cave.tc");
    // An index at the count, or a group that does not exist.
    EXPECT_EQ(groups.level_uid(3, 2), -1);
    EXPECT_EQ(std::u16string(groups.level_name(3, 2)), u"");
    EXPECT_STREQ(groups.level_config(3, 2), "");
    EXPECT_EQ(groups.level_uid(4, 0), -1);

    // By level uid, group by group.
    EXPECT_EQ(std::u16string(groups.name_of_level(201)), u"Hill \u20ac");
    EXPECT_EQ(groups.map_position(301).x, 0.1f);
    EXPECT_EQ(groups.map_position(301).y, 0.2f);
    EXPECT_EQ(groups.map_position(999).x, 0.0f);
    EXPECT_EQ(std::u16string(groups.name_of_level(999)), u"");
    EXPECT_EQ(groups.target_seconds(999), 0u);
    EXPECT_EQ(groups.target_seconds(101), 600u) << "no gameplay block: the default";
    EXPECT_EQ(groups.level_uid_of_config("levels/Hill.tc"), 201) << "the file holds levels\\Hill.tc";
    EXPECT_EQ(groups.level_uid_of_config("level-cave.TC"), 301);
    EXPECT_EQ(groups.level_uid_of_config("level-Nowhere.tc"), -1);

    // best_time 90.9 counts as 90 seconds: 1:29 earns the bonus, 1:30 does not.
    EXPECT_EQ(groups.target_seconds(302), 90u);
    EXPECT_TRUE(groups.earns_time_bonus(302, 1 * 60 + 29));
    EXPECT_FALSE(groups.earns_time_bonus(302, 1 * 60 + 30));
    EXPECT_FALSE(groups.earns_time_bonus(999, 0)) << "no level: no target to beat";

    // The world map's button centres: x = map_pos_x - 8/9 + half the screen's width in screen heights.
    const LG::Ui at{0.35f, 0.62f};
    const Vector2 wide = LevelGroups::map_button_centre(at, 1280.0f, 720.0f);
    EXPECT_NEAR(wide.x, 0.35f, 1e-6f) << "on 16:9 the map's own x";
    EXPECT_EQ(wide.y, 0.62f);
    const Vector2 narrow = LevelGroups::map_button_centre(at, 1024.0f, 768.0f);
    EXPECT_NEAR(narrow.x, 0.35f - 8.0f / 9.0f + 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(narrow.y, 0.62f);
}

// ---- reflection ----

TEST_F(LevelGroupsTest, TheTextsAreTheDocumentedOnesAndRoundTrip) {
    ktw1_LevelGroup group;
    group.reset();
    EXPECT_EQ(written(group), config_test::ref_text("levelgroup.ktw1_LevelGroup-defaults"))
        << "without levels: an empty line where their blocks would stand";
    group.level.set_count(1); // the slot holds the level defaults since the reset
    const std::string listing = config_test::ref_text("levelgroup-listing");
    EXPECT_EQ(written(group), listing);

    // A loaded group's text reads back through .tc and through the tools' TCB3 writer.
    LevelGroups groups;
    load_fixture_set(groups);
    ktw1_LevelGroup third = *groups.find_group(3);
    const std::string text = written(third);
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "tcb" : "tc");
        std::string path = file("group.tc", text);
        if (binary) {
            std::unique_ptr<DataTree> tree = test::parse(text);
            std::vector<u8> bytes;
            std::string error;
            ASSERT_TRUE(tcb::write(*tree, 4, bytes, error)) << error;
            path = file("group.tcb", std::string(bytes.begin(), bytes.end()));
        }
        ktw1_LevelGroup back;
        back.reset();
        Serializable view(&back, &LG::attribute_table());
        ASSERT_TRUE(view.load_file(path.c_str()));
        EXPECT_EQ(written(back), text);
    }
}

TEST_F(LevelGroupsTest, TheLevelArrayInsertsRemovesAndIsReachedByPath) {
    ktw1_LevelGroup group;
    group.reset();
    Serializable s(&group, &LG::attribute_table());
    EXPECT_EQ(s.element_count("level"), 0u);
    EXPECT_EQ(s.element_capacity("level"), 32u);
    // An insertion into the empty array opens a slot the reset gave its defaults.
    ASSERT_TRUE(s.insert_element("level", 0));
    EXPECT_EQ(group.level[0].gameplay.best_time, 600.0f);
    EXPECT_EQ(group.level[0].ui.map_pos_x, 0.0f);

    group.level.set_count(31);
    EXPECT_TRUE(s.insert_element("level", 31));
    EXPECT_EQ(group.level.count(), 32u);
    EXPECT_FALSE(s.insert_element("level", 31)) << "full";
    EXPECT_FALSE(s.insert_element("level", 0));
    EXPECT_EQ(group.level.count(), 32u);

    auto set_three = [&] {
        group.level.set_count(3);
        for (u32 i = 0; i < 3; ++i)
            group.level[i].uid = i32(10 + i);
    };
    auto uids = [&] {
        std::vector<i32> out;
        for (const LG::Level& l : group.level)
            out.push_back(l.uid);
        return out;
    };
    set_three();
    EXPECT_TRUE(s.remove_element("level", 0));
    EXPECT_EQ(uids(), (std::vector<i32>{11, 12}));
    set_three();
    EXPECT_TRUE(s.insert_element("level", 1));
    EXPECT_EQ(uids(), (std::vector<i32>{10, 11, 11, 12}));

    set_three();
    group.level[2].gameplay.best_time = 42.5f;
    EXPECT_EQ(s.get_float("level[2].gameplay.best_time"), 42.5f);
    EXPECT_TRUE(s.set_float("level[2].gameplay.best_time", 77.0f));
    EXPECT_EQ(group.level[2].gameplay.best_time, 77.0f);
    EXPECT_EQ(group.level[1].gameplay.best_time, 600.0f);
    EXPECT_EQ(s.get_int("level.uid"), 10) << "no index: element 0";
    EXPECT_EQ(s.element_count("gameplay"), 0u) << "a member of level, not of the group";
    std::unique_ptr<AttributeAccessor> level(s.create_accessor("level", 2));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->element_count("gameplay"), 1u);
    EXPECT_EQ(level->element_count("uid"), 0u);
    EXPECT_STREQ(s.get_name("level[2].config").text(), "<dummy>");

    // The dump names the array with its count and each element with its index.
    log.clear();
    s.print();
    const std::vector<std::string> dump = lines("raw");
    EXPECT_NE(std::find(dump.begin(), dump.end(), "level (3) :\n"), dump.end());
    EXPECT_NE(std::find(dump.begin(), dump.end(), "  level[2] :\n"), dump.end());
}

TEST_F(LevelGroupsTest, AFactoryGroupHoldsZerosAndTheNamesKeepTheirFirstRegistration) {
    ktw1::register_record_classes();
    Serializable* s = Serializable::create_object("ktw1_LevelGroup");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->table(), &LG::attribute_table());
    ktw1_LevelGroup& group = *static_cast<ktw1_LevelGroup*>(s->object());
    EXPECT_EQ(group.level.count(), 0u);
    for (const LG::Level& l : std::span(group.level.data(), LG::MaxLevels)) {
        EXPECT_EQ(l.gameplay.best_time, 0.0f);
        EXPECT_EQ(l.name.length(), 0u);
    }
    group.reset();
    EXPECT_EQ(group.level.data()[31].gameplay.best_time, 600.0f);
    Serializable::release(&group);
    MemoryManager::free(&group);

    for (const char* name : {"level", "gameplay"}) {
        Serializable* made = Serializable::create_object(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->table()->name(), std::string(name));
        void* record = made->object();
        Serializable::release(record);
        MemoryManager::free(record);
    }
    Serializable* ui = Serializable::create_object("ui");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->table(), &ktw1::ktw1_Param::Ui::attribute_table()) << "the UI parameters' ui, registered first";
    void* record = ui->object();
    Serializable::release(record);
    MemoryManager::free(record);
}

// ---- the program's group ----

TEST_F(LevelGroupsTest, TheProgramsGroupIsTheForest) {
    LevelGroups groups;
    log.clear();
    groups.load(TARVOS_PROGRAM_DATA_DIR "/levelgroup-*.tcb");
    EXPECT_EQ(transcript(), config_test::ref_section("log program-data"));
    EXPECT_EQ(groups.level_count(1000), 4u);
    EXPECT_STREQ(groups.level_config(1000, 0), "level-Forest01.tc");
    EXPECT_EQ(groups.target_seconds(1010), 240u);
    EXPECT_EQ(groups.map_position(1010).x, 0.42f);
    EXPECT_EQ(groups.map_position(1010).y, 0.7f);
    EXPECT_STREQ(groups.level_config(1000, 1), "level-Forest02.tc");
    EXPECT_EQ(groups.target_seconds(1020), 300u);
    EXPECT_EQ(groups.map_position(1020).x, 0.72f);
    EXPECT_EQ(groups.map_position(1020).y, 0.5f);
    // The race after them, on the map after the grove, on the way to the lair.
    EXPECT_STREQ(groups.level_config(1000, 2), "level-Race01.tc");
    EXPECT_EQ(groups.target_seconds(1030), 20u);
    EXPECT_EQ(groups.map_position(1030).x, 1.02f);
    EXPECT_EQ(groups.map_position(1030).y, 0.42f);
    // The wizard's lair ends the group, its boss level.
    EXPECT_STREQ(groups.level_config(1000, 3), "level-Forest04.tc");
    EXPECT_EQ(groups.target_seconds(1040), 120u);
    EXPECT_EQ(groups.map_position(1040).x, 1.32f);
    EXPECT_EQ(groups.map_position(1040).y, 0.26f);
}

} // namespace
