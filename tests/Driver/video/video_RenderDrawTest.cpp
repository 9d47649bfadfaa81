// The render device's draw calls: what each sends in which order, the default transformation, and the
// per-frame statistics with their hand-over at present.
#include "Core/app/FrameStats.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include "VideoTestSupport.h"

#include <array>
#include <cmath>

namespace {

using video_test::InitRig;
using video_test::unnumbered_calls;

constexpr u32 VertexCount = 64;
constexpr u32 Stride = 16; // the default layout: position (3 floats) and colour

enum DrawKind { drawBuffer, drawIndexed, drawMemory, drawIndexedMemory };

// An initialised render inside a scene, with a vertex buffer of VertexCount vertices and an index buffer
// of the indices 0 to VertexCount - 1 selected, a texture at hand, its cache sent and its log empty.
class DrawRig : public InitRig {
public:
    DrawRig() {
        ok = initialize();
        if (!ok)
            return;
        vertices.reset(render.create_vertex_buffer("vb"));
        indices.reset(render.create_index_buffer("ib"));
        texture.reset(render.create_texture("tex"));
        ok = vertices->create(VertexCount * Stride, usageStatic) && indices->create(VertexCount, usageStatic) &&
             texture->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1);
        if (!ok)
            return;
        memset(vertices->lock(0, 0), 0, VertexCount * Stride);
        vertices->unlock();
        u16* index = static_cast<u16*>(indices->lock(0, 0, false));
        for (u32 i = 0; i < VertexCount; ++i)
            index[i] = u16(i);
        indices->unlock();
        for (u32 i = 0; i < VertexCount; ++i)
            memory_indices[i] = u16(i);
        render.set_stream_source(0, vertices.get(), Stride);
        render.set_index_buffer(indices.get());
        render.begin();
        render.flush_states();
        render.flush_stage_states();
        null->clear_calls();
    }
    ~DrawRig() {
        if (ok)
            render.end();
    }

    bool draw(DrawKind kind, u32 primitive, u32 count) {
        switch (kind) {
        case drawBuffer:
            return render.primitive(primitive, count, 0);
        case drawIndexed:
            return render.indexed_primitive(primitive, count, 0, VertexCount);
        case drawMemory:
            return render.primitive_up(primitive, count, memory_vertices, Stride);
        case drawIndexedMemory:
            return render.indexed_primitive_up(primitive, count, memory_vertices, Stride, VertexCount, memory_indices);
        }
        return false;
    }
    std::array<u32, RenderDX9::FrameStatCount> stats() const {
        std::array<u32, RenderDX9::FrameStatCount> out;
        for (u32 i = 0; i < RenderDX9::FrameStatCount; ++i)
            out[i] = render.frame_stats()[i];
        return out;
    }

    bool ok = false;
    std::unique_ptr<VertexBufferDX9> vertices;
    std::unique_ptr<IndexBufferDX9> indices;
    std::unique_ptr<TextureDX9> texture;
    f32 memory_vertices[VertexCount * 4] = {};
    u16 memory_indices[VertexCount] = {};
};

TEST(RenderDX9Draw, EachDrawSendsItsSelectionsInOrderThenDraws) {
    struct Case {
        const char* name;
        DrawKind kind;
        bool default_program; // otherwise no vertex program (the fixed-function stages)
        std::vector<std::string> calls;
    };
    const std::string decl = "SetVertexDeclaration(#) = D3D_OK", prog = "SetVertexShader(#) = D3D_OK",
                      no_prog = "SetVertexShader(null) = D3D_OK", shader = "SetPixelShader(#) = D3D_OK",
                      transform = "SetVertexShaderConstantF(3, ptr, 4) = D3D_OK",
                      stream = "SetStreamSource(0, #, 0, 16) = D3D_OK", index = "SetIndices(#) = D3D_OK",
                      texture = "SetTexture(0, #) = D3D_OK", state = video_test::rs(D3DRS_CULLMODE, D3DCULL_NONE);
    const Case cases[] = {
        {"primitive",
         drawBuffer,
         true,
         {decl, prog, shader, transform, stream, texture, state, "DrawPrimitive(4, 0, 1) = D3D_OK"}},
        {"indexed_primitive",
         drawIndexed,
         true,
         {decl, prog, shader, transform, stream, index, texture, state,
          "DrawIndexedPrimitive(4, 0, 0, 64, 0, 1) = D3D_OK"}},
        {"primitive_up",
         drawMemory,
         true,
         {decl, prog, shader, transform, texture, state, "DrawPrimitiveUP(4, 1, ptr, 16) = D3D_OK"}},
        {"indexed_primitive_up",
         drawIndexedMemory,
         true,
         {decl, prog, shader, transform, texture, state,
          "DrawIndexedPrimitiveUP(4, 0, 64, 1, ptr, 101, ptr, 16) = D3D_OK"}},
        {"primitive without a vertex program",
         drawBuffer,
         false,
         {decl, no_prog, shader, stream, texture, state, "DrawPrimitive(4, 0, 1) = D3D_OK"}},
        {"indexed_primitive_up without a vertex program",
         drawIndexedMemory,
         false,
         {decl, no_prog, shader, texture, state, "DrawIndexedPrimitiveUP(4, 0, 64, 1, ptr, 101, ptr, 16) = D3D_OK"}},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRig rig;
        ASSERT_TRUE(rig.ok);
        if (!c.default_program)
            rig.render.set_vertex_prog(static_cast<VertexProgDX9*>(nullptr));
        // A first draw sends everything; the second only what was set again or changed.
        ASSERT_TRUE(rig.draw(c.kind, D3DPT_TRIANGLELIST, 1));
        rig.null->clear_calls();
        rig.render.set_stream_source(0, rig.vertices.get(), Stride);
        rig.render.set_texture(0, rig.texture.get());
        rig.render.set_cull_mode(D3DCULL_NONE);
        log.clear();
        EXPECT_TRUE(rig.draw(c.kind, D3DPT_TRIANGLELIST, 1));
        EXPECT_EQ(unnumbered_calls(*rig.null), c.calls);
        EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
    }
}

