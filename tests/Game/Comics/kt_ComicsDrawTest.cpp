// The comics composition's drawing on the null backend, through a render that records its calls: the fitted and the
// filled viewport, the drawing order, the vertex colours, camera layers left out, the matrices against comics_ref.py
// (numpy, from the file's keys), the device states set and restored, the draw resources looked up once, and the
// compositions and rectangles that draw nothing.
#include "ComicsTestSupport.h"

#include "Driver/video/video_SystemDX9.h"

#include <algorithm>

namespace {

using namespace comics_test;

struct CompositionDraw : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        ASSERT_TRUE(rig.load_program_packages()) << rig.base->log.raw_text();
        ASSERT_TRUE(rig.load_test_atlases());
    }
    void load(const std::string& text, const char* file = "c.composition.tc") {
        write_file(file, text);
        ASSERT_TRUE(c.load(file, "movie")) << text;
    }
    // Draws once through a fresh recorder, which is returned.
    std::unique_ptr<RecordingRender> draw(const ComicsRect& rect, bool fill) {
        auto recorder = std::make_unique<RecordingRender>(rig.render());
        c.draw(rect, fill, recorder.get());
        return recorder;
    }
    // The alpha of each draw in order.
    static std::vector<u32> alphas(const RecordingRender& r) {
        std::vector<u32> out;
        for (const RecordingRender::Draw& d : r.draws) {
            EXPECT_FALSE(d.vertices.empty());
            for (const VertexPTC& v : d.vertices)
                EXPECT_EQ(v.colour & 0x00FFFFFFu, 0x00FFFFFFu); // white
            out.push_back(d.vertices.empty() ? 0u : d.vertices[0].colour >> 24);
        }
        return out;
    }

    Rig rig{1280, 720};
    ComicsComposition c;
};

const std::string Square = "image = \"square\" width = 100 height = 100";

std::string at(f32 x, f32 y, f32 z) {
    return channel("position", {{0, {x, y, z}}});
}
std::string opacity(f32 o) {
    return channel("opacity", {{0, {o}}});
}

TEST_F(CompositionDraw, TheViewportIsFittedOrFillsTheRectangle) {
    load(composition(1280, 720, layer(Square, at(640, 360, 0))));
    const auto fitted = draw({0, 0, 1000, 1000}, false);
    ASSERT_GE(fitted->calls.size(), 2u);
    EXPECT_EQ(fitted->calls[0], "get_viewport");
    EXPECT_EQ(fitted->calls[1], "viewport 0 218 1000 562 0 1");
    EXPECT_EQ(fitted->calls[2], "scissor 0 218 1000 562");

    const auto filled = draw({0, 0, 1000, 1000}, true);
    EXPECT_EQ(filled->calls[1], "viewport 0 0 1000 1000 0 1");
    EXPECT_EQ(filled->calls[2], "scissor 0 0 1000 1000");
    // The camera came closer by k = 0.4375 of its distance: the layer's depth (w) shrank by as much.
    ASSERT_EQ(fitted->draws.size(), 1u);
    ASSERT_EQ(filled->draws.size(), 1u);
    EXPECT_NEAR(filled->draws[0].matrix[15], fitted->draws[0].matrix[15] * (1.0f - 0.4375f), 0.01f);

    // Taller than the rectangle: the width is fitted and centred.
    const auto tall = draw({10, 20, 1020, 110}, false);
    EXPECT_EQ(tall->calls[1], "viewport 431 10 177 100 0 1");
}

TEST_F(CompositionDraw, LayersDrawFarFirstAndEqualDepthsByLargerId) {
    load(composition(1280, 720,
                     layer("id = 1 " + Square, at(100, 100, 5) + opacity(0.2f)) +
                         layer("id = 2 " + Square, at(100, 100, 10) + opacity(0.4f)) +
                         layer("id = 3 " + Square, at(100, 100, 5.0005f) + opacity(0.6f)) +
                         layer("id = 4 " + Square, at(100, 100, -3) + opacity(0.8f))));
    const auto r = draw({0, 0, 1280, 720}, true);
    EXPECT_EQ(alphas(*r), (std::vector<u32>{102, 153, 51, 204}));
    Array<u32> order;
    c.drawing_order(order);
    ASSERT_EQ(order.count(), 4u);
    EXPECT_EQ(std::vector<u32>(order.begin(), order.end()), (std::vector<u32>{1, 2, 0, 3}));
}

