// The player controllers' tuning: the thirteen tables against config_ref.py and their place in the game's list, the
// defaults of reset and of the tables, a table of load cases through .tc and TCB3, the tracker array's handler, 200
// random records of Python's through .tc and tc2tcb's TCB3, the set-up routine on the fake file clock, and the
// program's two files.
#include "Core/io/io_MemStream.h"
#include "Game/Config/kt_Cursor.h"
#include "Game/Config/kt_PlayerControllerConfig.h"
#include "Game/Config/kt_RecordClasses.h"

#include "Engine/Camera/CameraTestEnums.h"
#include "GameConfigSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using ktw1::kt_CharPlayerController;
using ktw1::kt_RacePlayerController;
using RPC = kt_RacePlayerController;
using CPC = kt_CharPlayerController;

std::string text_of(const GrowOutMemStream& out) {
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// A record's file block as its interface writes it, through the table alone (no interface is filed).
std::string block_of(const AttributeTable& table, const void* record) {
    GrowOutMemStream out;
    AttributeTable::write_block_begin(0, table.name(), &out);
    table.write_text(const_cast<void*>(record), 0, &out);
    AttributeTable::write_block_end(0, &out);
    return text_of(out);
}

struct PlayerControllerTest : config_test::ConfigTest {
    void SetUp() override {
        ConfigTest::SetUp();
        camera_test::register_core_enums();
    }
    void TearDown() override {
        Serializable::set_auto_reload(false);
        ConfigTest::TearDown();
    }
    // One check of the bound files, whatever the process-wide countdown holds.
    static void reload() { Serializable::reload_bound_files(Serializable::reload_countdown() + 0.001f); }
    // A factory's record of the type, given its defaults by reset or by its interface, writes the Python text; an
    // element then inserted at the front shows what the first slot holds: the tracker defaults after a reset,
    // the factory's zeros otherwise.
    template <class Record> void expect_defaults(const char* family) {
        SCOPED_TRACE(family);
        const std::string defaults =
            config_test::ref_text(std::string(family) + "." + Record::attribute_table().name() + "-defaults");
        for (const bool by_reset : {true, false}) {
            SCOPED_TRACE(by_reset ? "reset" : "set_defaults");
            Serializable* s = Record::attribute_table().factory()();
            ASSERT_NE(s, nullptr);
            Record& record = *static_cast<Record*>(s->object());
            if (by_reset)
                record.reset();
            else
                s->set_defaults();
            EXPECT_EQ(written(*s), defaults);
            ASSERT_TRUE(s->insert_element("tracker", 0));
            ASSERT_EQ(record.tracker.count(), 1u);
            const auto& t = record.tracker[0];
            if (by_reset) {
                EXPECT_EQ(block_of(Record::Tracker::attribute_table(), &t),
                          config_test::ref_text(std::string(family) + ".tracker-defaults"));
            } else {
                EXPECT_STREQ(t.bone_name.text(), "");
                EXPECT_STREQ(t.axis.type()->name, "Default");
                EXPECT_EQ(t.max_angle, 0.0f);
                EXPECT_EQ(t.time, 0.0f);
                EXPECT_EQ(t.blend_time, 0.0f);
            }
            Serializable::release(&record);
            MemoryManager::free(&record);
        }
    }
    test::FakePackage package;
};

TEST_F(PlayerControllerTest, TheThirteenTablesAreTheDocumentedSchemasAndElevenNamesJoinTheGamesList) {
    u32 count = 0;
    const AttributeTable* const* tables = ktw1::player_controller_tables(count);
    ASSERT_EQ(count, 13u);
    config_test::expect_schema("race", {tables, tables + 3});
    config_test::expect_schema("char", {tables + 3, tables + 13});

    // The race controller's tables come first; every one of the eleven names is new to the game's list there.
    u32 listed = 0;
    const AttributeTable* const* list = ktw1::record_class_tables(listed);
    u32 cursor = 0;
    ktw1::cursor_tables(cursor);
    ASSERT_GE(listed, count + cursor);
    const AttributeTable* const* own = list + listed - cursor - count;
    EXPECT_TRUE(std::equal(own, own + count, tables)) << "the controllers come before the cursor, last";
    std::vector<std::string> names;
    for (u32 i = 0; i < count; ++i)
        if (std::find(names.begin(), names.end(), tables[i]->name()) == names.end())
            names.push_back(tables[i]->name());
    EXPECT_EQ(names.size(), 11u);
    for (const std::string& name : names)
        for (const AttributeTable* const* t = list; t < own; ++t)
            EXPECT_NE(name, (*t)->name()) << "registered before the controllers";

    ktw1::register_record_classes();
    EXPECT_EQ(Serializable::find_class("targetting"), RPC::Targetting::attribute_table().factory());
    EXPECT_EQ(Serializable::find_class("tracker"), RPC::Tracker::attribute_table().factory());
    EXPECT_EQ(Serializable::find_class("drag"), CPC::Drag::attribute_table().factory());
    Serializable* targetting = Serializable::create_object("targetting");
    ASSERT_NE(targetting, nullptr);
    EXPECT_TRUE(targetting->has_float("torque"));
    EXPECT_FALSE(targetting->has_float("velocity"));
    for (const char* name : {"targetting", "kt_RacePlayerController", "kt_CharPlayerController"}) {
        Serializable* s = name == std::string("targetting") ? targetting : Serializable::create_object(name);
        ASSERT_NE(s, nullptr) << name;
        // A factory's record is zeros with an empty tracker whose slots hold empty names and the default axis.
        if (s->table() == &RPC::attribute_table()) {
            const RPC& r = *static_cast<RPC*>(s->object());
            EXPECT_EQ(r.targetting.torque, 0.0f);
            EXPECT_EQ(r.tracker.count(), 0u);
            EXPECT_STREQ(r.tracker.data()[3].bone_name.text(), "");
            EXPECT_STREQ(r.tracker.data()[3].axis.type()->name, "Default");
        } else if (s->table() == &CPC::attribute_table()) {
            const CPC& p = *static_cast<CPC*>(s->object());
            EXPECT_EQ(p.walk_max_velocity, 0.0f);
            EXPECT_STREQ(p.point_and_click.clipmesh_tag.text(), "");
            EXPECT_EQ(p.grab.drag.sfx_part_name.hash(), 0u);
            EXPECT_EQ(p.tracker.count(), 0u);
        }
        void* record = s->object();
        Serializable::release(record);
        MemoryManager::free(record);
    }
}

TEST_F(PlayerControllerTest, ResetAndTheTableDefaultsGiveThePythonRecordsAndOnlyResetFillsTheSlots) {
    expect_defaults<RPC>("race");
    expect_defaults<CPC>("char");
}

TEST_F(PlayerControllerTest, LoadsKeepWhatAFileLeavesOutButReplaceTheTrackers) {
    struct Case {
        const char* name;
        std::string body; // of the character controller's block
        std::function<void(const CPC&)> check;
        std::vector<std::string> enum_errors;
    };
    auto trackers = [](u32 n) {
        std::string out;
        for (u32 i = 0; i < n; ++i)
            out += "tracker { bone_name = \"t" + std::to_string(i) + "\" }\n";
        return out;
    };
    const std::string long_bone(70, 'b');
    const Case cases[] = {
        {"six trackers keep the first four",
         trackers(6),
         [](const CPC& p) {
             ASSERT_EQ(p.tracker.count(), 4u);
             for (u32 i = 0; i < 4; ++i)
                 EXPECT_EQ(p.tracker[i].bone_name.text(), "t" + std::to_string(i));
         },
         {}},
        {"no tracker block empties three",
         "walk_max_velocity = 7\n",
         [](const CPC& p) {
             EXPECT_EQ(p.tracker.count(), 0u);
             EXPECT_EQ(p.walk_max_velocity, 7.0f);
         },
         {}},
        {"a tracker of only a time holds the defaults",
         "tracker { time = 0.5 }\n",
         [](const CPC& p) {
             ASSERT_EQ(p.tracker.count(), 1u);
             EXPECT_STREQ(p.tracker[0].bone_name.text(), "spine");
             EXPECT_STREQ(p.tracker[0].axis.name(), "X");
             EXPECT_EQ(p.tracker[0].max_angle, 45.0f);
             EXPECT_EQ(p.tracker[0].time, 0.5f);
             EXPECT_EQ(p.tracker[0].blend_time, 0.1f);
         },
         {}},
        {"no mouse block leaves the mouse",
         "guide { threshold = 2 }\n",
         [](const CPC& p) {
             EXPECT_EQ(p.mouse.sensitivity, 9.0f);
             EXPECT_EQ(p.guide.threshold, 2.0f);
         },
         {}},
        {"axes: none is 4, an unknown item keeps the value",
         "tracker { axis = \"none\" }\ntracker { axis = \"Z\" }\ntracker { axis = \"W\" }\n",
         [](const CPC& p) {
             EXPECT_EQ(p.tracker[0].axis.value(), 4u);
             EXPECT_EQ(p.tracker[1].axis.value(), 2u);
             EXPECT_EQ(p.tracker[2].axis.value(), 0u) << "the element's default";
         },
         {"unknown item \"W\" of \"Axis\", ignoring assignment\n"}},
        {"a bone name of 70 characters keeps 59",
         "tracker { bone_name = \"" + long_bone + "\" }\n",
         [&](const CPC& p) { EXPECT_EQ(p.tracker[0].bone_name.text(), long_bone.substr(0, 59)); },
         {}},
        {"the grab's drag",
         "grab { drag { sfx_part_name = \"scrape\" } }\n",
         [](const CPC& p) {
             EXPECT_STREQ(p.grab.drag.sfx_part_name.text(), "scrape");
             EXPECT_EQ(p.grab.drag.sfx_velocity_threshold, 0.3f);
             EXPECT_EQ(p.grab.distance, 0.5f);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "tcb" : "tc");
            // Over a record with three trackers of other values and a changed mouse.
            auto p = std::make_unique<CPC>();
            p->reset();
            p->tracker.set_count(3);
            for (CPC::Tracker& t : p->tracker) {
                t.bone_name.assign("old");
                t.max_angle = 1.0f;
            }
            p->mouse.sensitivity = 9.0f;
            const std::string text = "char_player_controller {\n" + c.body + "}\n";
            std::unique_ptr<DataTree> tree = test::parse(binary ? config_test::compiled(text) : text);
            Serializable s(p.get(), &CPC::attribute_table());
            log.clear();
            ASSERT_TRUE(s.load(tree->get_node(CPC::NodePath)));
            EXPECT_EQ(lines("error", "Enum"), c.enum_errors);
            c.check(*p);
        }
    }

    // The race controller's embedded record is "targetting": a block spelled otherwise is not read.
    auto r = std::make_unique<RPC>();
    r->reset();
    std::unique_ptr<DataTree> tree = test::parse("racer_player_controller { targeting { torque = 5 } }\n");
    Serializable s(r.get(), &RPC::attribute_table());
    ASSERT_TRUE(s.load(tree->get_node(RPC::NodePath)));
    EXPECT_EQ(r->targetting.torque, 80.0f);
    tree = test::parse("racer_player_controller { targetting { torque = 5 } }\n");
    ASSERT_TRUE(s.load(tree->get_node(RPC::NodePath)));
    EXPECT_EQ(r->targetting.torque, 5.0f);
    EXPECT_EQ(r->targetting.look_ahead, 50.0f);
}

TEST_F(PlayerControllerTest, TheTrackerHandlerNamesOnlyLiveElementsAndInsertsWithoutResetting) {
    auto p = std::make_unique<CPC>();
    p->reset();
    Serializable s(p.get(), &CPC::attribute_table());
    p->tracker.set_count(2);
    p->tracker[0].bone_name.assign("head");
    p->tracker[1].bone_name.assign("chest");
    p->tracker.data()[2].time = 7.0f;
    EXPECT_EQ(s.get_float("tracker[2].time"), 0.0f);
    EXPECT_FALSE(s.has_float("tracker[2].time"));
    EXPECT_FALSE(s.set_float("tracker[2].time", 3.0f));
    EXPECT_EQ(p->tracker.data()[2].time, 7.0f);
    EXPECT_TRUE(s.set_float("tracker[1].time", 3.0f));
    EXPECT_EQ(p->tracker[1].time, 3.0f);
    EXPECT_FALSE(s.set_float("tracker[4].time", 3.0f)) << "beyond the capacity";

    EXPECT_TRUE(s.insert_element("tracker", 0));
    ASSERT_EQ(p->tracker.count(), 3u);
    EXPECT_EQ(block_of(CPC::Tracker::attribute_table(), &p->tracker[0]),
              block_of(CPC::Tracker::attribute_table(), &p->tracker[1]));
    EXPECT_STREQ(p->tracker[2].bone_name.text(), "chest");
    EXPECT_FALSE(s.remove_element("tracker", 3));
    EXPECT_TRUE(s.insert_element("tracker", 3));
    EXPECT_EQ(p->tracker.count(), 4u);
    for (u32 i = 0; i <= 4; ++i)
        EXPECT_FALSE(s.insert_element("tracker", i)) << i;
    EXPECT_EQ(s.element_capacity("tracker"), 4u);
    EXPECT_TRUE(s.set_enum("tracker[3].axis", "none"));
    EXPECT_EQ(p->tracker[3].axis.value(), 4u);
    EXPECT_STREQ(s.get_name("grab.drag.sfx_part_name").text(), "drag");
    EXPECT_FALSE(s.has_name("drag.sfx_part_name")) << "drag lies in grab";
}

TEST_F(PlayerControllerTest, RandomRecordsOfPythonsLoadFromTextAndTcbIntoTheSameRecords) {
    const std::string source = file("random.tc", config_test::ref_section("input random-controllers"));
    const std::string compiled = root + "/random.tcb";
    const std::string command = std::string("'") + TARVOS_TC2TCB + "' '" + source + "' '" + compiled + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& path : {source, compiled}) {
        SCOPED_TRACE(path);
        std::unique_ptr<DataTree> tree = test::parse(test::read_file(path));
        const DataTree::Node* top = tree->node(u32(tree->root()));
        ASSERT_NE(top, nullptr);
        std::string text;
        u32 records = 0;
        log.clear();
        for (const DataTree::Node* node : top->children()) {
            ++records;
            const AttributeTable& table = std::strcmp(node->name(), RPC::attribute_table().name()) == 0
                                              ? RPC::attribute_table()
                                              : CPC::attribute_table();
            auto race = std::make_unique<RPC>();
            auto character = std::make_unique<CPC>();
            race->reset();
            character->reset();
            void* record = &table == &RPC::attribute_table() ? static_cast<void*>(race.get()) : character.get();
            ASSERT_TRUE(table.load(node, record));
            text += block_of(table, record);
        }
        EXPECT_EQ(records, 200u);
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        EXPECT_EQ(text, config_test::ref_text("random-controllers"));
    }
}

