// The normalization cube map sampled on the OpenGL backend: one pixel per direction through the centre of
// a chosen texel of each face, point sampled, so that Mesa picks the face and the texel; each pixel must
// hold that texel as normalization_cubemap_ref.py computes it.
#include "Engine/Visual/v_World3D.h"

#include "Core/io/io_MemStream.h"
#include "Driver/video/video_ShadersDX9.h"
#include "tools/shader_tools.h"

#include "PostEffectGLSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A position in clip space and a direction.
struct DirVertex {
    f32 x, y, z;
    f32 dx, dy, dz;
};

constexpr const char* DirDecl = "0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0\n"
                                "0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0\n";
constexpr const char* DirVS = "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n";
constexpr const char* CubePS = "ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n";

// A resource of the render loaded from the source form of the content tools; null, with a failure, when
// the source or the load fails.
template <class T>
std::unique_ptr<T> loaded(T* resource, const char* class_name, u8 version, const std::vector<u8>& payload) {
    std::unique_ptr<T> owned(resource);
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + payload.size());
    header.class_key = StringUtil::hash(class_name);
    header.version = version;
    header.payload_size = u32(payload.size());
    std::vector<u8> bytes(ResourceHeader::Size);
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    InMemStream stream(bytes.data(), u32(bytes.size()));
    if (!owned || !owned->load(stream)) {
        ADD_FAILURE() << class_name << " did not load";
        return nullptr;
    }
    return owned;
}

std::vector<u8> shader(const char* source, shader_tools::ShaderClass kind) {
    std::vector<u8> payload;
    std::string error;
    if (!shader_tools::write_shader_payload(source, kind, payload, error))
        ADD_FAILURE() << error;
    return payload;
}

// The direction of face f at (s, t) from -1 to 1 across the face, Direct3D's cube layout.
void face_direction(u32 f, f32 s, f32 t, f32* d) {
    const f32 dirs[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
    std::memcpy(d, dirs[f], sizeof(dirs[f]));
}

TEST(NormalizationCubeMapGL, EachDirectionSamplesTheTexelItPointsAt) {
    constexpr u32 Edge = 256;
    const u32 texels[][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}, {128, 128}, {127, 3}, {40, 200}, {201, 77}};
    constexpr u32 W = sizeof(texels) / sizeof(texels[0]), H = 6;
    visual_test::GLPostRig rig(W, H, 0);
    ASSERT_NE(rig.gl, nullptr) << rig.log.raw_text();
    VisualWorld3D* world = VisualWorld3D::Instance();
    ASSERT_TRUE(world->create_normalization_cubemap(Edge, 1));

    ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 '") + TARVOS_VISUAL_TEST_SCRIPTS +
                                  "/normalization_cubemap_ref.py' 256 cube.bin"));
    std::ifstream in("cube.bin", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), size_t(6) * Edge * Edge * 4);

    RenderDX9& render = *rig.render;
    std::vector<u8> decl_payload;
    std::string error;
    ASSERT_TRUE(shader_tools::write_vertex_decl_payload(DirDecl, decl_payload, error)) << error;
    auto decl = loaded(render.create_vertex_decl("dir"), VertexDecl::ClassName, VertexDeclDX9::Version, decl_payload);
    auto vs = loaded(render.create_vertex_prog("dir"), VertexProg::ClassName, VertexProgDX9::Version,
                     shader(DirVS, shader_tools::shaderClassVertexProg));
    auto ps = loaded(render.create_fragment_shader("cube"), FragmentShader::ClassName, FragmentShaderDX9::Version,
                     shader(CubePS, shader_tools::shaderClassFragmentShader));
    ASSERT_TRUE(decl && vs && ps);

    // One quad per pixel, its direction through the centre of the texel.
    std::vector<DirVertex> quads;
    for (u32 f = 0; f < 6; ++f)
        for (u32 i = 0; i < W; ++i) {
            f32 d[3];
            face_direction(f, (f32(texels[i][0]) + 0.5f) / Edge * 2 - 1, (f32(texels[i][1]) + 0.5f) / Edge * 2 - 1, d);
            const f32 x0 = (f32(i) - 0.5f) * 2 / W - 1, x1 = (f32(i) + 0.5f) * 2 / W - 1;
            const f32 y0 = 1 - (f32(f) - 0.5f) * 2 / H, y1 = 1 - (f32(f) + 0.5f) * 2 / H;
            const DirVertex corners[4] = {{x0, y0, 0.5f, d[0], d[1], d[2]},
                                          {x1, y0, 0.5f, d[0], d[1], d[2]},
                                          {x0, y1, 0.5f, d[0], d[1], d[2]},
                                          {x1, y1, 0.5f, d[0], d[1], d[2]}};
            for (u32 k : {0u, 1u, 2u, 2u, 1u, 3u})
                quads.push_back(corners[k]);
        }
    render.begin();
    render.clear(0xFF000000u, 1.0f);
    render.set_z_enable(false);
    render.set_vertex_decl(decl.get());
    render.set_vertex_prog(vs.get());
    render.set_fragment_shader(ps.get());
    render.set_texture(0, world->normalization_cubemap());
    render.apply_textures();
    render.set_filter(0, 1, 1); // point
    render.set_mip_filter(0, 0);
    ASSERT_TRUE(render.primitive_up(D3DPT_TRIANGLELIST, u32(quads.size() / 3), quads.data(), sizeof(DirVertex)));
    render.end();
    const test::Image frame = d3d9_test::read_back_colour(render.d3d_device());
    render.set_texture(0, static_cast<Texture*>(nullptr));
    render.apply_textures();
    world->destroy_normalization_cubemap();
    ASSERT_EQ(frame.width, W);

    for (u32 f = 0; f < 6; ++f)
        for (u32 i = 0; i < W; ++i) {
            u32 texel = 0;
            std::memcpy(&texel, bytes.data() + ((size_t(f) * Edge + texels[i][1]) * Edge + texels[i][0]) * 4, 4);
            const u8* got = frame.at(i, f);
            const int want[3] = {int(texel >> 16 & 0xFF), int(texel >> 8 & 0xFF), int(texel & 0xFF)};
            for (u32 c = 0; c < 3; ++c)
                EXPECT_NEAR(int(got[c]), want[c], 1)
                    << "face " << f << " texel " << texels[i][0] << ", " << texels[i][1] << " channel " << c;
        }
}

} // namespace
