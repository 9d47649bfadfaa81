// The post effect's parameter records and the surface descriptor as registered records: the eleven factories, the
// texts against record_ref.py through .tc and tc2tcb's TCB3, loads, the bool setter's paths, paths and accessors,
// bound texts, the texts' capacities and the program's def-post-effect.tc.
#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Visual/pe_Default.h"
#include "Engine/Visual/v_RecordClasses.h"
#include "Engine/Visual/v_Surface.h"

#include "ConfigTestSupport.h"
#include "RecordFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Config = pe_Default::Config;

class PostEffectRecordsTest : public testing::Test {
protected:
    void TearDown() override { Serializable::uninitialize(); }

    std::string expected(const std::string& name) { return test::read_file(record_test::fixture("visual/" + name)); }
    std::string written(Serializable& s) {
        const std::string path = folder.file("written.tc");
        EXPECT_TRUE(s.save_text_file(path.c_str()));
        return test::read_file(path);
    }
    // The TCB3 form of a text file, as tc2tcb compiles it.
    std::string compiled(const std::string& text) {
        const std::string source = folder.file("in.tc"), target = folder.file("in.tcb");
        std::ofstream(source, std::ios::binary) << text;
        const std::string command = std::string("'") + TARVOS_TC2TCB + "' '" + source + "' '" + target + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return test::read_file(target);
    }
    std::vector<std::string> complaints() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    test::FakePackage package;
    record_test::TempFolder folder;
};

// A zeroed record of the type (as a factory makes it) and its interface.
template <class T> struct Zeroed {
    std::unique_ptr<T> record;
    Serializable s;
    Zeroed() : record(new T(typename T::ZeroFilled{})), s(record.get(), &T::attribute_table()) {}
};

TEST_F(PostEffectRecordsTest, DefaultsWriteThePythonTextsAndReadBackFromTextAndTcb) {
    Config config;
    Serializable pe(&config, &Config::attribute_table());
    const std::string pe_text = written(pe);
    EXPECT_EQ(pe_text, expected("pe_Default-defaults.tc"));

    Surface surface{};
    Serializable sf(&surface, &Surface::attribute_table());
    sf.set_defaults();
    EXPECT_EQ(surface.base_color, 0xFFFFFFFFu);
    const std::string surface_text = written(sf);
    EXPECT_EQ(surface_text, expected("Surface-defaults.tc"));

    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "tcb" : "tc");
        package.put("pe.tc", binary ? compiled(pe_text) : pe_text, 10);
        package.put("surface.tc", binary ? compiled(surface_text) : surface_text, 10);
        Zeroed<Config> zero;
        ASSERT_TRUE(zero.s.load_file("pe.tc"));
        EXPECT_EQ(written(zero.s), pe_text);
        auto blank = std::make_unique<Surface>();
        *blank = Surface{};
        Serializable s(blank.get(), &Surface::attribute_table());
        ASSERT_TRUE(s.load_file("surface.tc"));
        EXPECT_EQ(written(s), surface_text);
    }
}

TEST_F(PostEffectRecordsTest, LoadsChangeWhatTheFileNamesAndFailuresNothing) {
    Config config;
    Serializable s(&config, &Config::attribute_table());
    package.put("threshold.tc", "pe_Default { bloom { threshold = 0.8 } }\n", 10);
    ASSERT_TRUE(s.load_file("threshold.tc"));
    EXPECT_EQ(config.bloom.threshold, 0.8f);
    Config defaults;
    defaults.bloom.threshold = 0.8f;
    Serializable d(&defaults, &Config::attribute_table());
    const std::string changed = written(d);
    EXPECT_EQ(written(s), changed) << "nothing else changed";

    package.put("other.tc", "post_effect { bloom { threshold = 0.1 } }\n", 10);
    package.put("broken.tc", "pe_Default { bloom { threshold = 0.1 } }\n}\n", 10);
    log.clear();
    EXPECT_FALSE(s.load_file("other.tc"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "warning|pe_Default|there's no root-node named \"pe_Default\" in \"other.tc\"\n"});
    EXPECT_FALSE(s.load_file("broken.tc"));
    EXPECT_FALSE(s.load_file("missing.tc"));
    EXPECT_EQ(written(s), changed);

    Serializable none(nullptr, &Config::attribute_table());
    EXPECT_FALSE(none.load_file("threshold.tc")) << "no record";
}