TEST_F(PlayerControllerTest, TheSetUpBindsTheFileAndReloadsEveryRecordBoundToIt) {
    Log::set_level(5);
    package.put(CPC::FileName, "char_player_controller { walk_max_velocity = 6 tracker { } tracker { } }\n", 10);
    auto first = std::make_unique<CPC>();
    auto second = std::make_unique<CPC>();
    log.clear();
    Serializable* a = ktw1::set_up_controller_config(*first);
    Serializable* b = ktw1::set_up_controller_config(*second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    EXPECT_EQ(first->walk_max_velocity, 6.0f);
    EXPECT_EQ(second->tracker.count(), 2u);
    // Set up again: the same interface, still one bound file each.
    first->walk_max_velocity = 1.0f;
    EXPECT_EQ(ktw1::set_up_controller_config(*first), a);
    EXPECT_EQ(first->walk_max_velocity, 6.0f);
    EXPECT_EQ(Serializable::bound_file_count(), 2u);

    // Auto-reload off: a new write is not read.
    package.put(CPC::FileName, "char_player_controller { walk_max_velocity = 8 }\n", 20);
    reload();
    EXPECT_EQ(first->walk_max_velocity, 6.0f);

    // On: one pass loads both records, in binding order (the second is still unchanged when the file opens for it).
    struct Seen {
        f32 first, second;
    };
    std::vector<Seen> seen;
    struct WatchingPackage : test::FakePackage {
        std::function<void()> on_open;
        InStream* open(const char* path) override {
            if (on_open)
                on_open();
            return FakePackage::open(path);
        }
    };
    // The package of the fixture stays installed; the watcher takes its slot for the pass.
    WatchingPackage watcher;
    watcher.files = package.files;
    watcher.on_open = [&] { seen.push_back({first->walk_max_velocity, second->walk_max_velocity}); };
    Serializable::set_auto_reload(true);
    reload();
    EXPECT_EQ(first->walk_max_velocity, 8.0f);
    EXPECT_EQ(second->walk_max_velocity, 8.0f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 6.0f);
    EXPECT_EQ(seen[1].first, 8.0f);
    EXPECT_EQ(seen[1].second, 6.0f);
    // A removed member goes back to its default (5), removed trackers go.
    EXPECT_EQ(second->tracker.count(), 0u);
    watcher.on_open = nullptr;
    watcher.put(CPC::FileName, "char_player_controller { tracker { bone_name = \"head\" } }\n", 30);
    reload();
    EXPECT_EQ(first->walk_max_velocity, 5.0f);
    ASSERT_EQ(first->tracker.count(), 1u);
    EXPECT_STREQ(first->tracker[0].bone_name.text(), "head");

    // A controller that ends releases its interface: no re-load reaches its record.
    Serializable::release(second.get());
    EXPECT_EQ(Serializable::find(second.get()), nullptr);
    EXPECT_EQ(Serializable::bound_file_count(), 1u);
    second->walk_max_velocity = 2.0f;
    watcher.put(CPC::FileName, "char_player_controller { walk_max_velocity = 9 }\n", 40);
    reload();
    EXPECT_EQ(first->walk_max_velocity, 9.0f);
    EXPECT_EQ(second->walk_max_velocity, 2.0f);
}

TEST_F(PlayerControllerTest, AMissingFileStaysUnboundAndABrokenOneLoadsAfterItsNextWrite) {
    auto r = std::make_unique<RPC>();
    log.clear();
    ASSERT_NE(ktw1::set_up_controller_config(*r), nullptr);
    EXPECT_EQ(
        lines("warning", "Serializable"),
        std::vector<std::string>{"file named \"config/race-player-controller.tc\" doesn't exist, ignoring bind\n"});
    EXPECT_EQ(r->targetting.torque, 80.0f);
    Serializable::set_auto_reload(true);
    package.put(RPC::FileName, "racer_player_controller { targetting { torque = 5 } }\n", 2000);
    reload();
    EXPECT_EQ(r->targetting.torque, 80.0f) << "never bound";
    EXPECT_EQ(Serializable::bound_file_count(), 0u);

    auto p = std::make_unique<CPC>();
    package.put(CPC::FileName, "char_player_controller { guide { threshold = 3 } }\n}\n", 10);
    log.clear();
    ASSERT_NE(ktw1::set_up_controller_config(*p), nullptr);
    EXPECT_EQ(lines("error", "Serializable").size(), 1u);
    EXPECT_EQ(p->guide.threshold, 0.5f);
    EXPECT_EQ(Serializable::bound_file_count(), 1u);
    package.put(CPC::FileName, "char_player_controller { guide { threshold = 2 } }\n", 20);
    reload();
    EXPECT_EQ(p->guide.threshold, 2.0f);
}

TEST_F(PlayerControllerTest, TheProgramsTwoFilesLoadWithoutAWarning) {
    package.put(CPC::FileName, test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/player-controller.tc"), 10);
    package.put(RPC::FileName, test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/race-player-controller.tc"), 10);
    auto p = std::make_unique<CPC>();
    auto r = std::make_unique<RPC>();
    log.clear();
    ktw1::set_up_controller_config(*p);
    ktw1::set_up_controller_config(*r);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    ASSERT_EQ(p->tracker.count(), 2u);
    EXPECT_STREQ(p->tracker[0].bone_name.text(), "head");
    EXPECT_EQ(p->tracker[0].max_angle, 60.0f);
    EXPECT_STREQ(p->tracker[1].bone_name.text(), "neck");
    EXPECT_EQ(p->tracker[1].max_angle, 30.0f);
    EXPECT_STREQ(p->point_and_click.clipmesh_tag.text(), "ground");
    EXPECT_STREQ(p->melee_attack.action_name.text(), "melee");
    EXPECT_STREQ(p->melee_attack.strong_action_name.text(), "melee");
    EXPECT_STREQ(p->melee_attack.fast_action_name.text(), "melee");
    EXPECT_EQ(r->targetting.torque, 80.0f);
    EXPECT_EQ(r->targetting.look_ahead, 8.0f);
    EXPECT_EQ(r->tracker.count(), 0u);
}

} // namespace
