// The point emitter's reflection interface as the point presets reach it through emitter_interface(): one interface
// at the emitter's address, its text files against record_ref.py, tree and stream round trips, paths over the own
// and shared tables, the member list, bindings and macros.
#include "Engine/Particles/ps_Classes.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace point_interface_test {

using record_test::fixture;
using record_test::saved_text;
using Point = ps::PointColor3Scale2;

// A system of no emitter kind: the base's answers.
class Bare : public vfx::ParticleSystem {
public:
    void activate() override {}
    void simulate(f32, bool) override {}
    void start() override {}
    ps__Emitter& emitter() override { return _bare; }
    const ps__Emitter& emitter() const override { return _bare; }

private:
    ps__Emitter _bare;
};

struct PointInterface : ::testing::Test {
    PointInterface() {
        record_test::register_enums();
        record_test::fixtures();
        log.clear();
    }
    // The values of record_ref.py's POINT_SET, through the interface.
    static void set_values(Serializable& s) {
        EXPECT_TRUE(s.set_float("rate", 12.5f));
        EXPECT_TRUE(s.set_float("burst_count", 3.0f));
        EXPECT_TRUE(s.set_float("particle_size_deviation", -0.25f));
        EXPECT_TRUE(s.set_bool("random_rotation", true));
        EXPECT_TRUE(s.set_color("initial_particle_color", 0x80FF0000u));
    }
    test::LogSession log;
    record_test::TempFolder folder;
};

TEST_F(PointInterface, OneInterfaceAtTheEmittersAddressGoesWithTheEmitterAndTheBaseHasNone) {
    const u32 before = Serializable::interface_count();
    auto p = std::make_unique<Point>();
    Serializable* s = p->emitter_interface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, p->emitter_interface());
    EXPECT_EQ(Serializable::find(&p->emitter()), s);
    EXPECT_EQ(s->object(), &p->emitter());
    EXPECT_EQ(s->table(), &ps__Emitter_Point::attribute_table());
    EXPECT_EQ(s->base_table(), &ps__Emitter::attribute_table());
    EXPECT_EQ(Serializable::interface_count(), before + 1);

    // The emitter setters go through it and refresh what emission reads.
    EXPECT_TRUE(p->set_emitter_number("initial_particle_offset.y", 2.0f));
    EXPECT_EQ(p->emitter().initial_particle_offset.y, 2.0f);
    EXPECT_TRUE(p->set_emitter_number("rate", 20.0f));
    EXPECT_FLOAT_EQ(p->emitter_state().emit_interval, 0.05f);
    p.reset();
    EXPECT_EQ(Serializable::interface_count(), before);

    Bare bare;
    EXPECT_EQ(bare.emitter_interface(), nullptr);
    EXPECT_FALSE(bare.set_emitter_number("rate", 5.0f));
    EXPECT_FALSE(bare.set_emitter_bool("single_shot", true));
    EXPECT_FALSE(bare.set_emitter_color("initial_particle_color", 0, 0, 0, 0));
    EXPECT_EQ(bare.emitter().rate, 100.0f);
    EXPECT_EQ(Serializable::interface_count(), before);
}