TEST_F(CompositionDraw, OpacityBecomesTheAlphaOfWhiteVertices) {
    const f32 opacities[] = {0.5f, 1.2f, -0.2f, 1.0005f, -0.0005f, 0.0f};
    std::string layers;
    for (u32 i = 0; i < 6; ++i)
        layers += layer("id = " + std::to_string(10 - i) + " " + Square, at(100, 100, 0) + opacity(opacities[i]));
    load(composition(1280, 720, layers));
    const auto r = draw({0, 0, 1280, 720}, true);
    EXPECT_EQ(alphas(*r), (std::vector<u32>{127, 255, 0, 255, 0, 0}));
}

TEST_F(CompositionDraw, CameraLayersAreNeverDrawnAndLayersWithoutTrianglesCostNoCall) {
    load(composition(1280, 720,
                     layer("type = \"camera\" " + Square, at(640, 360, -1000)) + layer(Square, at(640, 360, 0)) +
                         layer("type = \"camera\" " + Square) +
                         layer(Square, at(640, 360, 0), "mask { shape { vertex { x = 1 y = 1 } } }\n")));
    const auto r = draw({0, 0, 1280, 720}, false);
    ASSERT_EQ(r->draws.size(), 1u);
    EXPECT_EQ(std::count(r->calls.begin(), r->calls.end(), "vs_const 12 4"), 1);
    EXPECT_EQ(r->draws[0].kind, u32(D3DPT_TRIANGLELIST));
    EXPECT_EQ(r->draws[0].count, 2u);
    EXPECT_EQ(r->draws[0].stride, 24u);
    EXPECT_EQ(r->draws[0].indices.size(), 6u);
    EXPECT_EQ(r->draws[0].texture.handle, c.layer(1)->image.frame(0).texture.handle);
}