TEST(RenderDX9Draw, TheFirstDrawFromBuffersUnbindsTheStreamsNeverSet) {
    test::LogSession log;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    std::unique_ptr<VertexBufferDX9> vb(rig.render.create_vertex_buffer("vb"));
    ASSERT_TRUE(vb->create(3 * Stride, usageStatic));
    rig.render.set_stream_source(1, vb.get(), 8, Stride);
    rig.render.begin();
    rig.null->clear_calls();
    rig.render.primitive(D3DPT_TRIANGLELIST, 1, 0);
    const std::vector<std::string> calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "SetStreamSource(0, null, 0, 0) = D3D_OK"), 1u);
    EXPECT_EQ(video_test::count_prefixed(calls, "SetStreamSource(1, #, 8, 16) = D3D_OK"), 1u);
    rig.render.end();
}

TEST(RenderDX9Draw, AStreamIsSentAgainAfterADrawFromMemoryUnsetIt) {
    test::LogSession log;
    DrawRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.draw(drawBuffer, D3DPT_TRIANGLELIST, 1));
    ASSERT_TRUE(rig.draw(drawMemory, D3DPT_TRIANGLELIST, 1));
    rig.null->clear_calls();
    EXPECT_TRUE(rig.draw(drawBuffer, D3DPT_TRIANGLELIST, 1));
    EXPECT_EQ(video_test::count_prefixed(unnumbered_calls(*rig.null), "SetStreamSource(0, #, 0, 16) = D3D_OK"), 1u);
    // Without a draw from memory in between, nothing is sent again.
    EXPECT_TRUE(rig.draw(drawBuffer, D3DPT_TRIANGLELIST, 1));
    EXPECT_EQ(video_test::count_prefixed(unnumbered_calls(*rig.null), "SetStreamSource("), 0u);
}

// a b of row-major 4x4 matrices, written out here so as not to lean on Matrix4.
std::array<f32, 16> product(const f32* a, const f32* b) {
    std::array<f32, 16> out = {};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            for (u32 k = 0; k < 4; ++k)
                out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return out;
}

TEST(RenderDX9Draw, TheDefaultsReceiveProjectionTimesViewTimesWorldRowByRow) {
    test::LogSession log;
    DrawRig rig;
    ASSERT_TRUE(rig.ok);
    // Translation, a scale and a perspective-like projection: none commutes with the others.
    const Matrix4 world(1, 0, 0, 2, 0, 1, 0, -3, 0, 0, 1, 5, 0, 0, 0, 1);
    const Matrix4 view(0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 1);
    const Matrix4 proj(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.25f, -0.5f, 0, 0, 1, 0);
    rig.render.set_world_matrix(world);
    rig.render.set_view_matrix(view);
    rig.render.set_proj_matrix(proj);
    ASSERT_TRUE(rig.draw(drawMemory, D3DPT_TRIANGLELIST, 1));
    const std::array<f32, 16> view_world = product(view.m, world.m);
    const std::array<f32, 16> expected = product(proj.m, view_world.data());
    for (u32 row = 0; row < 4; ++row) {
        const f32* reg = rig.null->constants(true, 3 + row);
        for (u32 c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(reg[c], expected[4 * row + c]) << "c" << 3 + row << "[" << c << "]";
    }
    // The first row of the product, worked by hand: (1.5, 0, 0, 0) x view = (0, -3, 0, 0); x world =
    // (0, -3, 0, 9).
    EXPECT_EQ(std::vector<f32>(rig.null->constants(true, 3), rig.null->constants(true, 3) + 4),
              std::vector<f32>({0, -3, 0, 9}));

    // Another declaration or program: registers 3 to 6 are left alone.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "no program" : "no declaration");
        rig.render.set_vertex_decl(RenderDX9::default_marker<VertexDeclDX9>());
        rig.render.set_vertex_prog(RenderDX9::default_marker<VertexProgDX9>());
        if (which)
            rig.render.set_vertex_prog(static_cast<VertexProgDX9*>(nullptr));
        else
            rig.render.set_vertex_decl(static_cast<VertexDeclDX9*>(nullptr));
        rig.null->clear_calls();
        rig.draw(drawMemory, D3DPT_TRIANGLELIST, 1);
        EXPECT_EQ(video_test::count_prefixed(unnumbered_calls(*rig.null), "SetVertexShaderConstantF("), 0u);
    }
}

