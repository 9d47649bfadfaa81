// The point-cloud emitter's record: its defaults and text against record_ref.py, the interface over the shared and
// own tables, paths into the point list, the list's element operations, loads (the first 256 points, each over the
// point defaults, from text and from the compiled form of 200 random files), bindings and the eight factories.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace point_cloud_test {

using PC = ps__Emitter_PointCloud;
using record_test::fixture;
using record_test::interface_of;
using record_test::saved_text;

struct PointCloud : ::testing::Test {
    PointCloud() {
        record_test::register_enums();
        record_test::fixtures();
        log.clear();
    }
    // The emitter after a load of the fixture file (true expected).
    void load(PC& e, const char* name) { EXPECT_TRUE(interface_of(e)->load_file(fixture(name).c_str())) << name; }
    // The shape record's accessor of the emitter (owned by the caller).
    static std::unique_ptr<AttributeAccessor> shape_of(PC& e) {
        return std::unique_ptr<AttributeAccessor>(interface_of(e)->create_accessor("shape", 0));
    }

    test::LogSession log;
    record_test::TempFolder folder;
};

TEST_F(PointCloud, TheDefaultsFillEverySlotAndSaveAsTheReferenceText) {
    auto e = std::make_unique<PC>();
    EXPECT_EQ(e->rate, 100.0f);
    EXPECT_STREQ(e->shape.mesh_src.text(), "");
    EXPECT_EQ(e->shape.point.count(), 0u);
    for (u32 i : {0u, 255u}) {
        const PC::Point& p = e->shape.point.data()[i];
        EXPECT_EQ(p.position.x, 0.0f);
        EXPECT_EQ(p.normal.y, 1.0f);
    }
    EXPECT_EQ(e->initial_particle_velocity.max, 10.0f);
    EXPECT_EQ(e->particle_offset.direction.y, 1.0f);
    Serializable* s = interface_of(*e);
    EXPECT_EQ(saved_text(*s, folder), test::read_file(fixture("point_cloud_default.tc")));

    // One point, set by path, writes its block holding both nested blocks.
    ASSERT_TRUE(shape_of(*e)->insert_element("point", 0));
    EXPECT_TRUE(s->set_long_string("shape.mesh_src", "meshes/mirror.msh"));
    const struct {
        const char* path;
        f32 value;
    } sets[] = {{"shape.point[0].position.x", 1.5f},
                {"shape.point[0].position.y", -2.0f},
                {"shape.point[0].position.z", 0.25f},
                {"shape.point[0].normal.y", 0.5f},
                {"shape.point[0].normal.z", -1.0f}};
    for (const auto& set : sets)
        EXPECT_TRUE(s->set_float(set.path, set.value)) << set.path;
    EXPECT_EQ(saved_text(*s, folder), test::read_file(fixture("point_cloud_one.tc")));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PointCloud, OneInterfaceServesTheSharedAndOwnMembersAndLeavesWithTheRecord) {
    auto e = std::make_unique<PC>();
    Serializable* s = interface_of(*e);
    EXPECT_EQ(Serializable::find(e.get()), s);
    EXPECT_EQ(s->get_float("rate"), 100.0f);
    EXPECT_EQ(s->get_float("initial_particle_velocity.max"), 10.0f);
    EXPECT_TRUE(s->has_long_string("shape.mesh_src"));
    EXPECT_FALSE(s->has_float("max"));

    Array<AttributeInfo> list(MemoryManager::tmp_allocator());
    const u32 base = ps__Emitter::attribute_table().record_count();
    ASSERT_EQ(s->list_attributes(list), base + 3);
    ASSERT_EQ(list.count(), base + 3);
    EXPECT_STREQ(list[0].name, "rate");
    const char* own[] = {"shape", "initial_particle_velocity", "particle_offset"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(list[base + i].name, own[i]);
        EXPECT_EQ(list[base + i].kind, u32(attrStruct));
    }

    const void* address = e.get();
    e.reset();
    EXPECT_EQ(Serializable::find(address), nullptr);
}