TEST_F(CompositionDraw, TheMatricesAreNumpysFromTheFilesKeys) {
    struct Row {
        const char* name;
        std::string text;
        f32 seconds;
        ComicsRect rect;
        bool fill;
    } rows[] = {
        {"default camera, fitted",
         composition(
             1280, 720,
             layer("id = 2 " + Square, channel("position", {{0, {300, 200, 40}}, {2, {500, 100, -20}}}) +
                                           channel("rotation", {{0, {30}}, {2, {-50}}}) +
                                           channel("scale", {{0, {1.5f, 0.5f, 9}}, {2, {2, 1, 1}}})) +
                 layer("id = 1 image = \"turned\" width = 64 height = 32 pivot { x = 10 y = 5 }", at(900, 600, 0))),
         0.7f,
         {0, 0, 1000, 1000},
         false},
        {"default camera, filled",
         composition(1280, 720, layer(Square, at(200, 300, 10))),
         0.0f,
         {20, 20, 1260, 680},
         true},
        {"camera layer with a 30-degree view",
         composition(1280, 720,
                     layer("type = \"camera\"", channel("position", {{0, {600, 350, -900}}, {4, {700, 300, -800}}}) +
                                                    channel("horz_fov", {{0, {30}}})) +
                         layer(Square, channel("position", {{0, {640, 360, 0}}}) +
                                           channel("rotation", {{0, {10}}, {4, {20}}}))),
         1.5f,
         {0, 0, 640, 480},
         true},
        {"camera layer without keys of horz_fov",
         composition(1280, 720,
                     layer("type = \"camera\"", at(640, 360, -1200) + "channel { name = \"horz_fov\" }\n") +
                         layer(Square, at(500, 360, 0))),
         0.0f,
         {0, 0, 1280, 720},
         false},
        {"the intro at 3 s", "", 3.0f, {20, 20, 1260, 680}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string file = "c.composition.tc";
        if (row.text.empty())
            file = TARVOS_PROGRAM_DATA_DIR "/config/comics/Intro.composition.tc";
        else
            write_file(file, row.text);
        ASSERT_TRUE(c.load(file.c_str(), "movie"));
        c.reset();
        c.play();
        c.update(row.seconds * 1000.0f);
        const RefFrame ref = reference(file, row.seconds, row.rect, row.fill);
        const auto r = draw(row.rect, row.fill);
        ASSERT_GE(r->calls.size(), 2u);
        const std::string viewport = "viewport " + std::to_string(i32(ref.viewport[0])) + " " +
                                     std::to_string(i32(ref.viewport[1])) + " " + std::to_string(i32(ref.viewport[2])) +
                                     " " + std::to_string(i32(ref.viewport[3])) + " 0 1";
        EXPECT_EQ(r->calls[1], viewport);
        ASSERT_EQ(r->draws.size(), ref.layers.size());
        for (size_t i = 0; i < ref.layers.size(); ++i) {
            EXPECT_TRUE(same_matrix(r->draws[i].matrix, ref.layers[i].m))
                << "draw " << i << ", id " << ref.layers[i].id;
            EXPECT_EQ(r->draws[i].vertices[0].colour >> 24, ref.layers[i].alpha) << "draw " << i;
        }
    }
}

TEST_F(CompositionDraw, TheDeviceStatesAreSetForTheLayersAndRestoredAfter) {
    load(composition(1280, 720, layer(Square, at(640, 360, 0))));
    const Viewport before{5, 6, 300, 200, 0.0f, 1.0f};
    ASSERT_TRUE(rig.render()->set_viewport(before));
    const auto r = draw({0, 0, 1280, 720}, true);
    const std::vector<std::string> expected = {"get_viewport",
                                               "viewport 0 0 1280 720 0 1",
                                               "scissor 0 0 1280 720",
                                               "decl",
                                               "prog",
                                               "shader",
                                               "blend on",
                                               "blend_func 5 6",
                                               "z_enable off",
                                               "z_write off",
                                               "cull 1",
                                               "texture 0",
                                               "apply_textures",
                                               "address 0 3 3",
                                               "vs_const 12 4",
                                               "draw 4 2 24 4",
                                               "cull 3",
                                               "blend off",
                                               "z_write on",
                                               "z_enable on",
                                               "viewport 5 6 300 200 0 1",
                                               "scissor 0 0 0 0"};
    EXPECT_EQ(r->calls, expected);
    VideoSystem* video = VideoSystem::Instance();
    EXPECT_EQ(r->decl.handle, video->get_vertex_decl("VDecl/PTC").handle);
    EXPECT_EQ(r->prog.handle, video->get_vertex_prog("VProg/copy-PTC-xform").handle);
    EXPECT_EQ(r->shader.handle, video->get_fragment_shader("FShader/alphablend.x1").handle);
    EXPECT_NE(r->prog.handle, Handle());
    // What reached the device: the viewport it had and no scissor test.
    const D3DVIEWPORT9& vp = rig.base->null->viewport();
    EXPECT_EQ(std::vector<u32>({vp.X, vp.Y, vp.Width, vp.Height}), std::vector<u32>({5, 6, 300, 200}));
    EXPECT_EQ(rig.base->null->render_state(D3DRS_SCISSORTESTENABLE), 0u);
    EXPECT_EQ(rig.base->null->sampler_state(0, D3DSAMP_ADDRESSU), u32(D3DTADDRESS_CLAMP));
    EXPECT_EQ(rig.base->null->sampler_state(0, D3DSAMP_ADDRESSV), u32(D3DTADDRESS_CLAMP));
}

TEST_F(CompositionDraw, TheDrawResourcesAreLookedUpOnceAtTheFirstDraw) {
    ASSERT_TRUE(rig.base->cache->unload_package("KT-Comics"));
    load(composition(1280, 720, layer(Square, at(640, 360, 0))));
    EXPECT_EQ(draw({0, 0, 1280, 720}, true)->prog.handle, Handle());
    ASSERT_TRUE(rig.base->cache->load_package("KT-Comics"));
    // Available now, but the handle stays the one of the first draw.
    const auto second = draw({0, 0, 1280, 720}, true);
    EXPECT_EQ(second->prog.handle, Handle());
    EXPECT_NE(second->decl.handle, Handle());
    ComicsComposition::forget_draw_resources();
    EXPECT_NE(draw({0, 0, 1280, 720}, true)->prog.handle, Handle());
}

TEST_F(CompositionDraw, WhatHasNoPictureOrNoRoomDrawsNothing) {
    struct Row {
        const char* name;
        std::string text; // empty: no layers
        ComicsRect rect;
    } rows[] = {
        {"no layers", composition(1280, 720, ""), {0, 0, 100, 100}},
        {"height 0", composition(1280, 0, layer(Square)), {0, 0, 100, 100}},
        {"width 0", composition(0, 720, layer(Square)), {0, 0, 100, 100}},
        {"no width", composition(1280, 720, layer(Square)), {0, 50, 50, 100}},
        {"no height", composition(1280, 720, layer(Square)), {70, 0, 100, 70}},
        {"inverted", composition(1280, 720, layer(Square)), {100, 100, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load(row.text);
        const auto r = draw(row.rect, true);
        EXPECT_TRUE(r->calls.empty());
    }
}

} // namespace
