// The application configuration: which file of the name list is read, how much of it, and how its
// sections become the start-up settings.
#include "Engine/Shell/g_ShellConfig.h"

#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "tools/tcb_writer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

ShellSettings apply(const std::string& text) {
    DataTree tree;
    DataParser parser;
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_TRUE(parser.parse(&stream, &tree)) << text;
    ShellSettings settings;
    shell::apply_app_config(tree, settings, 1920, 1080);
    return settings;
}

struct ShellConfigTest : ::testing::Test {
    test::LogSession log;
};

TEST_F(ShellConfigTest, FirstFileThatOpensIsTheOnlyOneRead) {
    write_file("broken.tc", "config { settings } } level = 2");
    write_file("good.tc", "config { application { visualization_fps_limit = 30 } }");
    DataTree tree;
    EXPECT_FALSE(shell::read_app_config(".", "missing.tc; broken.tc,good.tc", tree));
    EXPECT_TRUE(shell::read_app_config(".", "missing.tc ;good.tc", tree));
    EXPECT_NE(tree.find_attribute("config/application/visualization_fps_limit"), nullptr);
    EXPECT_FALSE(shell::read_app_config(".", "missing.tc", tree));
    EXPECT_FALSE(shell::read_app_config(".", "", tree));
    EXPECT_FALSE(shell::read_app_config(".", nullptr, tree));
}

TEST_F(ShellConfigTest, NoConfigurationFileIsAWarningNamingThePathsLookedFor) {
    DataTree tree;
    EXPECT_FALSE(shell::read_app_config("bin", "app.tcb, app.tc", tree));
    EXPECT_FALSE(shell::read_app_config(".", "", tree));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "warning|main|no application configuration found (looked for \"bin/app.tcb\", "
                  "\"bin/app.tc\"), starting with the defaults\n",
                  "warning|main|no application configuration file is named, starting with the defaults\n"}));
    // A file that opens, even an empty one, is no missing configuration.
    write_file("empty.tc", "");
    log.clear();
    EXPECT_TRUE(shell::read_app_config(".", "empty.tc", tree));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ShellConfigTest, OnlyTheFirst16384BytesAreParsed) {
    std::string text = "config { application { visualization_fps_limit = 30 } }\n";
    text += "/*" + std::string(16384, ' ') + "*/ late = 1\n";
    write_file("big.tc", text);
    DataTree tree;
    // The comment is cut open at the limit, so the document does not parse.
    EXPECT_FALSE(shell::read_app_config(".", "big.tc", tree));

    std::string padded = "config { application { early = 1 }\n";
    padded += std::string(16384 - padded.size() - 2, ' ') + "}\nlate = 1\n";
    write_file("padded.tc", padded);
    ASSERT_TRUE(shell::read_app_config(".", "padded.tc", tree));
    EXPECT_NE(tree.find_attribute("config/application/early"), nullptr);
    EXPECT_EQ(tree.find_attribute("late"), nullptr);
}

TEST_F(ShellConfigTest, BinaryConfigurationIsDetected) {
    DataTree source;
    DataParser parser;
    const std::string text = "config { video { window { width = 800 height = 600 } } }";
    InMemStream in(text.data(), u32(text.size()));
    ASSERT_TRUE(parser.parse(&in, &source));
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tcb::write(source, 1, bytes, error)) << error;
    write_file("app.tcb", std::string(bytes.begin(), bytes.end()));
    DataTree tree;
    ASSERT_TRUE(shell::read_app_config(".", "app.tcb", tree));
    ShellSettings settings;
    shell::apply_app_config(tree, settings, 1920, 1080);
    EXPECT_EQ(settings.width, 800u);
    EXPECT_EQ(settings.height, 600u);
}

