// The player controllers' records through the generic interface: the text writer against config_ref.py's texts and
// dump, files saved and loaded through other records, dotted paths, bound values and macros, and accessors.
#include "Game/Config/kt_PlayerControllerConfig.h"

#include "Engine/Camera/CameraTestEnums.h"
#include "GameConfigSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using ktw1::kt_CharPlayerController;
using ktw1::kt_RacePlayerController;
using RPC = kt_RacePlayerController;
using CPC = kt_CharPlayerController;

// A text with quotes, a line feed and a carriage return (config_ref.py's ODD_TEXT).
const char* const OddText = "say \"hi\"\nnow\rthen";

struct ControllerInterfaceTest : config_test::ConfigTest {
    void SetUp() override {
        ConfigTest::SetUp();
        camera_test::register_core_enums();
    }
    std::unique_ptr<CPC> character() {
        auto p = std::make_unique<CPC>();
        p->reset();
        return p;
    }
    // The raw log lines recorded since the last clear, each with its "raw|".
    std::string raw_lines() {
        std::string out;
        for (const std::string& line : log.lines())
            if (line.rfind("raw|", 0) == 0)
                out += line;
        return out;
    }
    test::FakePackage package;
};

TEST_F(ControllerInterfaceTest, TheWriterGivesThePythonTextsOfRaceCharacterAndChangedRecords) {
    auto r = std::make_unique<RPC>();
    r->reset();
    r->tracker.set_count(1);
    Serializable race(r.get(), &RPC::attribute_table());
    const std::string listing = written(race);
    EXPECT_EQ(listing, config_test::ref_text("race-listing"));
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 18);

    // At its defaults the tracker array is empty: the block ends with the empty line and the brace.
    auto p = character();
    Serializable s(p.get(), &CPC::attribute_table());
    const std::string defaults = written(s);
    EXPECT_EQ(defaults, config_test::ref_text("char.kt_CharPlayerController-defaults"));
    ASSERT_GE(defaults.size(), 4u);
    EXPECT_EQ(defaults.substr(defaults.size() - 4), "\n\n}\n");

    // config_ref.py's char_changed.
    p->walk_max_velocity = 1234567.5f;
    p->mouse.sensitivity = 1e-7f;
    p->guide.threshold = -2.5f;
    p->point_and_click.clipmesh_tag.assign(OddText);
    p->melee_attack.action_name.assign(OddText);
    p->grab.drag.sfx_part_name = ShortName("scrape");
    p->tracker.set_count(2);
    p->tracker[0].bone_name.assign("head");
    EXPECT_EQ(written(s), config_test::ref_text("char-changed"));
}

TEST_F(ControllerInterfaceTest, FloatsAreWrittenByTheDocumentedRule) {
    auto p = character();
    Serializable s(p.get(), &CPC::attribute_table());
    std::istringstream rows(config_test::ref_section("floats controller"));
    u32 cases = 0;
    for (std::string row; std::getline(rows, row); ++cases) {
        const std::vector<std::string> f = test::split_tabs(row);
        ASSERT_EQ(f.size(), 2u) << row;
        const u32 bits = u32(std::stoul(f[0], nullptr, 16));
        f32 value;
        std::memcpy(&value, &bits, 4);
        ASSERT_TRUE(s.set_float("mouse.sensitivity", value));
        const std::string text = written(s);
        EXPECT_NE(text.find("\n        sensitivity:n = " + f[1] + "\n"), std::string::npos) << f[1];
    }
    EXPECT_EQ(cases, 5u);
}

TEST_F(ControllerInterfaceTest, TheDumpListsNestedRecordsAndElementsByTheirHeaders) {
    auto r = std::make_unique<RPC>();
    r->reset();
    r->tracker.set_count(2);
    r->tracker[1].bone_name.assign("neck");
    Serializable race(r.get(), &RPC::attribute_table());
    ASSERT_TRUE(race.set_enum("tracker[1].axis", "none"));
    log.clear();
    race.print();
    EXPECT_EQ(raw_lines(), config_test::ref_section("log race-dump"));
}

TEST_F(ControllerInterfaceTest, FilesSaveIntoExistingFoldersAndLoadOnlyIntoTheirOwnType) {
    auto p = character();
    Serializable s(p.get(), &CPC::attribute_table());
    const std::string missing = root + "/no-such-folder/out.tc";
    EXPECT_FALSE(s.save_text_file(missing.c_str()));
    EXPECT_FALSE(std::ifstream(missing).good());

    CPC::Mouse mouse{2.5f, 0.75f, -1.0f};
    Serializable out(&mouse, &CPC::Mouse::attribute_table());
    package.put("mouse.tc", written(out), 10);
    CPC::Mouse other{};
    Serializable in(&other, &CPC::Mouse::attribute_table());
    log.clear();
    ASSERT_TRUE(in.load_file("mouse.tc"));
    EXPECT_EQ(std::memcmp(&mouse, &other, sizeof(mouse)), 0);
    EXPECT_TRUE(complaints().empty());

    CPC::Guide guide{0.5f};
    Serializable g(&guide, &CPC::Guide::attribute_table());
    EXPECT_FALSE(g.load_file("mouse.tc"));
    EXPECT_EQ(lines("warning", "guide"),
              std::vector<std::string>{"there's no root-node named \"guide\" in \"mouse.tc\"\n"});
    EXPECT_EQ(guide.threshold, 0.5f);
}

