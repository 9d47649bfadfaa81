// Render targets on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver): a scene drawn into
// a render-target texture with a depth stencil of its own, read back and drawn back 1:1; StretchRect
// between equal sizes and onto half the size; a cube texture rendered face by face and sampled; every colour
// format read back in its own byte order; and a reset to another size that keeps the buffers while the
// re-created targets render again. References: the state and texture scripts (tests/reference/), and
// ImageMagick's noise image for copies.
#include "GLTestSupport.h"

#include <memory>

namespace {

using d3d9_test::GLRig;
using d3d9_test::StateCase;
using d3d9_test::StateDeviceVertex;
using d3d9_test::StateDraw;
using d3d9_test::StateSize;
using d3d9_test::StateVertex;

const char* const TargetTexturePS = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
const char* const TargetCubeVS = "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n";
const char* const TargetCubePS = "ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n";
const char* const TargetConstantPS = "ps_2_0\nmov oC0, c0\n";

struct CubeVertex {
    float x, y, z;
    float u, v, w;
};

const D3DVERTEXELEMENT9 s_cube_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                         {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                         D3DDECL_END()};

// The raw RGBA bytes of an image, for the texture script.
bool write_raw(const test::Image& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.rgba.data()), std::streamsize(image.rgba.size()));
    return bool(out);
}

class GLTargetsTest : public d3d9_test::GLFixture {
protected:
    void SetUp() override { open(d3d9_test::gl_parameters(StateSize, StateSize, D3DFMT_A8R8G8B8, D3DFMT_D24S8)); }

    void open(D3DPRESENT_PARAMETERS parameters) {
        rig = std::make_unique<GLRig>(parameters, int(StateSize), int(StateSize));
        ASSERT_TRUE(rig->ready()) << "no device on the OpenGL backend: " << log_errors();
        d = rig->device;
        use_shaders();
    }

    // Shaders and declaration for the state script's vertices; textures sampled point for point.
    void use_shaders() {
        ASSERT_EQ(d->SetVertexDeclaration(declaration(d3d9_test::s_state_decl)), D3D_OK);
        ASSERT_EQ(d->SetVertexShader(vertex_shader(d3d9_test::StateVS)), D3D_OK);
        ASSERT_EQ(d->SetPixelShader(pixel_shader(d3d9_test::StatePS)), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        for (D3DSAMPLERSTATETYPE type : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
            ASSERT_EQ(d->SetSamplerState(0, type, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
    }

    IDirect3DVertexDeclaration9* declaration(const D3DVERTEXELEMENT9* elements) {
        IDirect3DVertexDeclaration9* made = nullptr;
        EXPECT_EQ(d->CreateVertexDeclaration(elements, &made), D3D_OK);
        return keep(made);
    }
    IDirect3DVertexShader9* vertex_shader(const char* source) {
        const std::vector<u32> code = d3d9_test::assembled(source, false);
        IDirect3DVertexShader9* made = nullptr;
        EXPECT_EQ(d->CreateVertexShader(reinterpret_cast<const DWORD*>(code.data()), &made), D3D_OK) << log_errors();
        return keep(made);
    }
    IDirect3DPixelShader9* pixel_shader(const char* source) {
        const std::vector<u32> code = d3d9_test::assembled(source, true);
        IDirect3DPixelShader9* made = nullptr;
        EXPECT_EQ(d->CreatePixelShader(reinterpret_cast<const DWORD*>(code.data()), &made), D3D_OK) << log_errors();
        return keep(made);
    }
    IDirect3DTexture9* target_texture(UINT width, UINT height, D3DFORMAT format) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(d->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &made, nullptr),
                  D3D_OK)
            << log_errors();
        return keep(made);
    }
    IDirect3DSurface9* level0(IDirect3DTexture9* texture) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        return keep(surface);
    }
    IDirect3DSurface9* depth_surface(UINT width, UINT height, D3DFORMAT format) {
        IDirect3DSurface9* made = nullptr;
        EXPECT_EQ(d->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, TRUE, &made, nullptr),
                  D3D_OK);
        return keep(made);
    }
    // The current render target: the back buffer until another is set.
    IDirect3DSurface9* back_buffer() {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(d->GetRenderTarget(0, &surface), D3D_OK);
        return keep(surface);
    }

