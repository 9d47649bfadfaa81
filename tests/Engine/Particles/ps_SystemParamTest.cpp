// The particle system parameters read from "/particle_system": defaults, enumeration items in any case, an
// unknown item, the image name's limit, the reset before each read, the round trip through a saved tree, the five
// factories' zero-filled records, and the text form (against record_ref.py) and paths of the interface.
#include "Engine/Particles/ps_SystemParam.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "RecordTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace param_test {

struct SystemParam : ::testing::Test {
    SystemParam() {
        MaterialEnums::register_enums();
        ps_Render::register_enums();
        log.clear();
    }
    // The record read from the text's "/particle_system" node.
    ps__SystemParam read(const std::string& text) {
        DataTree tree;
        DataParser parser;
        InMemStream stream(text.data(), u32(text.size()));
        EXPECT_TRUE(parser.parse(&stream, &tree)) << text;
        ps__SystemParam p;
        EXPECT_TRUE(p.load(tree.get_node("/particle_system"))) << text;
        return p;
    }
    test::LogSession log;
};

void expect_defaults(const ps__SystemParam& p) {
    EXPECT_FALSE(p.host_space);
    EXPECT_EQ(p.max_particle_count, 1024);
    EXPECT_TRUE(p.autokill_old_particles);
    EXPECT_EQ(p.overbright.value(), 1u);
    EXPECT_STREQ(p.overbright.type()->name, "Overbright");
    EXPECT_EQ(p.particle_orientation.value(), 1u);
    EXPECT_STREQ(p.particle_orientation.type()->name, "Visualization.Effect.ParticleOrientation");
    EXPECT_EQ(p.particle_offset, 0.0f);
    EXPECT_FALSE(p.sorted_particles);
    EXPECT_FALSE(p.keep_particle_order);
    EXPECT_FALSE(p.disable_depth_test);
    EXPECT_FALSE(p.particle_lighting);
    EXPECT_STREQ(p.texture.image.text(), "");
    EXPECT_EQ(p.texture.blending.value(), 2u);
    EXPECT_STREQ(p.texture.blending.type()->name, "Blending");
    EXPECT_FALSE(p.animation.enabled);
    EXPECT_EQ(p.animation.frame_rate, 0.0f);
    EXPECT_EQ(p.animation.image_layout.col_count, 4);
    EXPECT_EQ(p.animation.image_layout.row_count, 4);
    EXPECT_FALSE(p.particle_illumination.enabled);
    EXPECT_EQ(p.particle_illumination.base, 0.3f);
    EXPECT_EQ(p.particle_illumination.scale, 1.0f);
}

TEST_F(SystemParam, AnEmptyNodeGivesTheDefaults) {
    expect_defaults(ps__SystemParam());
    expect_defaults(read("particle_system { }"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SystemParam, EveryKeyIsReadAndAReadStartsFromTheDefaults) {
    const ps__SystemParam p = read(R"(particle_system {
        host_space = true  max_particle_count = 200  autokill_old_particles = false  overbright = "x4"
        particle_orientation = "velocity"  particle_offset = 0.25  sorted_particles = true
        keep_particle_order = true  disable_depth_test = true  particle_lighting = true
        texture { image = "fx.spark*"  blending = "ADDITIVE" }
        animation { enabled = true  frame_rate = 12.5  image_layout { col_count = 8  row_count = 2 } }
        particle_illumination { enabled = true  base = 0.5  scale = 2 } })");
    EXPECT_TRUE(p.host_space);
    EXPECT_EQ(p.max_particle_count, 200);
    EXPECT_FALSE(p.autokill_old_particles);
    EXPECT_EQ(p.overbright.value(), 4u);
    EXPECT_EQ(p.particle_orientation.value(), 4u);
    EXPECT_EQ(p.particle_offset, 0.25f);
    EXPECT_TRUE(p.sorted_particles && p.keep_particle_order && p.disable_depth_test && p.particle_lighting);
    EXPECT_STREQ(p.texture.image.text(), "fx.spark*");
    EXPECT_EQ(p.texture.blending.value(), 4u);
    EXPECT_TRUE(p.animation.enabled);
    EXPECT_EQ(p.animation.frame_rate, 12.5f);
    EXPECT_EQ(p.animation.image_layout.col_count, 8);
    EXPECT_EQ(p.animation.image_layout.row_count, 2);
    EXPECT_TRUE(p.particle_illumination.enabled);
    EXPECT_EQ(p.particle_illumination.base, 0.5f);
    EXPECT_EQ(p.particle_illumination.scale, 2.0f);

    // The same record read again from a node that names one key: everything else is back at its default.
    ps__SystemParam again = p;
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(0, "particle_system");
    ASSERT_GE(node, 0);
    tree.add_attribute(u32(node), "max_particle_count")->set_number(1024);
    ASSERT_TRUE(again.load(tree.node(u32(node))));
    expect_defaults(again);
}

TEST_F(SystemParam, EnumerationItemsMatchInAnyCase) {
    struct Case {
        const char* key;
        const char* item;
        u32 value;
    };
    const Case cases[] = {
        {"overbright", "X2", 2},
        {"overbright", "x2", 2},
        {"overbright", "X4", 4},
        {"particle_orientation", "HORIZONTAL", 2},
        {"particle_orientation", "Vertical", 3},
        {"particle_orientation", "camera", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.item);
        const ps__SystemParam p = read(std::string("particle_system { ") + c.key + " = \"" + c.item + "\" }");
        EXPECT_EQ((std::string(c.key) == "overbright" ? p.overbright : p.particle_orientation).value(), c.value);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SystemParam, AnUnknownBlendingKeepsAlphaWithTheEnumerationsError) {
    const ps__SystemParam p = read(R"(particle_system { texture { blending = "Glow" } })");
    EXPECT_EQ(p.texture.blending.value(), 2u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|Enum|unknown item \"Glow\" of \"Blending\", ignoring "
                                                    "assignment\n"});
}

TEST_F(SystemParam, TheImageNameIsCutAt59Characters) {
    const std::string name(70, 'a');
    const ps__SystemParam p = read("particle_system { texture { image = \"" + name + "\" } }");
    EXPECT_EQ(std::string(p.texture.image.text()), name.substr(0, 59));
}

TEST_F(SystemParam, ASavedRecordReadsBack) {
    ps__SystemParam p = read(R"(particle_system { overbright = "x2" particle_offset = -1.5
        texture { image = "atlas.smoke" blending = "Opaque" } animation { image_layout { row_count = 3 } } })");
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(0, "particle_system");
    ASSERT_TRUE(p.save(u32(node), &tree));
    ps__SystemParam back;
    back.particle_offset = 7.0f;
    ASSERT_TRUE(back.load(tree.get_node("/particle_system")));
    EXPECT_EQ(back.overbright.value(), 2u);
    EXPECT_EQ(back.particle_offset, -1.5f);
    EXPECT_STREQ(back.texture.image.text(), "atlas.smoke");
    EXPECT_EQ(back.texture.blending.value(), 1u);
    EXPECT_EQ(back.animation.image_layout.row_count, 3);
    EXPECT_EQ(back.animation.image_layout.col_count, 4);
    ASSERT_NE(tree.find_attribute("particle_system/texture/blending"), nullptr);
    ASSERT_NE(tree.find_attribute("particle_system/animation/image_layout/row_count"), nullptr);
}

