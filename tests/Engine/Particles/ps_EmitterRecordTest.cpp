// The cylinder and area emitters' records: defaults against their zero-filled factory records, the registry's
// choice among equal names, texts against record_ref.py, paths over the shared and own tables, loads that keep what
// a file leaves out (or names wrongly) and bindings.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace emitter_record_test {

using record_test::fixture;
using record_test::interface_of;
using record_test::saved_text;
using Cylinder = ps__Emitter_Cylinder;
using Area = ps__Emitter_Area;

struct EmitterRecord : ::testing::Test {
    EmitterRecord() {
        record_test::register_enums();
        record_test::fixtures();
        ps__Emitter::register_tables();
        log.clear();
    }
    test::LogSession log;
    record_test::TempFolder folder;
};

TEST_F(EmitterRecord, ConstructedRecordsEqualFactoryRecordsAfterTheirDefaultsAndSaveAsTheReference) {
    struct Case {
        const char* name;
        const char* text;
        const char* probe; // a float member that is 0 in the factory's record
        f32 value;         // and this after the defaults
    };
    const Case cases[] = {
        {"Visualization.Effect.Emitter_Cylinder", "cylinder_default.tc", "shape.radius", 1.0f},
        {"Visualization.Effect.Emitter_Area", "area_default.tc", "initial_velocity.angle", 30.0f},
    };
    auto cylinder = std::make_unique<Cylinder>();
    auto area = std::make_unique<Area>();
    Serializable* constructed[] = {interface_of(*cylinder), interface_of(*area)};
    for (u32 i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string expected = test::read_file(fixture(c.text));
        EXPECT_EQ(saved_text(*constructed[i], folder), expected);
        Serializable* made = Serializable::create_object(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->get_float("rate"), 0.0f);
        EXPECT_EQ(made->get_float(c.probe), 0.0f);
        made->set_defaults();
        EXPECT_EQ(made->get_float(c.probe), c.value);
        EXPECT_EQ(saved_text(*made, folder), expected);
        record_test::free_made(made);
    }
    EXPECT_EQ(cylinder->shape.up_axis.value(), 1u);
    EXPECT_STREQ(cylinder->shape.up_axis.type()->name, "Axis");
    EXPECT_EQ(area->initial_velocity.angle, 30.0f);

    // A factory's cylinder has an up_axis of the Default type.
    Serializable* made = Serializable::create_object("Visualization.Effect.Emitter_Cylinder");
    ASSERT_NE(made, nullptr);
    const Enum axis = made->get_enum("shape.up_axis");
    EXPECT_STREQ(axis.type()->name, "Default");
    EXPECT_EQ(axis.value(), 0u);
    record_test::free_made(made);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EmitterRecord, ByNameTheFirstRegisteredOfEqualNamesIsMade) {
    struct Case {
        const char* name;
        const AttributeTable* table;
    };
    const Case cases[] = {
        {"shape", &ps__Emitter_PointCloud::Shape::attribute_table()},
        {"initial_particle_velocity", &ps__Emitter_PointCloud::InitialParticleVelocity::attribute_table()},
        {"direction", &ps__Emitter_Cone::Direction::attribute_table()},
        {"area", &Area::Area::attribute_table()},
        {"initial_velocity", &Area::InitialVelocity::attribute_table()},
        {"Visualization.Effect.Emitter_Cylinder", &Cylinder::attribute_table()},
        {"Visualization.Effect.Emitter_Area", &Area::attribute_table()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serializable* made = Serializable::create_object(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->table(), c.table);
        record_test::free_made(made);
    }
}

TEST_F(EmitterRecord, PathsReachTheSharedAndOwnMembers) {
    auto cylinder = std::make_unique<Cylinder>();
    Serializable* c = interface_of(*cylinder);
    for (const char* path : {"shape.radius", "initial_particle_velocity.min", "rate", "particle_life_time.max"})
        EXPECT_TRUE(c->has_float(path)) << path;
    EXPECT_FALSE(c->has_float("radius"));
    EXPECT_TRUE(c->has_enum("shape.up_axis"));
    EXPECT_FALSE(c->has_float("shape.up_axis"));
    EXPECT_TRUE(c->has_bool("initial_particle_velocity.radial_direction"));
    EXPECT_EQ(c->get_float("initial_particle_velocity.max"), 10.0f);
    EXPECT_STREQ(c->get_enum("shape.up_axis").name(), "Y");

    auto area = std::make_unique<Area>();
    Serializable* a = interface_of(*area);
    EXPECT_EQ(a->element_count("area"), 1u);
    EXPECT_EQ(a->element_capacity("area"), 1u);
    EXPECT_EQ(a->element_count("area.width"), 0u);
    EXPECT_EQ(a->get_float("area"), 0.0f);
    EXPECT_EQ(a->get_float("area.width"), 1.0f);
    EXPECT_TRUE(a->set_float("area.width", 2.5f));
    EXPECT_EQ(saved_text(*a, folder), test::read_file(fixture("area_width.tc")));

    const u32 base = ps__Emitter::attribute_table().record_count();
    Array<AttributeInfo> list(MemoryManager::tmp_allocator());
    ASSERT_EQ(c->list_attributes(list), base + 2);
    EXPECT_STREQ(list[base].name, "shape");
    EXPECT_STREQ(list[base + 1].name, "initial_particle_velocity");
    ASSERT_EQ(a->list_attributes(list), base + 2);
    EXPECT_STREQ(list[0].name, "rate");
    EXPECT_STREQ(list[base].name, "area");
    EXPECT_STREQ(list[base + 1].name, "initial_velocity");
    EXPECT_EQ(list[base + 1].kind, u32(attrStruct));

    const std::unique_ptr<AttributeAccessor> velocity(a->create_accessor("initial_velocity", 0));
    ASSERT_NE(velocity, nullptr);
    EXPECT_TRUE(velocity->has_float("angle"));
    EXPECT_FALSE(velocity->has_float("initial_velocity.angle"));
    EXPECT_TRUE(velocity->set_float("max_value", 3.0f));
    EXPECT_EQ(area->initial_velocity.max_value, 3.0f);
}

TEST_F(EmitterRecord, LoadsKeepWhatTheFileLeavesOutOrNamesWrongly) {
    auto cylinder = std::make_unique<Cylinder>();
    Serializable* c = interface_of(*cylinder);
    ASSERT_TRUE(c->load_file(fixture("in_cylinder_w.tc").c_str()));
    EXPECT_EQ(cylinder->shape.up_axis.value(), 1u);
    EXPECT_EQ(cylinder->shape.radius, 2.0f);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error|Enum|unknown item \"W\" of \"Axis\", ignoring assignment\n"});
    EXPECT_EQ(saved_text(*c, folder), test::read_file(fixture("in_cylinder_w.expected")));

    // A factory's up_axis is of the Default type until the defaults give it "Axis".
    log.clear();
    Serializable* made = Serializable::create_object("Visualization.Effect.Emitter_Cylinder");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->load_file(fixture("in_cylinder_z.tc").c_str()));
    EXPECT_EQ(made->get_enum("shape.up_axis").value(), 0u);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error|Enum|unknown item \"Z\" of \"Default\", ignoring assignment\n"});
    made->set_defaults();
    ASSERT_TRUE(made->load_file(fixture("in_cylinder_z.tc").c_str()));
    EXPECT_EQ(made->get_enum("shape.up_axis").value(), 2u);
    record_test::free_made(made);

    log.clear();
    auto area = std::make_unique<Area>();
    area->initial_velocity.angle = 45.0f;
    Serializable* a = interface_of(*area);
    ASSERT_TRUE(a->load_file(fixture("in_area_only.tc").c_str()));
    EXPECT_EQ(area->rate, 12.5f);
    EXPECT_EQ(area->area.width, 4.0f);
    EXPECT_EQ(area->area.height, 1.0f);
    EXPECT_EQ(area->initial_velocity.angle, 45.0f);
    area->initial_velocity.angle = 30.0f;
    EXPECT_EQ(saved_text(*a, folder), test::read_file(fixture("in_area_only.expected")));

    // A file without the emitter's block.
    EXPECT_FALSE(a->load_file(fixture("in_cylinder_z.tc").c_str()));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(EmitterRecord, ABoundPathTakesItsTextAndRefusesThePlainSetter) {
    auto area = std::make_unique<Area>();
    Serializable* a = interface_of(*area);
    ASSERT_TRUE(a->bind("rate", "$(eval 10*2)"));
    ASSERT_TRUE(a->bind("area.height", "$(eval 1+2)"));
    EXPECT_EQ(area->rate, 20.0f);
    EXPECT_EQ(area->area.height, 3.0f);
    for (const char* path : {"rate", "area.height"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(a->set_float(path, 7.0f));
    }
    EXPECT_EQ(area->rate, 20.0f);
    EXPECT_EQ(area->area.height, 3.0f);

    // A plain number is taken as it is; a text that is neither is refused with a warning.
    ASSERT_TRUE(a->bind("area.width", "2.25"));
    EXPECT_EQ(area->area.width, 2.25f);
    log.clear();
    ASSERT_TRUE(a->bind("area.width", "wide"));
    EXPECT_EQ(area->area.width, 2.25f);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning|Serializable|\"wide\" is no number, \"area.width\" keeps its value\n"});

    auto cylinder = std::make_unique<Cylinder>();
    Serializable* c = interface_of(*cylinder);
    ASSERT_TRUE(c->bind("shape.radius", "$(eval 0.5*3)"));
    EXPECT_EQ(cylinder->shape.radius, 1.5f);
    EXPECT_FALSE(c->set_float("shape.radius", 1.0f));
    ASSERT_TRUE(c->bind("shape.up_axis", "Z")); // an Enum takes no bound text
    EXPECT_EQ(cylinder->shape.up_axis.value(), 1u);
}

} // namespace emitter_record_test