TEST(RenderDX9Draw, EveryDrawIsCountedByKindWithTheTrianglesOfTriangleKinds) {
    struct Case {
        const char* name;
        DrawKind kind;
        u32 primitive, count;
        bool fail;                  // the Direct3D draw fails
        std::array<u32, 5> counted; // draws, indexed, from buffers, from memory, triangles
        const char* error;
    };
    const Case cases[] = {
        {"a strip of 10", drawBuffer, D3DPT_TRIANGLESTRIP, 10, false, {1, 0, 1, 0, 10}, nullptr},
        {"a line list", drawBuffer, D3DPT_LINELIST, 10, false, {1, 0, 1, 0, 0}, nullptr},
        {"a line strip", drawIndexed, D3DPT_LINESTRIP, 7, false, {1, 1, 0, 0, 0}, nullptr},
        {"a fan", drawIndexed, D3DPT_TRIANGLEFAN, 5, false, {1, 1, 0, 0, 5}, nullptr},
        {"points from memory", drawMemory, D3DPT_POINTLIST, 4, false, {1, 0, 0, 1, 0}, nullptr},
        {"a list from memory", drawIndexedMemory, D3DPT_TRIANGLELIST, 3, false, {1, 0, 0, 1, 3}, nullptr},
        {"a failed primitive", drawBuffer, D3DPT_TRIANGLESTRIP, 10, true, {1, 0, 1, 0, 10}, "primitive() failed:\n"},
        {"a failed indexed_primitive",
         drawIndexed,
         D3DPT_TRIANGLELIST,
         2,
         true,
         {1, 1, 0, 0, 2},
         "indexed_primitive() failed:\n"},
        {"a failed primitive_up", drawMemory, D3DPT_LINELIST, 2, true, {1, 0, 0, 1, 0}, "primitive_up() failed:\n"},
        {"a failed indexed_primitive_up",
         drawIndexedMemory,
         D3DPT_TRIANGLEFAN,
         6,
         true,
         {1, 0, 0, 1, 6},
         "indexed_primitive_up() failed:\n"},
    };
    const d3d9::Method methods[] = {d3d9::methodDrawPrimitive, d3d9::methodDrawIndexedPrimitive,
                                    d3d9::methodDrawPrimitiveUP, d3d9::methodDrawIndexedPrimitiveUP};
    test::LogSession log;
    DrawRig rig;
    ASSERT_TRUE(rig.ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fail) {
            ASSERT_TRUE(d3d9::inject_failure(methods[c.kind], 1, E_FAIL));
        }
        const std::array<u32, RenderDX9::FrameStatCount> before = rig.stats();
        log.clear();
        EXPECT_EQ(rig.draw(c.kind, c.primitive, c.count), !c.fail);
        const std::array<u32, RenderDX9::FrameStatCount> after = rig.stats();
        for (u32 i = 0; i < 5; ++i)
            EXPECT_EQ(after[i] - before[i], c.counted[i]) << "counter " << i;
        const std::vector<std::string> errors = video_test::errors(log, "RenderDX9");
        const std::vector<std::string> expected =
            c.error ? std::vector<std::string>{std::string(c.error) +
                                               "An undetermined error occurred inside the Direct3D subsystem\n"}
                    : std::vector<std::string>{};
        EXPECT_EQ(errors, expected);
    }
}

TEST(RenderDX9Draw, ADrawWithoutADeclarationIsRefusedByTheDeviceLoggedAndCounted) {
    test::LogSession log;
    DrawRig rig;
    ASSERT_TRUE(rig.ok);
    rig.render.set_vertex_decl(static_cast<VertexDeclDX9*>(nullptr));
    log.clear();
    EXPECT_FALSE(rig.draw(drawMemory, D3DPT_TRIANGLELIST, 1));
    const std::vector<std::string> calls = unnumbered_calls(*rig.null);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "SetVertexDeclaration(null) = D3D_OK");
    EXPECT_EQ(calls.back(), "DrawPrimitiveUP(4, 1, ptr, 16) = D3DERR_INVALIDCALL");
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              std::vector<std::string>{"primitive_up() failed:\nThe method call is invalid. For example, a method's "
                                       "parameter may not be a valid pointer\n"});
    EXPECT_EQ(rig.stats()[RenderDX9::frameDraws], 1u);
    EXPECT_EQ(rig.stats()[RenderDX9::frameMemoryDraws], 1u);
}