    // The bytes of a render target, read through GetRenderTargetData into a system-memory copy: pitch bytes
    // a row.
    std::vector<u8> read_target(IDirect3DSurface9* target, u32& pitch) {
        D3DSURFACE_DESC desc = {};
        target->GetDesc(&desc);
        IDirect3DTexture9* copy = nullptr;
        IDirect3DSurface9* level = nullptr;
        std::vector<u8> bytes;
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(d->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        if (copy && copy->GetSurfaceLevel(0, &level) == D3D_OK) {
            EXPECT_EQ(d->GetRenderTargetData(target, level), D3D_OK) << log_errors();
            if (level->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                pitch = u32(locked.Pitch);
                const u8* p = static_cast<const u8*>(locked.pBits);
                bytes.assign(p, p + size_t(pitch) * desc.Height);
                level->UnlockRect();
            }
            level->Release();
        }
        if (copy)
            copy->Release();
        return bytes;
    }
    test::Image read_image(IDirect3DSurface9* target) {
        D3DSURFACE_DESC desc = {};
        target->GetDesc(&desc);
        u32 pitch = 0;
        const std::vector<u8> bytes = read_target(target, pitch);
        return bytes.empty() ? test::Image{}
                             : test::image_from_bgra(bytes.data(), desc.Width, desc.Height, pitch,
                                                     desc.Format == D3DFMT_X8R8G8B8);
    }

    void draw(const std::vector<StateVertex>& vertices, UINT width, UINT height) {
        const std::vector<StateDeviceVertex> v = d3d9_test::device_vertices(vertices, width, height);
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, u32(v.size() / 3), v.data(), sizeof(StateDeviceVertex)),
                  D3D_OK)
            << log_errors();
    }
    // The scene's draws, depth-tested less-or-equal, into the current target of that size.
    void draw_scene(const StateCase& scene, UINT width, UINT height) {
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, scene.clear, scene.clear_z, 0), D3D_OK);
        EXPECT_EQ(d->SetRenderState(D3DRS_ZENABLE, TRUE), D3D_OK);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        for (const StateDraw& s : scene.draws)
            draw(s.vertices, width, height);
        EXPECT_EQ(d->EndScene(), D3D_OK);
    }
    // The texture drawn 1:1 over the whole current target of that size.
    void draw_copy(IDirect3DBaseTexture9* texture, UINT width, UINT height) {
        EXPECT_EQ(d->SetTexture(0, texture), D3D_OK);
        EXPECT_EQ(d->SetPixelShader(texture_ps), D3D_OK);
        EXPECT_EQ(d->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        draw(d3d9_test::state_rect(-0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, 0.5f, 0xFFFFFFFF), width,
             height);
        EXPECT_EQ(d->EndScene(), D3D_OK);
        EXPECT_EQ(d->SetTexture(0, nullptr), D3D_OK);
        EXPECT_EQ(d->SetPixelShader(colour_ps), D3D_OK);
    }

    IDirect3DDevice9* d = nullptr;
    IDirect3DPixelShader9* colour_ps = nullptr;
    IDirect3DPixelShader9* texture_ps = nullptr;
};