TEST_F(PostEffectRecordsTest, EachOfTheElevenNamesMakesZerosUntilGivenItsDefaults) {
    register_visual_record_classes();
    u32 count = 0;
    const AttributeTable* const* tables = visual_record_tables(count);
    ASSERT_EQ(count, 11u);
    const char* const names[] = {"pe_Default", "bloom", "color",   "hsv_correction", "color_matrix", "r",
                                 "g",          "b",     "tonemap", "Surface",        "texture_wrap"};
    for (u32 i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_STREQ(tables[i]->name(), names[i]);
        EXPECT_STREQ(tables[i]->registry_name(), names[i]);
        EXPECT_EQ(Serializable::find_class(names[i]), tables[i]->factory());
        Serializable* made = Serializable::create_object(names[i]);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->table(), tables[i]);
        EXPECT_EQ(written(*made), expected(std::string(names[i]) + "-zeros.tc"));
        made->set_defaults();
        EXPECT_EQ(written(*made), expected(std::string(names[i]) + "-defaults.tc"));
        void* record = made->object();
        Serializable::release(record);
        MemoryManager::free(record);
    }
    // The nested members bear their types' names; the four vectors are "vector3f".
    Array<AttributeInfo> info;
    ASSERT_EQ(Config::Bloom::attribute_table().list_attributes(info, false), 3u);
    EXPECT_STREQ(info[2].name, "color");
    EXPECT_STREQ(info[2].semantics, "vector3f");
    ASSERT_EQ(Config::ColorMatrix::attribute_table().list_attributes(info, false), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_STREQ(info[i].semantics, "vector3f");
    ASSERT_EQ(Config::HsvCorrection::attribute_table().list_attributes(info, false), 5u);
    EXPECT_STREQ(info[2].name, "hue_shift");
    EXPECT_STREQ(info[2].comment, "");
    ASSERT_EQ(Surface::attribute_table().list_attributes(info, false), 22u);
    EXPECT_STREQ(info[12].name, "specular_power");
    EXPECT_STREQ(info[12].comment, "in range 1 - 128");
    EXPECT_STREQ(info[7].comment, "used only when 'detail' in script isn't 'none'");
    EXPECT_STREQ(info[8].comment, "used only when lighting is 'Lightmap'");
    u32 maps = 0;
    for (const AttributeInfo& a : info)
        maps += std::strcmp(a.semantics, "File,Content") == 0 ? 1 : 0;
    EXPECT_EQ(maps, 11u);
    EXPECT_STREQ(info[21].name, "texture_wrap");
}

TEST_F(PostEffectRecordsTest, TheBoolSetterFindsOnlyBoolsAtTheEndOfThePath) {
    Config config;
    Serializable s(&config, &Config::attribute_table());
    const std::string before = written(s);
    for (const char* path : {"hsv_correction.hue_shift", "enabled", "hsv_correction", "nothing.enabled",
                             "hsv_correction.override_colormatrix.x"}) {
        EXPECT_FALSE(s.set_bool(path, true)) << path;
        EXPECT_EQ(written(s), before) << path;
    }
    EXPECT_TRUE(s.set_bool("hsv_correction.enabled", true));
    EXPECT_EQ(config.hsv_correction.enabled, 1);
    EXPECT_TRUE(s.set_bool("hsv_correction.enabled[3]", false));
    EXPECT_EQ(config.hsv_correction.enabled, 0);
}

TEST_F(PostEffectRecordsTest, PathsListsAndAccessorsReachTheNestedRecords) {
    Config config;
    Serializable s(&config, &Config::attribute_table());
    Array<AttributeInfo> info;
    for (u32 i = 0; i < 20; ++i)
        info.push_back(AttributeInfo{});
    ASSERT_EQ(s.list_attributes(info), 4u);
    ASSERT_EQ(info.count(), 4u);
    const char* const blocks[] = {"bloom", "hsv_correction", "color_matrix", "tonemap"};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_STREQ(info[i].name, blocks[i]);
        EXPECT_EQ(info[i].kind, attrStruct);
    }
    EXPECT_EQ(s.element_count("bloom"), 1u);
    EXPECT_EQ(s.element_count("threshold"), 0u);

    std::unique_ptr<AttributeAccessor> bloom(s.create_accessor("bloom", 0));
    ASSERT_NE(bloom, nullptr);
    EXPECT_EQ(bloom->get_float("threshold"), 0.5f);
    EXPECT_FALSE(bloom->has_float("color.x"));
    EXPECT_FALSE(bloom->set_float("color.x", 2.0f));
    EXPECT_EQ(config.bloom.color.x, 1.0f);

    config.bloom.threshold = 3.0f;
    EXPECT_FALSE(bloom->reset_to_default("threshold"));
    EXPECT_EQ(config.bloom.threshold, 0.5f);

    // A leading or doubled "." makes no difference; a blank before a "." stays in the part, which names nothing.
    f32 value = 6.0f;
    for (const char* path : {".bloom.threshold", "bloom..threshold", " bloom. threshold"}) {
        EXPECT_TRUE(s.set_float(path, ++value)) << path;
        EXPECT_EQ(config.bloom.threshold, value) << path;
    }
    EXPECT_FALSE(s.has_float("bloom .threshold"));
    EXPECT_FALSE(s.set_float("bloom .threshold", 1.0f));
    EXPECT_EQ(config.bloom.threshold, value);

    Surface surface{};
    Serializable sf(&surface, &Surface::attribute_table());
    EXPECT_TRUE(sf.has_float("texture_wrap.horizontal"));
    EXPECT_TRUE(sf.set_float("texture_wrap.horizontal", 0.25f));
    EXPECT_EQ(surface.texture_wrap.horizontal, 0.25f);
    EXPECT_STREQ(sf.get_name("texture_wrap.horizontal").text(), "<dummy>");
    Surface::TextureWrap wrap{};
    Serializable w(&wrap, &Surface::TextureWrap::attribute_table());
    EXPECT_FALSE(w.has_float("texture_wrap.horizontal"));
    EXPECT_TRUE(w.has_float("horizontal"));
}