TEST_F(PointInterface, TextFilesWriteAndReadTheReferenceBlock) {
    Point p;
    Serializable& s = *p.emitter_interface();
    EXPECT_EQ(saved_text(s, folder), test::read_file(fixture("point_default.tc")));
    set_values(s);
    const std::string set = test::read_file(fixture("point_set.tc"));
    EXPECT_EQ(saved_text(s, folder), set);

    EXPECT_FALSE(s.save_text_file("/nonexistent-folder/deeper/point.tc"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "error|OutputDiskFile|FAILED to open \"/nonexistent-folder/deeper/point.tc\" for writing\n");

    // A file without the point emitter's block loads nothing (with the warning of the landed loads).
    log.clear();
    EXPECT_FALSE(s.load_file(fixture("in_cylinder_z.tc").c_str()));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(saved_text(s, folder), set);

    // A block with only the offset's y changes that alone.
    EXPECT_TRUE(s.load_file(fixture("in_point_offset_y.tc").c_str()));
    EXPECT_EQ(p.emitter().initial_particle_offset.y, 2.0f);
    EXPECT_EQ(saved_text(s, folder), test::read_file(fixture("in_point_offset_y.expected")));
}

TEST_F(PointInterface, TreesAndStreamsGiveTheRecordBackAndTwoSavesHoldEverythingTwice) {
    Point p;
    Serializable& s = *p.emitter_interface();
    set_values(s);
    EXPECT_TRUE(s.set_float("particle_life_time.min", 0.5f));
    EXPECT_TRUE(s.set_float("initial_particle_offset.z", -1.125f));
    const std::string expected = saved_text(s, folder, "source.tc");

    DataTree tree;
    tree.create_root();
    const i32 id = tree.add_node(0, "ps__Emitter_Point");
    const DataTree::Node* node = tree.node(u32(id));
    ASSERT_TRUE(s.save(node, &tree));
    Point from_tree;
    ASSERT_TRUE(from_tree.emitter_interface()->load(node));
    EXPECT_EQ(saved_text(*from_tree.emitter_interface(), folder), expected);
    EXPECT_FALSE(from_tree.emitter_interface()->load(nullptr));

    Point from_stream;
    FileSystem* disk = FileSystem::Instance(0);
    InStream* in = disk->open_input(folder.file("source.tc").c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(from_stream.emitter_interface()->load_stream(in));
    disk->close(in);
    EXPECT_EQ(saved_text(*from_stream.emitter_interface(), folder), expected);

    // Saving only adds: a second save holds every attribute and nested node twice.
    ASSERT_TRUE(s.save(node, &tree));
    EXPECT_EQ(node->attributes().count(), 14u);
    EXPECT_EQ(node->children().count(), 8u);
    for (const char* name : {"rate", "initial_particle_color", "single_shot"}) {
        u32 n = 0;
        for (const DataTree::Attribute* a : node->attributes())
            n += std::string(a->name()) == name;
        EXPECT_EQ(n, 2u) << name;
    }
    for (const char* name : {"particle_life_time", "initial_particle_offset"}) {
        u32 n = 0;
        for (const DataTree::Node* c : node->children())
            n += std::string(c->name()) == name;
        EXPECT_EQ(n, 2u) << name;
    }
    DataTree other;
    EXPECT_FALSE(s.save(node, &other));
}

TEST_F(PointInterface, PathsChooseTheOwnTableFirstAndMatchWholeNames) {
    Point p;
    Serializable& s = *p.emitter_interface();
    EXPECT_TRUE(s.set_color("initial_particle_color", 0x12345678u));
    EXPECT_TRUE(s.set_float("rate", 12.5f));
    struct Query {
        const char* what; // has_attribute, has_float, has_int, has_string, has_color, has_bool
        const char* path;
        bool expected;
    };
    const Query queries[] = {
        {"float", "rate", true},
        {"float", "initial_particle_offset.y", true},
        {"float", "initial_particle_offset", false},
        {"float", "rate.x", false},
        {"float", "rate[5]", true},
        {"float", "r[0]", false}, // the whole name before "[" is compared (kept as landed)
        {"float", "particle_size..x", true},
        {"float", "particle_life_time.avg", false},
        {"attribute", "initial_particle_offset", true},
        {"attribute", "particle_life_time", true},
        {"attribute", "rate[0]", false},
        {"int", "rate", false},
        {"string", "rate", false},
        {"color", "rate", false},
        {"color", "initial_particle_color", true},
        {"bool", "single_shot", true},
    };
    for (const Query& q : queries) {
        const std::string what = q.what;
        const bool got = what == "float"       ? s.has_float(q.path)
                         : what == "attribute" ? s.has_attribute(q.path)
                         : what == "int"       ? s.has_int(q.path)
                         : what == "string"    ? s.has_string(q.path)
                         : what == "color"     ? s.has_color(q.path)
                                               : s.has_bool(q.path);
        EXPECT_EQ(got, q.expected) << what << " " << q.path;
    }
    EXPECT_EQ(s.get_float("rate[5]"), 12.5f);
    EXPECT_EQ(s.get_float("r[0]"), 0.0f);
    EXPECT_EQ(s.get_float("particle_life_time.max"), 2.0f);
    EXPECT_EQ(s.get_float("particle_size..x"), 1.0f);
    EXPECT_EQ(s.get_float("initial_particle_offset"), 0.0f);
    EXPECT_EQ(s.get_color("rate"), 0xFFFFFFFFu);
    EXPECT_EQ(s.get_color("initial_particle_color"), 0x12345678u);
    EXPECT_EQ(s.get_string("rate"), nullptr);
    EXPECT_STREQ(s.get_name("rate").text(), "<dummy>");
    EXPECT_EQ(s.get_timespan("rate").value(), 0);

    // Resets: a nested record whole; a bracketed one-part path names nothing; false either way.
    EXPECT_TRUE(s.set_float("particle_life_time.min", 0.5f));
    EXPECT_TRUE(s.set_float("particle_life_time.max", 4.0f));
    EXPECT_FALSE(s.reset_to_default("particle_life_time"));
    EXPECT_EQ(p.emitter().particle_life_time.min, 2.0f);
    EXPECT_EQ(p.emitter().particle_life_time.max, 2.0f);
    EXPECT_FALSE(s.reset_to_default("rate[0]"));
    EXPECT_EQ(p.emitter().rate, 12.5f);
    EXPECT_TRUE(s.set_float("initial_particle_offset.x", 3.0f));
    EXPECT_FALSE(s.reset_to_default("initial_particle_offset"));
    EXPECT_EQ(p.emitter().initial_particle_offset.x, 0.0f);
    EXPECT_FALSE(s.reset_to_default("rate"));
    EXPECT_EQ(p.emitter().rate, 100.0f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PointInterface, TheListHoldsElevenMembersAndNoNameIsAnArray) {
    Point p;
    Serializable& s = *p.emitter_interface();
    Array<AttributeInfo> list(MemoryManager::tmp_allocator());
    ASSERT_TRUE(list.resize(20));
    ASSERT_EQ(s.list_attributes(list), 11u);
    ASSERT_EQ(list.count(), 11u);
    std::ifstream reference(fixture("point_list.txt"));
    std::string line;
    for (u32 i = 0; std::getline(reference, line); ++i) {
        ASSERT_LT(i, 11u);
        const size_t tab = line.find('\t');
        EXPECT_EQ(list[i].name, line.substr(0, tab)) << i;
        EXPECT_EQ(list[i].kind, u32(std::stoul(line.substr(tab + 1)))) << i;
    }
    EXPECT_STREQ(list[9].semantics, "vector3f");
    EXPECT_STREQ(list[0].comment, "emission rate, particles per second");

    for (const char* name : {"particle_life_time", "initial_particle_offset"}) {
        EXPECT_EQ(s.element_count(name), 1u) << name;
        EXPECT_EQ(s.element_capacity(name), 1u) << name;
    }
    for (const char* name : {"rate", "particle_life_time.min", "", "Particle_size"}) {
        EXPECT_EQ(s.element_count(name), 0u) << name;
        EXPECT_EQ(s.element_capacity(name), 0u) << name;
    }
    const std::unique_ptr<AttributeAccessor> size(s.create_accessor("particle_size", 0));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->get_float("x"), 1.0f);
    EXPECT_EQ(s.create_accessor("rate", 0), nullptr);
    for (const char* name : {"initial_particle_offset", "particle_life_time", "rate", "point", "point[0]"}) {
        EXPECT_FALSE(s.remove_element(name, 0)) << name;
        EXPECT_FALSE(s.insert_element(name, 0)) << name;
        EXPECT_FALSE(s.clear_array(name)) << name;
    }
}

TEST_F(PointInterface, BindingsSetTheirPathsOnceAndHoldTheSettersOff) {
    Point p;
    Serializable& s = *p.emitter_interface();
    ps__Emitter_Point& e = p.emitter();
    EXPECT_TRUE(s.bind("initial_particle_offset.x", "$(eval 1+2)"));
    EXPECT_EQ(e.initial_particle_offset.x, 3.0f);
    EXPECT_TRUE(s.is_bound("initial_particle_offset.x"));
    EXPECT_FALSE(s.set_float("initial_particle_offset.x", 7.0f));
    EXPECT_FALSE(p.set_emitter_number("initial_particle_offset.x", 7.0f));
    EXPECT_EQ(e.initial_particle_offset.x, 3.0f);
    EXPECT_TRUE(s.unbind("initial_particle_offset.x"));
    EXPECT_TRUE(s.set_float("initial_particle_offset.x", 7.0f));
    EXPECT_EQ(e.initial_particle_offset.x, 7.0f);
    EXPECT_TRUE(s.unbind("never.bound"));

    // The binding keeps 59 characters; the member takes its value from the whole text.
    const std::string long_text = std::string(59, ' ') + "$(eval 7*6)";
    ASSERT_EQ(long_text.size(), 70u);
    EXPECT_TRUE(s.bind("rate", long_text.c_str()));
    EXPECT_EQ(e.rate, 42.0f);
    ASSERT_NE(s.find_binding("rate"), nullptr);
    EXPECT_EQ(s.find_binding("rate")->text.text(), long_text.substr(0, 59));
    EXPECT_TRUE(s.bind("rate", "$(eval 25*2)")); // the same entry takes the new text
    EXPECT_EQ(e.rate, 50.0f);
    EXPECT_STREQ(s.find_binding("rate")->text.text(), "$(eval 25*2)");
    EXPECT_EQ(s.binding_count(), 1u);

    // Of two macros of one name the first expands; clearing the macros keeps the bindings.
    EXPECT_TRUE(s.push_macro("v", "2"));
    EXPECT_TRUE(s.push_macro("v", "5"));
    EXPECT_TRUE(s.bind("burst_count", "$(eval $(v)*10)"));
    EXPECT_EQ(e.burst_count, 20.0f);
    EXPECT_TRUE(s.clear_macros());
    EXPECT_EQ(s.macro_names().count(), 0u);
    EXPECT_TRUE(s.is_bound("burst_count"));
    EXPECT_TRUE(s.is_bound("rate"));

    // A bound flag takes no value and still takes set_bool.
    EXPECT_TRUE(s.bind("single_shot", "$(eval 1)"));
    EXPECT_FALSE(e.single_shot);
    EXPECT_TRUE(s.set_bool("single_shot", true));
    EXPECT_TRUE(e.single_shot);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PointInterface, ASeventeenthMacroIsRefusedAndWritesNothing) {
    Point p;
    Serializable& s = *p.emitter_interface();
    for (u32 i = 0; i < Serializable::MaxMacros; ++i)
        EXPECT_TRUE(s.push_macro(("m" + std::to_string(i)).c_str(), std::to_string(i).c_str()));
    test::AssertRecorder asserts;
    EXPECT_FALSE(s.push_macro("m16", "16"));
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(s.macro_names().count(), Serializable::MaxMacros);
    EXPECT_EQ(s.macro_values().count(), Serializable::MaxMacros);
    EXPECT_STREQ(s.macro_names()[15].text(), "m15");
    EXPECT_TRUE(s.bind("rate", "$(eval 1+$(m15))"));
    EXPECT_EQ(p.emitter().rate, 16.0f);
    // "$(m16)" expands to nothing, so the expression lacks an operand and none evaluates.
    EXPECT_TRUE(s.bind("burst_count", "$(eval 1+$(m16))"));
    EXPECT_EQ(p.emitter().burst_count, 0.0f);
}

} // namespace point_interface_test
