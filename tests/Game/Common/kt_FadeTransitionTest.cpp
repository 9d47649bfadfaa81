// The screen fade and the time-scale transition: opacities and ramps against skin_ref.py's 32-bit models, the fade's
// device calls as a render without a device records them (its resources from the KT-Render package the build
// writes, read into the null backend's video system), and fades drawn on Mesa's llvmpipe over a cleared frame.
#include "Game/Common/kt_FadeTransition.h"

#include "Core/io/io_MemStream.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/Render2DGLSupport.h"

#include "SkinTestSupport.h"

#include <cstring>

namespace {

using ktw1::FadeTransition;
using ktw1::TimeScaleTransition;

// The fade's calls, one text each, and the vertices of its draw.
class RecordingRender : public RenderDX9 {
public:
    using RenderDX9::set_fragment_shader;
    using RenderDX9::set_texture;
    using RenderDX9::set_vertex_decl;
    using RenderDX9::set_vertex_prog;
    bool set_vertex_decl(VertexDecl_ref decl) override { return note("decl", decl.handle); }
    bool set_vertex_prog(VertexProg_ref prog) override { return note("prog", prog.handle); }
    bool set_fragment_shader(FragmentShader_ref shader) override { return note("shader", shader.handle); }
    bool set_texture(u32 stage, Texture_ref texture) override {
        calls.push_back("texture " + std::to_string(stage) + (texture.handle.is_null() ? " none" : " some"));
        return true;
    }
    bool set_z_enable(bool on) override { return say("z_enable", on); }
    bool set_z_write(bool on) override { return say("z_write", on); }
    bool set_alpha_blend(bool on) override { return say("alpha_blend", on); }
    bool set_blend_func(u32 source, u32 dest) override {
        calls.push_back("blend " + std::to_string(source) + " " + std::to_string(dest));
        return true;
    }
    bool primitive_up(u32 kind, u32 count, const void* data, u32 stride) override {
        calls.push_back("draw " + std::to_string(kind) + " " + std::to_string(count) + " " + std::to_string(stride));
        vertices.resize(count * 3);
        std::memcpy(vertices.data(), data, vertices.size() * sizeof(FadeTransition::Vertex));
        return true;
    }

    bool note(const char* what, Handle h) {
        calls.push_back(std::string(what) + (Handle::get(h) ? " found" : " none"));
        return true;
    }
    bool say(const char* what, bool on) {
        calls.push_back(std::string(what) + (on ? " on" : " off"));
        return true;
    }

    std::vector<std::string> calls;
    std::vector<FadeTransition::Vertex> vertices;
};

// Reads the built KT-Render package into the rig's cache.
bool read_kt_render(r2d_test::Rig& rig) {
    const std::string bytes = test::read_file(TARVOS_KT_RENDER_PACKAGE);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return !bytes.empty() && rig.cache->read_package(stream, TARVOS_KT_RENDER_PACKAGE);
}

TEST(FadeTransition, OpacitiesAndAlphaBytesFollowTheEasedCurve) {
    const auto rows = skin_test::ref_rows("fade");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 6u);
        SCOPED_TRACE(row[0] + " " + row[1] + " " + row[2] + " at " + row[3]);
        FadeTransition fade;
        fade.start(std::stof(row[0]), std::stof(row[1]), std::stof(row[2]));
        fade.update(std::stof(row[3]));
        EXPECT_NEAR(fade.opacity(), std::stof(row[4]), 1e-6f);
        EXPECT_EQ(fade.colour(), u32(std::stoul(row[5])) << 24);
    }
}

TEST(FadeTransition, OneAndAHalfSecondsIsStillDrawnAtItsEndAndFinishedByTheNextUpdate) {
    FadeTransition fade;
    fade.start(1.0f, 0.0f, 1.5f);
    for (u32 i = 0; i < 4; ++i) {
        fade.update(0.375f);
        EXPECT_FALSE(fade.is_finished()) << i;
    }
    EXPECT_EQ(fade.elapsed(), 1.5f);
    EXPECT_EQ(fade.colour(), 0u) << "opacity 'to' at the end";
    fade.update(0.001f);
    EXPECT_TRUE(fade.is_finished());
    fade.start(0.0f, 1.0f, 0.5f);
    EXPECT_FALSE(fade.is_finished()) << "a restart runs again";
}