TEST_F(SystemParam, TheFiveFactoriesMakeZerosWithDefaultEnumsUntilTheDefaults) {
    ps__SystemParam::register_tables();
    Serializable* made = Serializable::create_object("ps__SystemParam");
    ASSERT_NE(made, nullptr);
    const ps__SystemParam& p = *static_cast<const ps__SystemParam*>(made->object());
    EXPECT_EQ(p.max_particle_count, 0);
    EXPECT_FALSE(p.autokill_old_particles);
    for (const Enum* e : {&p.overbright, &p.particle_orientation, &p.texture.blending}) {
        EXPECT_STREQ(e->type()->name, "Default");
        EXPECT_EQ(e->value(), 0u);
    }
    EXPECT_STREQ(made->get_enum("texture.blending").name(), "defaultDefault");
    EXPECT_EQ(made->get_int("animation.image_layout.col_count"), 0);
    EXPECT_EQ(p.particle_illumination.scale, 0.0f);
    made->set_defaults();
    expect_defaults(p);
    record_test::free_made(made);

    struct Case {
        const char* name;
        const AttributeTable* table;
        const char* path; // read as a float, an int or an enum's value
        f32 before, after;
    };
    using P = ps__SystemParam;
    const Case cases[] = {
        {"texture", &P::Texture::attribute_table(), "blending", 0.0f, 2.0f},
        {"animation", &P::Animation::attribute_table(), "image_layout.row_count", 0.0f, 4.0f},
        {"image_layout", &P::ImageLayout::attribute_table(), "col_count", 0.0f, 4.0f},
        {"particle_illumination", &P::Illumination::attribute_table(), "base", 0.0f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serializable* m = Serializable::create_object(c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->table(), c.table);
        auto value = [&] {
            return m->has_float(c.path) ? m->get_float(c.path)
                   : m->has_int(c.path) ? f32(m->get_int(c.path))
                                        : f32(m->get_enum(c.path).value());
        };
        EXPECT_EQ(value(), c.before);
        m->set_defaults();
        EXPECT_EQ(value(), c.after);
        record_test::free_made(m);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SystemParam, ADefaultBlockSavesAsTheReferenceTextAndAnswersByPath) {
    ps__SystemParam p;
    Serializable* s = record_test::interface_of(p);
    record_test::TempFolder folder;
    EXPECT_EQ(record_test::saved_text(*s, folder), test::read_file(record_test::fixture("system_param_default.tc")));
    EXPECT_EQ(s->get_int("animation.image_layout.row_count"), 4);
    EXPECT_EQ(s->get_int("animation.image_layout"), 0);
    EXPECT_TRUE(s->has_attribute("texture"));
    EXPECT_EQ(s->element_count("texture"), 1u);
    EXPECT_EQ(s->element_capacity("texture"), 1u);
    Serializable::release(&p);
}

} // namespace param_test