TEST_F(ShellConfigTest, ApplicationSectionWithClampedSpansAndFourLogos) {
    const ShellSettings d = apply("config { }");
    EXPECT_FALSE(d.sleep_when_inactive);
    EXPECT_EQ(d.visualization_fps_limit, 10000u);
    EXPECT_FLOAT_EQ(d.max_update_time_span, 1000.0f);
    EXPECT_FLOAT_EQ(d.min_update_time_span, 1.0f);
    EXPECT_EQ(d.width, 200u);
    EXPECT_EQ(d.height, 100u);
    EXPECT_TRUE(d.console_enabled);
    EXPECT_FLOAT_EQ(d.timeline_step, 0.01f);

    const ShellSettings s = apply("config { application { sleep_when_inactive = true visualization_fps_limit = 59.9 "
                                  "max_update_time_span = 20 min_update_time_span = -1 "
                                  "logo { image = \"a\\\\b.bmp\" duration = 2 } logo { image = c.bmp } "
                                  "logo { duration = 1 } logo { image = d.bmp } logo { image = e.bmp } } }");
    EXPECT_TRUE(s.sleep_when_inactive);
    EXPECT_EQ(s.visualization_fps_limit, 59u);
    EXPECT_FLOAT_EQ(s.max_update_time_span, 10000.0f);
    EXPECT_FLOAT_EQ(s.min_update_time_span, 0.0f);
    ASSERT_EQ(s.logo_count, 4u);
    EXPECT_STREQ(s.logos[0].image.text(), "a/b.bmp");
    EXPECT_FLOAT_EQ(s.logos[0].duration, 2.0f);
    EXPECT_STREQ(s.logos[1].image.text(), "c.bmp");
    EXPECT_FLOAT_EQ(s.logos[1].duration, 0.0f);
    EXPECT_STREQ(s.logos[2].image.text(), "");
    EXPECT_STREQ(s.logos[3].image.text(), "d.bmp");
}

TEST_F(ShellConfigTest, WindowModeResolution) {
    const struct {
        const char* video;
        bool fullscreen, windowed_fullscreen;
        u32 width, height;
        bool warned;
    } cases[] = {
        {"window { width = 1280 height = 720 }", false, false, 1280, 720, false},
        {"window { width = 1280 }", false, false, 200, 100, false},
        {"use_native_fullscreen_resolution = true", false, false, 1920, 1080, false},
        {"use_native_fullscreen_resolution = true window { width = 800 height = 600 }", false, false, 800, 600, false},
        {"fullscreen = true windowed_fullscreen = true window { width = 800 height = 600 }", false, true, 1920, 1080,
         false},
        {"fullscreen = true screen { xres = 1024 }", true, false, 640, 480, true},
        {"fullscreen = true window { width = 800 height = 600 }", true, false, 200, 100, false},
        {"fullscreen = true screen { xres = 1024 yres = 768 }", true, false, 1024, 768, false},
        {"fullscreen = true use_native_fullscreen_resolution = true screen { xres = 1024 yres = 768 }", true, false,
         1920, 1080, false},
    };
    for (const auto& c : cases) {
        log.clear();
        const ShellSettings s = apply(std::string("config { video { ") + c.video + " } }");
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.video;
        EXPECT_EQ(s.windowed_fullscreen, c.windowed_fullscreen) << c.video;
        EXPECT_EQ(s.width, c.width) << c.video;
        EXPECT_EQ(s.height, c.height) << c.video;
        const bool warned =
            !log.lines().empty() && log.lines()[0] == "warning|main|screen resolution not specified, using 640x480\n";
        EXPECT_EQ(warned, c.warned) << c.video;
    }
}

TEST_F(ShellConfigTest, DebugAndConsoleSections) {
    const u32 level = Log::level();
    const ShellSettings s = apply("config { debug { log_verbosity = 3 force_terminate_on_exception = true "
                                  "timeline_step = 0.5 } console { enabled = false show_at_start = true "
                                  "width = 5000 height = 300 } }");
    EXPECT_EQ(Log::level(), 3u);
    Log::set_level(level);
    EXPECT_TRUE(s.force_terminate_on_exception);
    EXPECT_FLOAT_EQ(s.timeline_step, 0.5f);
    EXPECT_FALSE(s.console_enabled);
    EXPECT_TRUE(s.console_show_at_start);
    EXPECT_EQ(s.console_width, 1920u); // clamped to the screen
    EXPECT_EQ(s.console_height, 300u);
}

TEST_F(ShellConfigTest, AKeyOfTheWrongTypeIsReportedAndKeepsItsDefault) {
    const ShellSettings s = apply("config { application { visualization_fps_limit = fast sleep_when_inactive = 3 } "
                                  "video { window { width = -5 height = 300 } } }");
    EXPECT_EQ(s.visualization_fps_limit, 10000u);
    EXPECT_FALSE(s.sleep_when_inactive);
    EXPECT_EQ(s.width, 0u); // negative numbers are taken as 0
    EXPECT_EQ(s.height, 300u);
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "error|main|\"sleep_when_inactive\" of \"application\" must be a bool, keeping its default\n",
            "error|main|\"visualization_fps_limit\" of \"application\" must be a number, keeping its default\n"}));
}

} // namespace