TEST_F(PointCloud, PathsReachTheListElementsBelowTheCount) {
    auto e = std::make_unique<PC>();
    load(*e, "in_two.tc");
    Serializable* s = interface_of(*e);
    EXPECT_EQ(s->get_float("shape.point[1].normal.y"), 2.0f);
    EXPECT_EQ(s->get_float("shape.point.normal.y"), 1.0f); // no index: the first point
    EXPECT_EQ(s->get_float("shape.point[1].position.y"), 2.0f);

    // An element at or past the count names nothing.
    for (const char* path : {"shape.point[2].normal.y", "shape.point[5].normal.y", "shape.point[300].normal.y"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(s->has_float(path));
        EXPECT_EQ(s->get_float(path), 0.0f);
        EXPECT_FALSE(s->set_float(path, 9.0f));
    }
    EXPECT_EQ(e->shape.point.data()[5].normal.y, 1.0f);

    EXPECT_TRUE(s->set_float("shape.point[0].position.x", 7.0f));
    const auto shape = shape_of(*e);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->element_capacity("point"), 256u);
    EXPECT_EQ(shape->element_count("point"), 2u);
    EXPECT_EQ(shape->element_count("mesh_src"), 0u);
    EXPECT_EQ(shape->element_capacity("mesh_src"), 0u);
    EXPECT_EQ(shape->get_float("point[0].position.x"), 0.0f); // an accessor takes one member name
    const std::unique_ptr<AttributeAccessor> second(shape->create_accessor("point", 1));
    ASSERT_NE(second, nullptr);
    const std::unique_ptr<AttributeAccessor> position(second->create_accessor("position", 0));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->get_float("x"), 1.0f);
}

TEST_F(PointCloud, ListElementsAreInsertedAndRemovedWithinTheCountAndTheCapacity) {
    auto e = std::make_unique<PC>();
    const auto shape = shape_of(*e);
    ASSERT_NE(shape, nullptr);
    // The defaults wrote every slot, so a new element holds a defined point.
    ASSERT_TRUE(shape->insert_element("point", 0));
    EXPECT_EQ(interface_of(*e)->get_float("shape.point[0].normal.y"), 1.0f);
    EXPECT_FALSE(shape->insert_element("point", 2)); // past the count
    EXPECT_TRUE(shape->insert_element("point", 1));  // at the count: appended
    EXPECT_EQ(e->shape.point.count(), 2u);
    EXPECT_FALSE(shape->remove_element("point", 2)); // at the count
    EXPECT_EQ(e->shape.point.count(), 2u);

    load(*e, "in_300.tc");
    ASSERT_EQ(e->shape.point.count(), 256u);
    EXPECT_FALSE(shape->insert_element("point", 256));
    EXPECT_FALSE(shape->insert_element("point", 0)); // full
    EXPECT_EQ(e->shape.point.count(), 256u);
    ASSERT_TRUE(shape->remove_element("point", 0));
    EXPECT_EQ(e->shape.point.count(), 255u);
    EXPECT_EQ(e->shape.point[0].position.x, 1.0f);
    EXPECT_EQ(e->shape.point[254].position.x, 255.0f);
    EXPECT_TRUE(shape->clear_array("point"));
    EXPECT_EQ(e->shape.point.count(), 0u);
}

