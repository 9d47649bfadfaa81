// The render device's built-in defaults: the declaration, vertex program and fragment shader as the device
// receives them, made with the white texture.
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include "VideoTestSupport.h"

namespace {

using video_test::RenderRig;

// What the device must receive, field by field (D3DDECLTYPE_FLOAT3 2, D3DDECLTYPE_D3DCOLOR 4,
// D3DDECLTYPE_UNUSED 17, D3DDECLUSAGE_POSITION 0, D3DDECLUSAGE_COLOR 10).
struct ElementFields {
    u32 stream, offset, type, method, usage, usage_index;
    bool operator==(const ElementFields&) const = default;
};
const std::vector<ElementFields> s_default_elements = {
    {0, 0, 2, 0, 0, 0}, {0, 12, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
const std::vector<u32> s_default_vertex_tokens = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A, 0x900F0001, 0x00000014, 0x800F0009,
    0x90E40000, 0xA0E40003, 0x00000001, 0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF};
const std::vector<u32> s_default_pixel_tokens = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};

std::vector<ElementFields> elements_on_device(IDirect3DVertexDeclaration9* decl) {
    UINT count = 0;
    if (!decl || FAILED(decl->GetDeclaration(nullptr, &count)))
        return {};
    std::vector<D3DVERTEXELEMENT9> elements(count);
    decl->GetDeclaration(elements.data(), &count);
    std::vector<ElementFields> out;
    for (const D3DVERTEXELEMENT9& e : elements)
        out.push_back({e.Stream, e.Offset, e.Type, e.Method, e.Usage, e.UsageIndex});
    return out;
}

template <class Shader9> std::vector<u32> tokens_on_device(Shader9* shader) {
    UINT size = 0;
    if (!shader || FAILED(shader->GetFunction(nullptr, &size)))
        return {};
    std::vector<u32> out(size / 4);
    shader->GetFunction(out.data(), &size);
    return out;
}

u32 count_calls(const d3d9::NullBackend& null, d3d9::Method method) {
    u32 n = 0;
    for (u32 i = 0; i < null.call_count(); ++i)
        n += null.call(i).method == method;
    return n;
}

TEST(RenderDefaults, TheDefaultsReachTheDeviceAsListed) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    RenderDX9& render = *rig.render;
    EXPECT_EQ(render.override_texture(), nullptr);
    rig.null->clear_calls();
    ASSERT_TRUE(render.create_defaults());

    VertexDeclDX9* decl = render.default_vertex_decl();
    VertexProgDX9* prog = render.default_vertex_prog();
    FragmentShaderDX9* shader = render.default_fragment_shader();
    ASSERT_TRUE(decl && prog && shader);
    EXPECT_STREQ(decl->name().text(), "Default:vdecl");
    EXPECT_STREQ(prog->name().text(), "Default:vprog");
    EXPECT_STREQ(shader->name().text(), "Default:fshader");
    EXPECT_EQ(elements_on_device(decl->d3d_decl()), s_default_elements);
    EXPECT_EQ(tokens_on_device(shader->d3d_shader()), s_default_pixel_tokens);
    // The data lengths: 24, 72 and 20 bytes.
    EXPECT_EQ(decl->device_memory(), 24u);
    EXPECT_EQ(prog->code_size(), 72u);
    EXPECT_EQ(shader->code_size(), 20u);

    // The program reaches the device at its first bind.
    EXPECT_EQ(count_calls(*rig.null, d3d9::methodCreateVertexShader), 0u);
    ASSERT_TRUE(prog->set());
    EXPECT_EQ(tokens_on_device(prog->d3d_shader()), s_default_vertex_tokens);
    rig.device()->SetVertexShader(nullptr);
    EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
}