TEST_F(ControllerInterfaceTest, RandomRecordsSurviveSaveParseAndLoad) {
    std::unique_ptr<DataTree> tree = test::parse(config_test::ref_section("input random-controllers"));
    const DataTree::Node* top = tree->node(u32(tree->root()));
    ASSERT_NE(top, nullptr);
    std::string text;
    u32 records = 0;
    log.clear();
    for (const DataTree::Node* node : top->children()) {
        ++records;
        const bool race = std::strcmp(node->name(), RPC::attribute_table().name()) == 0;
        auto r = std::make_unique<RPC>();
        auto p = std::make_unique<CPC>();
        r->reset();
        p->reset();
        Serializable loaded(race ? static_cast<void*>(r.get()) : p.get(),
                            race ? &RPC::attribute_table() : &CPC::attribute_table());
        ASSERT_TRUE(loaded.load(node));
        package.put("saved.tc", written(loaded), records);
        // Into a record of other values: the saved text gives every member.
        auto r2 = std::make_unique<RPC>();
        auto p2 = std::make_unique<CPC>();
        r2->reset();
        p2->reset();
        p2->tracker.set_count(3);
        r2->tracker.set_count(4);
        Serializable again(race ? static_cast<void*>(r2.get()) : p2.get(), loaded.table());
        ASSERT_TRUE(again.load_file("saved.tc"));
        text += written(again);
    }
    EXPECT_EQ(records, 200u);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    EXPECT_EQ(text, config_test::ref_text("random-controllers"));
}

TEST_F(ControllerInterfaceTest, DottedPathsReachNestedMembersAndElements) {
    auto p = character();
    Serializable s(p.get(), &CPC::attribute_table());
    p->tracker.set_count(2);
    EXPECT_TRUE(s.set_float("walk_max_velocity", 7.0f));
    EXPECT_EQ(p->walk_max_velocity, 7.0f);
    EXPECT_TRUE(s.set_float("grab.drag.sfx_velocity_threshold", 0.75f));
    EXPECT_EQ(p->grab.drag.sfx_velocity_threshold, 0.75f);
    EXPECT_TRUE(s.set_float("tracker[1].max_angle", 12.0f));
    EXPECT_EQ(p->tracker[1].max_angle, 12.0f);
    EXPECT_TRUE(s.set_float("tracker.max_angle", 13.0f));
    EXPECT_EQ(p->tracker[0].max_angle, 13.0f) << "no index names element 0";
    EXPECT_EQ(s.get_float("tracker.max_angle"), 13.0f);

    // The mouse has no threshold: every operation finds nothing and changes nothing.
    const std::string before = written(s);
    const char* absent = "mouse.threshold";
    EXPECT_FALSE(s.has_attribute(absent));
    EXPECT_FALSE(s.has_float(absent));
    EXPECT_FALSE(s.has_int(absent));
    EXPECT_EQ(s.get_float(absent), 0.0f);
    EXPECT_EQ(s.get_int(absent), 0);
    EXPECT_FALSE(s.set_float(absent, 1.0f));
    EXPECT_FALSE(s.set_int(absent, 1));
    EXPECT_FALSE(s.set_bool(absent, true));
    EXPECT_FALSE(s.set_string(absent, "x"));
    EXPECT_FALSE(s.reset_to_default(absent));
    EXPECT_EQ(s.element_count(absent), 0u);
    EXPECT_EQ(written(s), before);

    EXPECT_EQ(s.element_capacity("tracker"), 4u);
    EXPECT_EQ(s.element_capacity("mouse"), 1u);
    EXPECT_EQ(s.element_capacity("walk_max_velocity"), 0u);
}