TEST_F(PointCloud, LoadsKeepTheFirst256PointsEachOverThePointDefaults) {
    struct Case {
        const char* before; // loaded first, or null
        const char* file;
        u32 count;
    };
    const Case cases[] = {
        {nullptr, "in_300", 256},
        {"in_two.tc", "in_two", 2},
        {"in_two.tc", "in_no_normal", 2}, // the old values of the two slots do not show through
        {"in_two.tc", "in_no_points", 0}, // a shape without points empties the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto e = std::make_unique<PC>();
        if (c.before)
            load(*e, c.before);
        load(*e, (std::string(c.file) + ".tc").c_str());
        EXPECT_EQ(e->shape.point.count(), c.count);
        EXPECT_EQ(saved_text(*interface_of(*e), folder), test::read_file(fixture(std::string(c.file) + ".expected")));
    }
    auto e = std::make_unique<PC>();
    load(*e, "in_300.tc");
    EXPECT_EQ(e->shape.point[255].position.x, 255.0f);
    EXPECT_EQ(e->shape.point[255].normal.y, 256.0f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PointCloud, AFileWithoutTheBlockLoadsNothingWithAWarning) {
    auto e = std::make_unique<PC>();
    const std::string file = fixture("in_other.tc");
    EXPECT_FALSE(interface_of(*e)->load_file(file.c_str()));
    EXPECT_EQ(e->rate, 100.0f);
    const std::string warning =
        "warning|ps__Emitter_PointCloud|there's no root-node named \"ps__Emitter_PointCloud\" in \"";
    EXPECT_EQ(log.lines(), std::vector<std::string>{warning + file + "\"\n"});
}

TEST_F(PointCloud, RandomFilesLoadTheSameFromTextAndCompiledFormAndSaveAsTheReference) {
    const std::string command = "cd '" + record_test::fixtures() +
                                "/random' && for f in *.tc; do '" TARVOS_TC2TCB "' \"$f\" '" + folder.path() +
                                "'/\"${f%.tc}.tcb\" || exit 1; done";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (u32 i = 0; i < 200; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "%03u", i);
        SCOPED_TRACE(name);
        auto text = std::make_unique<PC>();
        auto compiled = std::make_unique<PC>();
        ASSERT_TRUE(interface_of(*text)->load_file(fixture(std::string("random/") + name + ".tc").c_str()));
        ASSERT_TRUE(interface_of(*compiled)->load_file(folder.file(std::string(name) + ".tcb").c_str()));
        const std::string expected = test::read_file(fixture(std::string("random/") + name + ".expected"));
        EXPECT_EQ(saved_text(*interface_of(*text), folder), expected);
        EXPECT_EQ(saved_text(*interface_of(*compiled), folder), expected);
        EXPECT_EQ(text->shape.point.count(), compiled->shape.point.count());
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PointCloud, ABoundPathTakesItsTextAndRefusesThePlainSetter) {
    auto e = std::make_unique<PC>();
    Serializable* s = interface_of(*e);
    ASSERT_TRUE(s->bind("rate", "$(eval 20+5)"));
    EXPECT_EQ(e->rate, 25.0f);
    ASSERT_TRUE(s->bind("initial_particle_velocity.max", "$(eval 2*4)"));
    EXPECT_EQ(e->initial_particle_velocity.max, 8.0f);
    for (const char* path : {"rate", "initial_particle_velocity.max"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(s->is_bound(path));
        EXPECT_FALSE(s->set_float(path, 1.0f));
    }
    EXPECT_EQ(e->rate, 25.0f);
    EXPECT_EQ(e->initial_particle_velocity.max, 8.0f);
    EXPECT_TRUE(s->unbind("rate"));
    EXPECT_TRUE(s->set_float("rate", 1.0f));
    EXPECT_EQ(e->rate, 1.0f);
}

TEST_F(PointCloud, TheEightFactoriesMakeZeroFilledRecordsUntilTheirDefaults) {
    ps__Emitter::register_tables();
    struct Case {
        const char* name;
        const AttributeTable* table; // the table the record made by that name has
        const char* path;            // a float member, read through the interface
        f32 after;                   // its value after set_defaults
    };
    const Case cases[] = {
        {"Visualization.Effect.Emitter_PointCloud", &PC::attribute_table(), "rate", 100.0f},
        {"Visualization.Effect.Emitter_PointCloud", &PC::attribute_table(), "particle_offset.direction.y", 1.0f},
        {"shape", &PC::Shape::attribute_table(), nullptr, 0.0f},
        {"point", &PC::Point::attribute_table(), "normal.y", 1.0f},
        {"position", &PC::Position::attribute_table(), "x", 0.0f},
        {"normal", &PC::Normal::attribute_table(), "y", 1.0f},
        {"initial_particle_velocity", &PC::InitialParticleVelocity::attribute_table(), "max", 10.0f},
        {"particle_offset", &PC::ParticleOffset::attribute_table(), "direction.y", 1.0f},
        {"direction", &ps__Emitter_Cone::Direction::attribute_table(), "z", 1.0f}, // the cone's came first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.path ? c.path : ""));
        Serializable* made = Serializable::create_object(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->table(), c.table);
        if (c.path) {
            EXPECT_TRUE(made->has_float(c.path));
            EXPECT_EQ(made->get_float(c.path), 0.0f);
            made->set_defaults();
            EXPECT_EQ(made->get_float(c.path), c.after);
        } else {
            EXPECT_EQ(made->element_count("point"), 0u);
            EXPECT_STREQ(made->get_long_string("mesh_src"), "");
        }
        record_test::free_made(made);
    }
    // A made emitter has no points and a zero rate.
    Serializable* made = Serializable::create_object("Visualization.Effect.Emitter_PointCloud");
    ASSERT_NE(made, nullptr);
    const PC& e = *static_cast<const PC*>(made->object());
    EXPECT_EQ(e.shape.point.count(), 0u);
    EXPECT_EQ(e.initial_particle_velocity.max, 0.0f);
    EXPECT_EQ(e.particle_life_time.min, 0.0f);
    record_test::free_made(made);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace point_cloud_test