TEST(RenderDefaults, TheWhiteTextureIsEightByEightOpaqueWhite) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    EXPECT_EQ(rig.render->override_texture(), nullptr);
    ASSERT_TRUE(rig.render->create_defaults());
    TextureDX9* white = rig.render->override_texture();
    ASSERT_NE(white, nullptr);
    EXPECT_STREQ(white->name().text(), "RenderDX9:white-texture");
    IDirect3DBaseTexture9* base = white->base_texture();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_EQ(base->GetLevelCount(), 1u);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(base->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture)), S_OK);
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    texture->Release();
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    u32 pitch = 0;
    const u8* bytes = d3d9::NullBackend::level_bytes(base, 0, 0, &pitch);
    ASSERT_NE(bytes, nullptr);
    u32 white_bytes = 0;
    for (u32 row = 0; row < 8; ++row)
        for (u32 i = 0; i < 8 * 4; ++i)
            white_bytes += bytes[row * pitch + i] == 0xFF;
    EXPECT_EQ(white_bytes, 256u);
}

TEST(RenderDefaults, DestroyingTheDefaultsLeavesNothingOnTheDeviceAndTheyCanBeMadeAgain) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 objects = rig.null->objects();
    ASSERT_TRUE(rig.render->create_defaults());
    // The declaration, the pixel shader and the texture; the program waits for its first bind.
    EXPECT_EQ(rig.null->objects(), objects + 3);
    // Made again, the earlier ones go first.
    ASSERT_TRUE(rig.render->create_defaults());
    EXPECT_EQ(rig.null->objects(), objects + 3);
    ASSERT_TRUE(rig.render->default_vertex_prog()->set());
    rig.device()->SetVertexShader(nullptr);
    rig.render->destroy_defaults();
    EXPECT_EQ(rig.render->default_vertex_decl(), nullptr);
    EXPECT_EQ(rig.render->default_vertex_prog(), nullptr);
    EXPECT_EQ(rig.render->default_fragment_shader(), nullptr);
    EXPECT_EQ(rig.render->override_texture(), nullptr);
    EXPECT_EQ(rig.null->objects(), objects);
    rig.render->destroy_defaults();

    // The render's end takes defaults still made with it (the rig checks that nothing leaks).
    ASSERT_TRUE(rig.render->create_defaults());
}

TEST(RenderDefaults, ADefaultThatFailsIsLeftOutAndAWhiteTextureThatFailsIsReleased) {
    struct Case {
        const char* name;
        d3d9::Method method;
        bool decl, prog, shader, white;
        const char* error; // on "RenderDX9" or the class's channel, before the result text
        const char* channel;
    };
    const Case cases[] = {
        {"declaration", d3d9::methodCreateVertexDeclaration, false, true, true, true, "failed to create DX9 vdecl:\n",
         "VertexDeclDX9"},
        {"fragment shader", d3d9::methodCreatePixelShader, true, true, false, true,
         "failed to create DX9 pixel-shader:\n", "FragmentShaderDX9"},
        {"white texture creation", d3d9::methodCreateTexture, true, true, true, false, "failed to create texture:\n",
         "TextureDX9"},
        {"white texture lock", d3d9::methodTextureLockRect, true, true, true, false, "LockRect failed:\n",
         "TextureDX9"},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderRig rig;
        ASSERT_TRUE(rig.ready());
        const u32 objects = rig.null->objects();
        log.clear();
        ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_OUTOFMEMORY));
        EXPECT_FALSE(rig.render->create_defaults());
        EXPECT_EQ(rig.render->default_vertex_decl() != nullptr, c.decl);
        EXPECT_EQ(rig.render->default_vertex_prog() != nullptr, c.prog);
        EXPECT_EQ(rig.render->default_fragment_shader() != nullptr, c.shader);
        EXPECT_EQ(rig.render->override_texture() != nullptr, c.white);
        // Only what was made lives on the device: a texture that could not be locked is gone.
        EXPECT_EQ(rig.null->objects(), objects + u32(c.decl) + u32(c.shader) + u32(c.white));
        const std::vector<std::string> errors = video_test::errors(log, c.channel);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], std::string(c.error) + Direct3D9::error_text(E_OUTOFMEMORY) + "\n");
        rig.render->destroy_defaults();
        EXPECT_EQ(rig.null->objects(), objects);
    }
}

} // namespace