TEST_F(GLTargetsTest, TargetsRenderCopyAndReadBackAsD3D9Does) {
    const std::string folder = test::cwd() + "/ref";
    const StateCase scene = d3d9_test::depth_scene();
    ASSERT_TRUE(d3d9_test::make_state_references({scene}, folder));
    test::Image noise;
    ASSERT_TRUE(d3d9_test::noise_image("target_noise", StateSize, StateSize, noise));
    ASSERT_TRUE(write_raw(noise, folder + "/target_noise.rgba"));
    const std::vector<u32> faces = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    const std::vector<std::vector<float>> directions = {{1, 0.2f, 0.3f},  {-1, -0.3f, 0.1f}, {0.2f, 1, -0.3f},
                                                        {0.1f, -1, 0.2f}, {0.3f, -0.2f, 1},  {-0.2f, 0.1f, -1}};
    std::string cube_json = "{\"name\":\"target_cube\",\"width\":64,\"height\":64,\"kind\":\"cube\",\"faces\":[";
    for (size_t i = 0; i < faces.size(); ++i)
        cube_json += (i ? "," : "") + std::to_string(faces[i]);
    cube_json += "],\"directions\":[";
    for (size_t i = 0; i < directions.size(); ++i)
        cube_json += std::string(i ? "," : "") + "[" + std::to_string(directions[i][0]) + "," +
                     std::to_string(directions[i][1]) + "," + std::to_string(directions[i][2]) + "]";
    cube_json += "]}";
    ASSERT_TRUE(d3d9_test::make_texture_references(
        {"{\"name\":\"target_halved\",\"width\":32,\"height\":32,\"kind\":\"halve\",\"texture\":\"" + folder +
             "/target_noise.rgba\",\"tw\":64,\"th\":64}",
         cube_json},
        folder));
    colour_ps = pixel_shader(d3d9_test::StatePS);
    texture_ps = pixel_shader(TargetTexturePS);
    IDirect3DSurface9* back = back_buffer();
    IDirect3DSurface9* automatic = nullptr;
    ASSERT_EQ(d->GetDepthStencilSurface(&automatic), D3D_OK);
    keep(automatic);

    // A scene into an A8R8G8B8 target with a D16 depth stencil of its own, read back, then drawn back 1:1.
    IDirect3DTexture9* a = target_texture(StateSize, StateSize, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(a);
    IDirect3DSurface9* a0 = level0(a);
    ASSERT_EQ(d->SetRenderTarget(0, a0), D3D_OK);
    ASSERT_EQ(d->SetDepthStencilSurface(depth_surface(StateSize, StateSize, D3DFMT_D16)), D3D_OK);
    draw_scene(scene, StateSize, StateSize);
    EXPECT_TRUE(test::matches_png(read_image(a0), folder + "/target_scene.png", "target_scene_read"));
    ASSERT_EQ(d->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(d->SetDepthStencilSurface(automatic), D3D_OK);
    draw_copy(a, StateSize, StateSize);
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/target_scene.png", "target_scene_drawn"));

    // StretchRect: the scene onto a target of the same size unchanged; a noise image copied between equal
    // sizes exactly and averaged 2 x 2 onto half the size.
    IDirect3DSurface9* b0 = level0(target_texture(StateSize, StateSize, D3DFMT_A8R8G8B8));
    IDirect3DSurface9* half0 = level0(target_texture(StateSize / 2, StateSize / 2, D3DFMT_A8R8G8B8));
    ASSERT_EQ(d->StretchRect(a0, nullptr, b0, nullptr, D3DTEXF_POINT), D3D_OK) << log_errors();
    EXPECT_TRUE(test::matches_png(read_image(b0), folder + "/target_scene.png", "stretch_scene"));
    IDirect3DTexture9* source = nullptr;
    ASSERT_EQ(d->CreateTexture(StateSize, StateSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &source, nullptr), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(keep(source)->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (u32 y = 0; y < StateSize; ++y)
        for (u32 x = 0; x < StateSize; ++x) {
            const u8* p = noise.at(x, y);
            u8* out = static_cast<u8*>(locked.pBits) + y * u32(locked.Pitch) + x * 4;
            out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        }
    ASSERT_EQ(source->UnlockRect(0), D3D_OK);
    ASSERT_EQ(d->SetRenderTarget(0, a0), D3D_OK);
    draw_copy(source, StateSize, StateSize);
    ASSERT_EQ(d->StretchRect(a0, nullptr, b0, nullptr, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(d->StretchRect(a0, nullptr, half0, nullptr, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_TRUE(test::matches_png(read_image(b0), test::cwd() + "/target_noise.png", "stretch_equal"));
    EXPECT_TRUE(test::matches_png(read_image(half0), folder + "/target_halved.png", "stretch_halved"));

    // A cube render target drawn face by face, then sampled along a direction inside each face.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(d->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    keep(cube);
    ASSERT_EQ(d->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    for (u32 face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
        ASSERT_EQ(d->SetRenderTarget(0, surface), D3D_OK);
        surface->Release();
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        draw(d3d9_test::state_rect(-1, -1, 17, 17, 0.5f, faces[face]), 16, 16);
        ASSERT_EQ(d->EndScene(), D3D_OK);
    }
    ASSERT_EQ(d->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(d->SetVertexDeclaration(declaration(s_cube_decl)), D3D_OK);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(TargetCubeVS)), D3D_OK);
    ASSERT_EQ(d->SetPixelShader(pixel_shader(TargetCubePS)), D3D_OK);
    ASSERT_EQ(d->SetTexture(0, cube), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    for (size_t i = 0; i < directions.size(); ++i) {
        const float top = 1 - 2.0f * float(i * 10) / StateSize;
        const float bottom = i + 1 == directions.size() ? -1 : 1 - 2.0f * float(i * 10 + 10) / StateSize;
        const float* dir = directions[i].data();
        const CubeVertex band[] = {{-1, top, 0.5f, dir[0], dir[1], dir[2]},
                                   {1, top, 0.5f, dir[0], dir[1], dir[2]},
                                   {-1, bottom, 0.5f, dir[0], dir[1], dir[2]},
                                   {1, bottom, 0.5f, dir[0], dir[1], dir[2]}};
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, band, sizeof(CubeVertex)), D3D_OK) << log_errors();
    }
    ASSERT_EQ(d->EndScene(), D3D_OK);
    ASSERT_EQ(d->SetTexture(0, nullptr), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/target_cube.png", "target_cube"));
}

// Every colour format a target may have, filled from a constant and read back in the format's own byte
// order: D3DCOLOR formats as B, G, R, A; the float formats as their halves or floats, red first, unclamped.
// A surface GL cannot read is not copied.
TEST_F(GLTargetsTest, ReadBackGivesEachFormatsOwnBytesAndUnreadableSurfacesAreNotCopied) {
    auto halves = [](std::initializer_list<u16> values) {
        std::vector<u8> out;
        for (u16 v : values)
            out.insert(out.end(), {u8(v & 0xFF), u8(v >> 8)});
        return out;
    };
    const float unorm[4] = {64.0f / 255, 128.0f / 255, 192.0f / 255, 1};
    const float five_six[4] = {8.0f / 31, 32.0f / 63, 24.0f / 31, 1};
    const float wide[4] = {0.5f, -2.0f, 0.25f, 1.5f};
    // IEEE 754 halves: 0.5 is 0x3800, -2 0xC000, 0.25 0x3400, 1.5 0x3E00.
    struct Case {
        const char* name;
        D3DFORMAT format;
        const float* constant;
        std::vector<u8> pixel;
    };
    const std::vector<Case> cases = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, unorm, {192, 128, 64, 255}},
        {"R5G6B5", D3DFMT_R5G6B5, five_six, halves({(8 << 11) | (32 << 5) | 24})},
        {"R16F", D3DFMT_R16F, wide, halves({0x3800})},
        {"G16R16F", D3DFMT_G16R16F, wide, halves({0x3800, 0xC000})},
        {"A16B16G16R16F", D3DFMT_A16B16G16R16F, wide, halves({0x3800, 0xC000, 0x3400, 0x3E00})},
        {"R32F", D3DFMT_R32F, wide, d3d9_test::floats_bytes({0.5f})},
        {"G32R32F", D3DFMT_G32R32F, wide, d3d9_test::floats_bytes({0.5f, -2.0f})},
        {"A32B32G32R32F", D3DFMT_A32B32G32R32F, wide, d3d9_test::floats_bytes({0.5f, -2.0f, 0.25f, 1.5f})},
    };
    ASSERT_EQ(d->SetPixelShader(pixel_shader(TargetConstantPS)), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = target_texture(8, 4, c.format);
        ASSERT_TRUE(texture);
        IDirect3DSurface9* target = level0(texture);
        ASSERT_EQ(d->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(d->SetPixelShaderConstantF(0, c.constant, 1), D3D_OK);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        draw(d3d9_test::state_rect(-1, -1, 9, 5, 0.5f, 0xFFFFFFFF), 8, 4);
        ASSERT_EQ(d->EndScene(), D3D_OK);
        u32 pitch = 0;
        const std::vector<u8> bytes = read_target(target, pitch);
        ASSERT_EQ(bytes.size(), size_t(pitch) * 4);
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 8; ++x) {
                const u8* p = bytes.data() + y * pitch + x * c.pixel.size();
                ASSERT_EQ(std::vector<u8>(p, p + c.pixel.size()), c.pixel) << "pixel " << x << ", " << y;
            }
    }

    // A copy from a surface GL cannot read (a compressed texture level) fails with an error and leaves the
    // target as it was.
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(d->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, &dxt, nullptr), D3D_OK);
    IDirect3DSurface9* target = level0(target_texture(16, 16, D3DFMT_A8R8G8B8));
    ASSERT_EQ(d->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0), D3D_OK);
    EXPECT_EQ(d->StretchRect(level0(keep(dxt)), nullptr, target, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_NE(log_errors().find("StretchRect from #"), std::string::npos) << log_errors();
    u32 pitch = 0;
    const std::vector<u8> bytes = read_target(target, pitch);
    ASSERT_EQ(bytes.size(), size_t(pitch) * 16);
    for (size_t i = 0; i < bytes.size(); i += 4)
        ASSERT_EQ(std::vector<u8>(bytes.begin() + i, bytes.begin() + i + 4), (std::vector<u8>{0x99, 0x66, 0x33, 0xFF}));
}

// A reset to another size: the managed vertex buffer keeps the scene's vertices, and the render target and
// depth stencil made again after it draw the scene as before.
TEST_F(GLTargetsTest, AfterAResizeBuffersKeepTheirBytesAndRecreatedTargetsRender) {
    const std::string folder = test::cwd() + "/ref";
    const StateCase scene = d3d9_test::depth_scene();
    ASSERT_TRUE(d3d9_test::make_state_references({scene}, folder));
    std::vector<StateDeviceVertex> vertices;
    for (const StateDraw& s : scene.draws)
        for (const StateDeviceVertex& v : d3d9_test::device_vertices(s.vertices, StateSize, StateSize))
            vertices.push_back(v);
    const u32 size = u32(vertices.size() * sizeof(StateDeviceVertex));
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices.data(), size);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    auto render = [&](const char* name) {
        SCOPED_TRACE(name);
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(d->CreateTexture(StateSize, StateSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   &texture, nullptr),
                  D3D_OK);
        ASSERT_EQ(d->CreateDepthStencilSurface(StateSize, StateSize, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                               nullptr),
                  D3D_OK);
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D_OK);
        ASSERT_EQ(d->GetRenderTarget(0, &back), D3D_OK);
        ASSERT_EQ(d->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(d->SetDepthStencilSurface(depth), D3D_OK);
        ASSERT_EQ(d->SetStreamSource(0, buffer, 0, sizeof(StateDeviceVertex)), D3D_OK);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, scene.clear, 1, 0), D3D_OK);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, u32(vertices.size() / 3)), D3D_OK) << log_errors();
        ASSERT_EQ(d->EndScene(), D3D_OK);
        EXPECT_TRUE(test::matches_png(read_image(target), folder + "/target_scene.png", name));
        // Default-pool objects go before a reset.
        ASSERT_EQ(d->SetRenderTarget(0, back), D3D_OK);
        back->Release();
        ASSERT_EQ(d->SetDepthStencilSurface(nullptr), D3D_OK);
        ASSERT_EQ(d->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
        target->Release();
        texture->Release();
        depth->Release();
    };
    render("before_reset");
    release_all();
    D3DPRESENT_PARAMETERS bigger = d3d9_test::gl_parameters(96, 80, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    ASSERT_EQ(d->Reset(&bigger), D3D_OK) << log_errors();
    use_shaders();
    render("after_reset");
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    buffer->Release();
}

} // namespace
