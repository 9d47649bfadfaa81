// The program's intro composition: the file is what data/comics/make_intro.py writes, it loads with every picture
// from the KT-Comics package's atlas "movie", and on the OpenGL backend (Mesa's llvmpipe) its frame at 3 s is the
// picture comics_ref.py rasterises with numpy from the file's keys and ImageMagick's PNG pictures.
#include "ComicsTestSupport.h"

#include "ImageTestSupport.h"

namespace {

using namespace comics_test;

const std::string IntroFile = TARVOS_PROGRAM_DATA_DIR "/config/comics/Intro.composition.tc";

// The warnings and errors, less BaseRP's render pipelines, whose classes the visual world brings (not linked here).
std::vector<std::string> complaints(test::LogSession& log) {
    std::vector<std::string> out;
    for (const std::string& line : hud_test::complaints(log))
        if (line.find("unknown resource-class") == std::string::npos)
            out.push_back(line);
    return out;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ComicsIntro, TheFileIsTheScriptsAndLoadsEveryPictureFromTheProgramsPackage) {
    ASSERT_TRUE(test::run_command("/usr/bin/python3 '" TARVOS_MAKE_INTRO "' intro.tc"));
    EXPECT_EQ(read_text("intro.tc"), read_text(IntroFile));

    Rig rig(64, 64);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.load_program_packages());
    ComicsComposition c;
    ASSERT_TRUE(c.load(IntroFile.c_str(), "movie"));
    EXPECT_EQ(c.width(), 1280.0f);
    EXPECT_EQ(c.height(), 720.0f);
    EXPECT_EQ(c.duration(), 8.0f);
    EXPECT_EQ(c.camera_layer(), 0);
    ASSERT_EQ(c.layer_count(), 5u);
    for (u32 i = 1; i < c.layer_count(); ++i) {
        EXPECT_EQ(c.layer(i)->image.frame_count(), 1u) << i;
        EXPECT_GE(c.layer(i)->triangle_count, 2u) << i;
    }
    EXPECT_EQ(c.layer(3)->vertices.count(), 5u); // the five-point outline
    EXPECT_EQ(c.layer(3)->triangle_count, 3u);
    EXPECT_EQ(complaints(rig.base->log), std::vector<std::string>());
}

TEST(ComicsIntroGL, TheFrameAtThreeSecondsIsTheReferencesPicture) {
    constexpr u32 Width = 256, Height = 144;
    Rig rig(Width, Height, d3d9::backendOpenGL);
    ASSERT_TRUE(rig.ready()) << rig.base->log.raw_text();
    ASSERT_NE(d3d9::GLBackend::of(rig.render()->d3d_device()), nullptr);
    ASSERT_TRUE(rig.load_program_packages()) << rig.base->log.raw_text();
    ComicsComposition c;
    ASSERT_TRUE(c.load(IntroFile.c_str(), "movie"));
    c.reset();
    c.play();
    c.update(3000.0f);

    RenderDX9* render = rig.render();
    ASSERT_TRUE(render->begin());
    ASSERT_TRUE(render->clear(0xFF202020u, 1.0f));
    c.draw({0, 0, i32(Width), i32(Height)}, true, render);
    ASSERT_TRUE(render->end());
    d3d9::GLBackend* gl = d3d9::GLBackend::of(render->d3d_device());
    gl->check_gl("the comics frame");
    EXPECT_EQ(gl->gl_errors(), 0u);
    const test::Image frame = d3d9_test::read_back_colour(render->d3d_device());

    ASSERT_TRUE(test::run_command("/usr/bin/python3 '" TARVOS_COMICS_REF "' frame '" + IntroFile + "' 3 " +
                                  std::to_string(Width) + " " + std::to_string(Height) +
                                  " '" TARVOS_COMICS_PICTURES "' intro-3s.ppm"));
    // The polygons' edges may fall to either side under GL's sub-pixel rounding: a few pixels of them may differ.
    EXPECT_TRUE(test::matches_png(frame, "intro-3s.ppm", "intro-3s", 2, 0.0005)) << rig.base->log.raw_text();
    EXPECT_EQ(complaints(rig.base->log), std::vector<std::string>());
}

} // namespace