TEST(FadeTransition, TheQuadIsDrawnInTheDocumentedOrderWithoutDepthAndThenNothingOnceFinished) {
    r2d_test::Rig rig;
    ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
    ASSERT_TRUE(read_kt_render(rig)) << rig.log.raw_text();
    RecordingRender render;
    FadeTransition fade;
    fade.start(1.0f, 0.0f, 1.5f);
    fade.update(0.75f);
    fade.draw(render);
    const std::vector<std::string> expected = {"decl found",   "prog found",  "shader found",   "texture 0 none",
                                               "z_enable off", "z_write off", "alpha_blend on", "blend 5 6",
                                               "draw 4 2 16",  "z_enable on", "z_write on",     "alpha_blend off"};
    EXPECT_EQ(render.calls, expected);
    const f32 corners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    ASSERT_EQ(render.vertices.size(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(render.vertices[i].x, corners[i][0]) << i;
        EXPECT_EQ(render.vertices[i].y, corners[i][1]) << i;
        EXPECT_EQ(render.vertices[i].z, 1.0f) << i;
        EXPECT_EQ(render.vertices[i].colour, 127u << 24) << i;
    }
    fade.update(0.75f);
    render.calls.clear();
    fade.draw(render);
    EXPECT_EQ(render.calls, expected) << "at elapsed = duration";
    fade.update(0.01f);
    render.calls.clear();
    fade.draw(render);
    EXPECT_TRUE(render.calls.empty());
}

TEST(FadeTransition, AFadeOfAtMostEpsilonIsAssertedStoredFinishedAndDrawsNothing) {
    r2d_test::Rig rig;
    ASSERT_TRUE(rig.ready() && read_kt_render(rig)) << rig.log.raw_text();
    for (f32 seconds : {0.0f, 1e-6f, -2.0f}) {
        SCOPED_TRACE(seconds);
        test::AssertRecorder asserts;
        FadeTransition fade;
        fade.start(0.0f, 1.0f, seconds);
        EXPECT_TRUE(asserts.fired("time_s > Mathf::Epsilon"));
        EXPECT_TRUE(fade.is_finished());
        EXPECT_EQ(fade.opacity(), 1.0f);
        RecordingRender render;
        fade.draw(render);
        EXPECT_TRUE(render.calls.empty());
    }
    test::AssertRecorder asserts;
    FadeTransition fade;
    fade.start(0.0f, 1.0f, 2e-6f);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_FALSE(fade.is_finished());
}

TEST(FadeTransition, WithoutItsShadersItDrawsNothingAndSaysSoOnce) {
    r2d_test::Rig rig;
    ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
    RecordingRender render;
    FadeTransition fade;
    fade.start(1.0f, 0.0f, 1.0f);
    rig.log.clear();
    fade.draw(render);
    fade.draw(render);
    EXPECT_TRUE(render.calls.empty());
    u32 errors = 0;
    for (const std::string& line : rig.log.lines())
        errors += line.rfind("error|KTW1|the fade needs \"VDecl/PC\"", 0) == 0;
    EXPECT_LE(errors, 1u) << rig.log.raw_text();
}

TEST(FadeTransition, OnLlvmpipeTheQuadDarkensTheWholeFrameByItsAlpha) {
    r2d_test::GLRig gl(64);
    ASSERT_TRUE(gl.ready());
    ASSERT_TRUE(read_kt_render(gl.rig)) << gl.rig.log.raw_text();
    const auto rows = skin_test::ref_rows("fade-pixels");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        SCOPED_TRACE(row[0] + " alpha " + row[1]);
        const u32 clear = u32(std::stoul(row[0], nullptr, 16)), byte = u32(std::stoul(row[1]));
        // A still fade (from = to) whose opacity gives the byte.
        FadeTransition fade;
        fade.start(f32(byte) / 255.0f + 0.0005f, f32(byte) / 255.0f + 0.0005f, 1.0f);
        ASSERT_EQ(fade.colour(), byte << 24);
        RenderDX9* render = gl.rig.render;
        ASSERT_TRUE(render->begin());
        ASSERT_TRUE(render->clear(clear, 1.0f));
        fade.draw(*render);
        ASSERT_TRUE(render->end());
        const test::Image frame = d3d9_test::read_back_colour(render->d3d_device());
        test::Image expected(frame.width, frame.height);
        for (u32 y = 0; y < expected.height; ++y)
            for (u32 x = 0; x < expected.width; ++x) {
                u8* p = expected.at(x, y);
                p[0] = u8(std::stoi(row[2])), p[1] = u8(std::stoi(row[3])), p[2] = u8(std::stoi(row[4])), p[3] = 255;
            }
        const std::string name = "fade-" + row[0] + "-" + row[1];
        ASSERT_TRUE(test::write_png(name + "-expected.png", expected));
        EXPECT_TRUE(test::matches_png(frame, name + "-expected.png", name)) << gl.rig.log.raw_text();
    }
}

TEST(TimeScaleTransition, FixedStepsGiveTheModelsScalesThroughTheStatesAndBack) {
    struct Case {
        const char* name;
        f32 ramp, hold;
        bool auto_release;
        f32 target, dt;
        i32 release_step; // the step before which the owner sets state 3, -1 for none
    };
    for (const Case& c :
         {Case{"auto", 0.5f, 0.25f, true, 0.25f, 100.0f, -1}, Case{"held", 0.4f, 1.0f, false, 3.0f, 50.0f, 20}}) {
        SCOPED_TRACE(c.name);
        const auto rows = skin_test::ref_rows(std::string("ramps-") + c.name);
        ASSERT_GE(rows.size(), 12u);
        {
            TimeScaleTransition ts;
            EXPECT_TRUE(ts.enabled());
            EXPECT_TRUE(ts.unscaled_time());
            ts.ramp = c.ramp, ts.hold = c.hold, ts.auto_release = c.auto_release, ts.target = c.target;
            ts.state = TimeScaleTransition::stateRampIn, ts.time = 0.0f;
            for (const auto& row : rows) {
                ASSERT_EQ(row.size(), 4u);
                SCOPED_TRACE("step " + row[0]);
                if (std::stoi(row[0]) == c.release_step)
                    ts.state = TimeScaleTransition::stateRampOut, ts.time = 0.0f;
                ts.update(c.dt);
                EXPECT_EQ(ts.state, u32(std::stoul(row[1])));
                EXPECT_NEAR(ts.time, std::stof(row[2]), 1e-5f);
                EXPECT_NEAR(Updatable::time_scale(), std::stof(row[3]), 1e-5f);
            }
            Updatable::set_time_scale(0.5f);
        }
        EXPECT_EQ(Updatable::time_scale(), 1.0f) << "destroying it restores 1";
    }
}

} // namespace
