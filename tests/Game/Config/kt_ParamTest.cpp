// The UI parameters: the bind of the process-wide record with and without its file, files that set only some
// members, the re-load of a changed file on the fake file clock, and the program's own config/param.tc.
#include "Core/io/io_MemStream.h"
#include "Game/Config/kt_Param.h"

#include "ConfigTestSupport.h"
#include "GameConfigSupport.h"

#include <cstring>
#include <functional>
#include <sstream>

namespace {

using ktw1::ktw1_Param;

struct UiParamTest : config_test::ConfigTest {
    void TearDown() override {
        Serializable::set_auto_reload(false);
        ConfigTest::TearDown(); // the record's interface and its bound file go
    }
    // The record's member lines, a comparison of every member by value.
    static std::string text_of(const ktw1_Param& p) {
        GrowOutMemStream out;
        ktw1_Param::attribute_table().write_text(const_cast<ktw1_Param*>(&p), 0, &out);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
    static ktw1_Param defaults() {
        ktw1_Param p{};
        p.reset();
        return p;
    }
    static std::string param_file(const std::string& ui_block) {
        return "ktw1_Param {\n    ui {\n" + ui_block + "}\n}\n";
    }
    test::FakePackage package;
};

TEST_F(UiParamTest, WithoutItsFileTheRecordKeepsItsDefaults) {
    ktw1_Param& p = ktw1_Param::instance();
    p.ui.button_height = 7.0f;
    p.ui.style_info.font.assign("left over");
    Serializable* s = ktw1_Param::bind();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Serializable::find(&p), s);
    EXPECT_EQ(lines("warning", "Serializable"),
              std::vector<std::string>{"file named \"config/param.tc\" doesn't exist, ignoring bind\n"});
    EXPECT_EQ(Serializable::bound_file_count(), 0u);
    EXPECT_EQ(p.ui.button_height, 0.1f);
    for (const ktw1_Param::Style* style : {static_cast<const ktw1_Param::Style*>(&p.ui.style_default),
                                           static_cast<const ktw1_Param::Style*>(&p.ui.style_comics),
                                           static_cast<const ktw1_Param::Style*>(&p.ui.style_info)}) {
        EXPECT_STREQ(style->font.text(), "");
        EXPECT_EQ(style->font.hash(), ShortName("").hash()) << "the empty name's hash";
        EXPECT_EQ(style->margin_top, 0.0f);
        EXPECT_EQ(style->margin_bottom, 0.0f);
    }
    EXPECT_EQ(text_of(p), text_of(defaults()));
}

TEST_F(UiParamTest, AFileChangesOnlyWhatItSets) {
    struct Case {
        const char* name;
        std::string ui_block;
        std::function<void(ktw1_Param&)> change;
    };
    const Case cases[] = {
        {"button_height", "        button_height = 0.25\n", [](ktw1_Param& p) { p.ui.button_height = 0.25f; }},
        {"style_info font and margin_top",
         "        style_info {\n            font = \"hud.big\"\n"
         "            margin_top = 0.3\n        }\n",
         [](ktw1_Param& p) {
             p.ui.style_info.font.assign("hud.big");
             p.ui.style_info.margin_top = 0.3f;
         }},
        {"a ui without its styles", "", [](ktw1_Param&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        package.put("config/param.tc", param_file(c.ui_block), 10);
        log.clear();
        ktw1_Param::bind();
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        ktw1_Param expected = defaults();
        c.change(expected);
        EXPECT_EQ(text_of(ktw1_Param::instance()), text_of(expected));
        EXPECT_EQ(Serializable::bound_file_count(), 1u) << "binding again replaces the entry";
    }
}

TEST_F(UiParamTest, AChangedFileLoadsAgainIntoTheSameRecord) {
    Log::set_level(5);
    package.put("config/param.tc", param_file("        button_height = 0.2\n"), 10);
    Serializable* s = ktw1_Param::bind();
    ktw1_Param& p = ktw1_Param::instance();
    ASSERT_EQ(p.ui.button_height, 0.2f);
    EXPECT_EQ(lines("note", "Serializable"), std::vector<std::string>{"loaded from \"/ktw1_Param\"\n"});

    Serializable::set_auto_reload(true);
    // The countdown is process-wide: a dt equal to it brings it to 0, and from there any dt checks at once.
    Serializable::reload_bound_files(Serializable::reload_countdown());
    package.put("config/param.tc",
                param_file("        button_height = 0.15\n        style_comics { font = \"hud.big\" }\n"), 20);
    log.clear();
    Serializable::reload_bound_files(0.5f);
    EXPECT_EQ(p.ui.button_height, 0.15f);
    EXPECT_STREQ(p.ui.style_comics.font.text(), "hud.big");
    EXPECT_EQ(p.ui.style_comics.font.hash(), ShortName("hud.big").hash());
    EXPECT_EQ(lines("note", "Serializable"), std::vector<std::string>{"re-loaded from \"/ktw1_Param\"\n"});
    EXPECT_EQ(Serializable::find(&p), s) << "the same interface and record";

    // A file that no longer parses keeps the values; the next good write is read again.
    package.put("config/param.tc", "ktw1_Param { ui { button_height = ", 30);
    Serializable::reload_bound_files(1.0f);
    EXPECT_EQ(p.ui.button_height, 0.15f);
    package.put("config/param.tc", param_file("        button_height = 0.12\n"), 40);
    Serializable::reload_bound_files(1.0f);
    EXPECT_EQ(p.ui.button_height, 0.12f);
}

TEST_F(UiParamTest, MarginsAreWrittenByTheFloatRuleAndReadBackExactly) {
    std::istringstream rows(config_test::ref_section("floats margin"));
    u32 count = 0;
    for (std::string row; std::getline(rows, row); ++count) {
        const std::vector<std::string> f = test::split_tabs(row);
        ASSERT_EQ(f.size(), 2u) << row;
        const u32 bits = u32(std::stoul(f[0], nullptr, 16));
        SCOPED_TRACE(f[1]);
        ktw1_Param p = defaults();
        std::memcpy(&p.ui.style_default.margin_top, &bits, 4);
        Serializable s(&p, &ktw1_Param::attribute_table());
        const std::string text = written(s);
        EXPECT_NE(text.find("        style_default\n        {\n            font:s = \"\"\n            margin_top:n = " +
                            f[1] + "\n"),
                  std::string::npos)
            << text;
        ktw1_Param back = defaults();
        Serializable b(&back, &ktw1_Param::attribute_table());
        package.put("margins.tc", text, 10);
        ASSERT_TRUE(b.load_file("margins.tc"));
        // The same value (the text reader gives zero results as +0, so "-0" reads back as an equal 0).
        EXPECT_EQ(back.ui.style_default.margin_top, p.ui.style_default.margin_top);
    }
    EXPECT_EQ(count, 8u);
}

TEST_F(UiParamTest, ABoundButtonHeightTakesItsValueAndRefusesTheSetterUntilUnbound) {
    package.put("config/param.tc", param_file(""), 10);
    Serializable* s = ktw1_Param::bind();
    ASSERT_NE(s, nullptr);
    ktw1_Param& p = ktw1_Param::instance();
    EXPECT_EQ(written(*s), config_test::ref_text("param.ktw1_Param-defaults"));
    EXPECT_TRUE(s->bind("ui.button_height", "$(eval 0.25)"));
    EXPECT_EQ(p.ui.button_height, 0.25f);
    EXPECT_TRUE(s->is_bound("ui.button_height"));
    EXPECT_FALSE(s->set_float("ui.button_height", 0.5f));
    EXPECT_EQ(p.ui.button_height, 0.25f);
    EXPECT_TRUE(s->unbind("ui.button_height"));
    EXPECT_FALSE(s->is_bound("ui.button_height"));
    EXPECT_TRUE(s->set_float("ui.button_height", 0.5f));
    EXPECT_EQ(p.ui.button_height, 0.5f);
    EXPECT_EQ(s->get_float("button_height"), 0.0f) << "every path begins with ui";
    EXPECT_FALSE(s->set_float("button_height", 0.75f));
}

TEST_F(UiParamTest, TheProgramsParameterFileGivesTheLandedFonts) {
    package.put("config/param.tc", test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/param.tc"), 10);
    ktw1_Param::bind();
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    const ktw1_Param& p = ktw1_Param::instance();
    EXPECT_EQ(p.ui.button_height, 0.1f);
    EXPECT_STREQ(p.ui.style_default.font.text(), "font'menu-item.outlined");
    EXPECT_EQ(p.ui.style_default.margin_top, 0.2f);
    EXPECT_EQ(p.ui.style_default.margin_bottom, 0.2f);
    EXPECT_STREQ(p.ui.style_comics.font.text(), "font'menu-item");
    EXPECT_EQ(p.ui.style_comics.margin_top, 0.0f);
    EXPECT_STREQ(p.ui.style_info.font.text(), "font'info");
    EXPECT_EQ(p.ui.style_info.margin_top, 0.25f);
    EXPECT_EQ(p.ui.style_info.margin_bottom, 0.25f);
}

} // namespace