TEST_F(PostEffectRecordsTest, BoundTextsSetNumbersAndTextsButNotSwitches) {
    Surface surface{};
    Serializable sf(&surface, &Surface::attribute_table());
    ASSERT_TRUE(sf.bind("specular_power", "$(eval 8*2)"));
    EXPECT_EQ(sf.get_float("specular_power"), 16.0f);
    EXPECT_FALSE(sf.set_float("specular_power", 3.0f));
    EXPECT_TRUE(sf.unbind("specular_power"));
    EXPECT_TRUE(sf.set_float("specular_power", 3.0f));
    EXPECT_EQ(surface.specular_power, 3.0f);

    Config config;
    Serializable s(&config, &Config::attribute_table());
    ASSERT_TRUE(s.bind("hsv_correction.enabled", "true"));
    EXPECT_EQ(config.hsv_correction.enabled, 0) << "a bound switch keeps its value";
    ASSERT_TRUE(s.add_macro("level", "\"0.75\""));
    ASSERT_TRUE(s.bind("bloom.threshold", "$(level)"));
    EXPECT_EQ(config.bloom.threshold, 0.75f);
    log.clear();
    ASSERT_TRUE(s.bind("bloom.strength", "bright"));
    EXPECT_EQ(config.bloom.strength, 1.0f);
    EXPECT_EQ(complaints().size(), 1u);
}

TEST_F(PostEffectRecordsTest, SetValuesAndLongTextsWriteThePythonTexts) {
    Config config;
    Serializable s(&config, &Config::attribute_table());
    ASSERT_TRUE(s.set_float("bloom.threshold", 1e-7f));
    ASSERT_TRUE(s.set_bool("hsv_correction.enabled", true));
    ASSERT_TRUE(s.set_float("tonemap.linear_white_point", 1234567.0f));
    ASSERT_TRUE(s.set_float("tonemap.toe_strength", -0.5f));
    EXPECT_EQ(written(s), expected("pe_Default-set.tc"));

    Surface surface{};
    Serializable sf(&surface, &Surface::attribute_table());
    sf.set_defaults();
    ASSERT_TRUE(sf.set_string("name", std::string(70, 'n').c_str()));
    ASSERT_TRUE(sf.set_long_string("diffuse_map", ("maps/" + std::string(295, 'd')).c_str()));
    ASSERT_TRUE(sf.set_color("base_color", 0x80FF4020u));
    ASSERT_TRUE(sf.set_float("specular_power", 16.0f));
    ASSERT_TRUE(sf.set_float("texture_wrap.horizontal", 0.5f));
    EXPECT_EQ(std::strlen(surface.name.text()), 59u);
    EXPECT_EQ(std::strlen(surface.diffuse_map.text()), 251u);
    EXPECT_EQ(written(sf), expected("Surface-set.tc"));
}

TEST_F(PostEffectRecordsTest, TheProgramsDefaultFileLoadsIntoADefaultSet) {
    package.put("config/def-post-effect.tc", test::read_file(TARVOS_POST_EFFECT_CONFIG), 10);
    Config config;
    Serializable s(&config, &Config::attribute_table());
    log.clear();
    ASSERT_TRUE(s.load_file("config/def-post-effect.tc"));
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    EXPECT_EQ(written(s), expected("pe_Default-defaults.tc"));
}

} // namespace