TEST(RenderDX9Draw, ACountOfZeroFromMemoryIsAssertedAndRefused) {
    test::LogSession log;
    DrawRig rig;
    ASSERT_TRUE(rig.ok);
    test::AssertRecorder asserts;
    EXPECT_FALSE(rig.draw(drawMemory, D3DPT_TRIANGLELIST, 0));
    EXPECT_FALSE(rig.draw(drawIndexedMemory, D3DPT_TRIANGLELIST, 0));
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_TRUE(asserts.fired("count"));
    EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
    EXPECT_EQ(rig.stats()[RenderDX9::frameDraws], 0u);
}

TEST(RenderDX9Draw, WithoutADeviceEveryDrawAssertsAndFails) {
    test::LogSession log;
    RenderDX9 render;
    test::AssertRecorder asserts;
    const f32 vertices[12] = {};
    const u16 indices[3] = {0, 1, 2};
    EXPECT_FALSE(render.primitive_up(D3DPT_TRIANGLELIST, 1, vertices, 16));
    EXPECT_FALSE(render.indexed_primitive_up(D3DPT_TRIANGLELIST, 1, vertices, 16, 3, indices));
    EXPECT_FALSE(render.primitive(D3DPT_TRIANGLELIST, 1, 0));
    EXPECT_FALSE(render.indexed_primitive(D3DPT_TRIANGLELIST, 1, 0, 3));
    EXPECT_EQ(asserts.count(), 4u);
    EXPECT_TRUE(asserts.fired("_d3d_device"));
    EXPECT_EQ(render.frame_stats()[RenderDX9::frameDraws], 0u);
}

// The FrameStats index of a counter by name; ~0u when none has it.
u32 stat_index(const char* name) {
    for (u32 i = 0; i < FrameStats::count(); ++i)
        if (std::string(FrameStats::name(i)) == name)
            return i;
    return ~0u;
}

TEST(RenderDX9Stats, TheFrameIsSeenBeforePresentAndHandedOverAndZeroedByIt) {
    test::LogSession log;
    DrawRig rig;
    ASSERT_TRUE(rig.ok);
    const char* names[RenderDX9::FrameStatCount] = {"rhi'prim-count", "rhi'dip-count",  "rhi'dpup-count",
                                                    "rhi'dp-count",   "rhi'poly-count", "rhi'sttx"};
    // In the order of frame_stats: draws, indexed, from buffers, from memory, triangles, texture binds.
    const char* by_counter[RenderDX9::FrameStatCount] = {names[0], names[1], names[3], names[2], names[4], names[5]};
    u32 index[RenderDX9::FrameStatCount];
    for (u32 i = 0; i < RenderDX9::FrameStatCount; ++i) {
        index[i] = stat_index(by_counter[i]);
        ASSERT_NE(index[i], ~0u) << by_counter[i];
        FrameStats::set(index[i], 77, 0);
    }
    EXPECT_EQ(std::string(FrameStats::label(stat_index("rhi'scene-count"))), "scene");
    EXPECT_EQ(std::string(FrameStats::label(index[RenderDX9::frameTextureBinds])), "sttx");

    rig.render.set_texture(0, rig.texture.get());
    rig.draw(drawBuffer, D3DPT_TRIANGLESTRIP, 10);
    rig.draw(drawIndexed, D3DPT_TRIANGLELIST, 4);
    rig.draw(drawIndexed, D3DPT_LINELIST, 4);
    rig.draw(drawMemory, D3DPT_TRIANGLEFAN, 3);
    rig.render.end();
    const std::array<u32, RenderDX9::FrameStatCount> frame = {4, 2, 1, 1, 17, 1};
    EXPECT_EQ(rig.stats(), frame);
    for (u32 i = 0; i < RenderDX9::FrameStatCount; ++i)
        EXPECT_EQ(FrameStats::value(index[i]), 77u) << "before present, " << by_counter[i];
    EXPECT_TRUE(rig.render.present());
    for (u32 i = 0; i < RenderDX9::FrameStatCount; ++i)
        EXPECT_EQ(FrameStats::value(index[i]), frame[i]) << by_counter[i];
    EXPECT_EQ(rig.stats(), (std::array<u32, RenderDX9::FrameStatCount>{}));
    rig.render.begin();
}

} // namespace