TEST_F(ControllerInterfaceTest, BoundTextsSetMembersAndHoldThemUntilUnbound) {
    auto p = character();
    Serializable s(p.get(), &CPC::attribute_table());
    ASSERT_TRUE(s.bind("mouse.sensitivity", "$(eval 6)"));
    EXPECT_EQ(p->mouse.sensitivity, 6.0f);
    EXPECT_FALSE(s.set_float("mouse.sensitivity", 2.0f));
    EXPECT_EQ(p->mouse.sensitivity, 6.0f);
    EXPECT_TRUE(s.unbind("mouse.sensitivity"));
    EXPECT_TRUE(s.set_float("mouse.sensitivity", 2.0f));
    EXPECT_EQ(p->mouse.sensitivity, 2.0f);

    // A macro's value is expanded when bound; the binding keeps the text as given.
    ASSERT_TRUE(s.add_macro("k", "4"));
    ASSERT_TRUE(s.bind("guide.threshold", "$(eval $(k))"));
    EXPECT_EQ(p->guide.threshold, 4.0f);
    ASSERT_NE(s.find_binding("guide.threshold"), nullptr);
    EXPECT_STREQ(s.find_binding("guide.threshold")->text.text(), "$(eval $(k))");
    EXPECT_TRUE(s.clear_macros());
    EXPECT_EQ(p->guide.threshold, 4.0f);
    EXPECT_STREQ(s.find_binding("guide.threshold")->text.text(), "$(eval $(k))");

    // A bound bool is still set.
    ASSERT_TRUE(s.bind("point_and_click.enabled", "false"));
    EXPECT_TRUE(s.set_bool("point_and_click.enabled", false));
    EXPECT_EQ(p->point_and_click.enabled, 0);

    // Texts: a string keeps 59 characters, a long string 70, each binding 59.
    const std::string seventy(70, 'q');
    ASSERT_TRUE(s.bind("point_and_click.clipmesh_tag", seventy.c_str()));
    ASSERT_TRUE(s.bind("melee_attack.action_name", seventy.c_str()));
    EXPECT_EQ(p->point_and_click.clipmesh_tag.text(), seventy.substr(0, 59));
    EXPECT_EQ(p->melee_attack.action_name.text(), seventy);
    EXPECT_EQ(s.find_binding("point_and_click.clipmesh_tag")->text.text(), seventy.substr(0, 59));
    EXPECT_EQ(s.find_binding("melee_attack.action_name")->text.text(), seventy.substr(0, 59));

    // Binding a path again replaces its text; saving gives the attribute that text as its source.
    const u32 bindings = s.binding_count();
    ASSERT_TRUE(s.bind("walk_damping", "$(eval 1/8)"));
    ASSERT_TRUE(s.bind("walk_damping", "$(eval 1/4)"));
    EXPECT_EQ(s.binding_count(), bindings + 1);
    EXPECT_EQ(p->walk_damping, 0.25f);
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(0, "char_player_controller");
    ASSERT_TRUE(s.save(tree.node(u32(node)), &tree));
    const DataTree::Attribute* a = tree.find_attribute("/char_player_controller/walk_damping");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->source_text(), "$(eval 1/4)");
    EXPECT_EQ(a->get_number(), 0.25f);
}

TEST_F(ControllerInterfaceTest, AccessorsReachOneLevelOfRecordsAndElementSlots) {
    auto p = character();
    Serializable s(p.get(), &CPC::attribute_table());
    p->grab.drag.sfx_part_name = ShortName("scrape");
    EXPECT_EQ(s.create_accessor("drag", 0), nullptr) << "drag lies in grab";
    std::unique_ptr<AttributeAccessor> grab(s.create_accessor("grab", 0));
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->element_count("drag"), 1u);
    EXPECT_EQ(grab->element_capacity("drag"), 1u);
    std::unique_ptr<AttributeAccessor> drag(grab->create_accessor("drag", 0));
    ASSERT_NE(drag, nullptr);
    EXPECT_STREQ(drag->get_name("sfx_part_name").text(), "scrape");
    EXPECT_TRUE(drag->set_float("sfx_velocity_threshold", 0.5f));
    EXPECT_EQ(p->grab.drag.sfx_velocity_threshold, 0.5f);

    // Element 2 while the array is empty: the accessor reaches the slot, which holds the tracker defaults that
    // reset wrote; paths still see only counted elements, and an index at the capacity makes no accessor.
    ASSERT_EQ(p->tracker.count(), 0u);
    std::unique_ptr<AttributeAccessor> third(s.create_accessor("tracker", 2));
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->get_string("bone_name"), "spine");
    EXPECT_EQ(third->get_float("max_angle"), 45.0f);
    EXPECT_FALSE(s.has_attribute("tracker[2].bone_name"));
    EXPECT_TRUE(third->set_float("time", 0.5f));
    EXPECT_EQ(p->tracker.data()[2].time, 0.5f);
    EXPECT_EQ(s.element_capacity("tracker"), 4u);
    {
        test::LogSession log;
        EXPECT_EQ(s.create_accessor("tracker", 4), nullptr);
    }
    for (u32 i = 0; i < 3; ++i)
        ASSERT_TRUE(s.insert_element("tracker", i));
    EXPECT_STREQ(third->get_string("bone_name"), "spine");

    // Accessors take single names, never paths.
    std::unique_ptr<AttributeAccessor> guide(s.create_accessor("guide", 0));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->get_float("threshold"), 0.5f);
    EXPECT_FALSE(guide->has_float("guide.threshold"));
    EXPECT_EQ(guide->get_float("guide.threshold"), 0.0f);
    EXPECT_STREQ(guide->get_name("missing").text(), "<dummy>");
}

} // namespace
