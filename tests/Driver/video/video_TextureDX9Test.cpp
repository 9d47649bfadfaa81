// Textures on the render device: creation of every type, device memory, locks, binding, the process-wide
// list with its handles, the reset of the default pool, the dump and the pixel-format names.
#include "TextureTestSupport.h"

#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_PixelFormat.h"

#include <functional>
#include <memory>

namespace {

using video_test::RenderRig;

std::unique_ptr<TextureDX9> new_texture(RenderRig& rig, const char* name, bool dynamic = false) {
    return std::unique_ptr<TextureDX9>(dynamic ? rig.render->create_dynamic_texture(name)
                                               : rig.render->create_texture(name));
}

D3DSURFACE_DESC texture_level_desc(const TextureDX9& t, u32 level) {
    D3DSURFACE_DESC desc = {};
    if (t.texture())
        t.texture()->GetLevelDesc(level, &desc);
    else if (t.cube_texture())
        t.cube_texture()->GetLevelDesc(level, &desc);
    return desc;
}

u32 texture_refs(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST(TextureDX9Create, EachTypeMakesItsObjects) {
    struct Case {
        const char* name;
        u32 type, format, width, height;
        i32 levels;
        bool dynamic;
        // what the device made
        u32 height_made, level_count;
        DWORD usage;
        D3DPOOL pool;
    };
    const Case cases[] = {
        {"1D: height and levels forced to 1", Texture::type1D, D3DFMT_A8R8G8B8, 16, 4, 3, false, 1, 1, 0,
         D3DPOOL_MANAGED},
        {"2D, the full chain", Texture::type2D, D3DFMT_A8R8G8B8, 16, 8, 0, false, 8, 5, 0, D3DPOOL_MANAGED},
        {"2D, automatic mip-maps", Texture::type2D, D3DFMT_A8R8G8B8, 16, 16, -1, false, 16, 1, D3DUSAGE_AUTOGENMIPMAP,
         D3DPOOL_MANAGED},
        {"2D DXT5, two levels", Texture::type2D, D3DFMT_DXT5, 16, 16, 2, false, 16, 2, 0, D3DPOOL_MANAGED},
        {"2D dynamic", Texture::type2D, D3DFMT_A8R8G8B8, 8, 8, 1, true, 8, 1, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT},
        {"cube", Texture::typeCube, D3DFMT_A8R8G8B8, 8, 8, 0, false, 8, 4, 0, D3DPOOL_MANAGED},
    };
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto t = new_texture(rig, "t", c.dynamic);
        ASSERT_TRUE(t->create(c.type, c.format, c.width, c.height, c.levels));
        EXPECT_EQ(t->type(), c.type);
        EXPECT_EQ(t->format(), c.format);
        EXPECT_EQ(t->width(), c.width);
        EXPECT_EQ(t->height(), c.height_made);
        ASSERT_NE(t->base_texture(), nullptr);
        EXPECT_EQ(t->base_texture()->GetLevelCount(), c.level_count);
        const D3DSURFACE_DESC desc = texture_level_desc(*t, 0);
        EXPECT_EQ(desc.Height, c.height_made);
        EXPECT_EQ(desc.Usage, c.usage);
        EXPECT_EQ(desc.Pool, c.pool);
        EXPECT_EQ(t->cube_texture() != nullptr, c.type == Texture::typeCube);
        // A dynamic texture holds its level 0; the others hold no surface.
        EXPECT_EQ(t->surface() != nullptr, c.dynamic);
        if (c.levels == -1) {
            EXPECT_EQ(t->base_texture()->GetAutoGenFilterType(), D3DTEXF_LINEAR);
        }
        const std::string raw = log.raw_text();
        if (c.type == Texture::type1D)
            EXPECT_EQ(raw, "1D texture (16x1) format: 21\n");
        else
            EXPECT_EQ(raw, "");
    }
}

TEST(TextureDX9Create, DepthStencilTexturesNeedTheirType) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto depth = new_texture(rig, "depth");
    ASSERT_TRUE(depth->create(Texture::typeDepthStencil, D3DFMT_D16, 64, 32, 0));
    EXPECT_TRUE(depth->_is_depthstencil());
    ASSERT_NE(depth->surface(), nullptr);
    EXPECT_EQ(depth->base_texture(), nullptr);
    D3DSURFACE_DESC desc = {};
    depth->surface()->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DEPTHSTENCIL);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_TRUE(depth->bind_as_depth_stencil());
    EXPECT_EQ(asserts.count(), 0u);

    auto wrong = new_texture(rig, "wrong");
    EXPECT_FALSE(wrong->create(Texture::type2D, D3DFMT_D16, 64, 32, 1));
    EXPECT_TRUE(asserts.fired("t == typeDepthStencil"));
    EXPECT_EQ(wrong->surface(), nullptr);
    EXPECT_EQ(wrong->base_texture(), nullptr);
    // A colour texture is no depth stencil.
    asserts.clear();
    auto colour = new_texture(rig, "colour");
    ASSERT_TRUE(colour->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1));
    EXPECT_FALSE(colour->_is_depthstencil());
    EXPECT_FALSE(colour->bind_as_depth_stencil());
    EXPECT_TRUE(asserts.fired("_surf9"));
}

TEST(TextureDX9Create, DeviceMemoryCountsEveryLevel) {
    struct Case {
        u32 format, width, height, levels, bytes;
    };
    const Case cases[] = {
        // 32,768 + 8,192 + 2,048 + 512 + 128 + 32 + 8 + 8 + 8
        {D3DFMT_DXT1, 256, 256, 0, 43704}, {D3DFMT_DXT5, 4, 4, 3, 48},
        {D3DFMT_DXT3, 8, 8, 2, 80},        {D3DFMT_A8R8G8B8, 4, 2, 0, 40}, // stops after the level of height 1
        {D3DFMT_A8B8G8R8, 8, 8, 1, 256},   {D3DFMT_R8G8B8, 2, 2, 0, 20},
        {D3DFMT_X8R8G8B8, 8, 8, 1, 0}, // other formats count nothing
        {D3DFMT_D16, 8, 8, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureDX9::device_bytes(c.format, c.width, c.height, c.levels), c.bytes)
            << c.format << " " << c.width << "x" << c.height;

    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto t = new_texture(rig, "big");
    ASSERT_TRUE(t->create(Texture::type2D, D3DFMT_DXT1, 256, 256, 0));
    EXPECT_EQ(t->device_memory(), 43704u);
    EXPECT_EQ(t->system_memory(), u32(sizeof(TextureDX9)));
}

TEST(TextureDX9Create, DeviceFailuresAreLoggedAndLeaveNothing) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto t = new_texture(rig, "t");
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateTexture, 1, E_OUTOFMEMORY));
    EXPECT_FALSE(t->create(Texture::type2D, D3DFMT_A8R8G8B8, 8, 8, 1));
    const std::string text = Direct3D9::error_text(E_OUTOFMEMORY);
    const std::vector<std::string> both = {"failed to create texture:\n" + text + "\n",
                                           "CreateTexture failed:\n" + text + "\n"};
    EXPECT_EQ(video_test::errors(log, "TextureDX9"), both);
    EXPECT_EQ(t->base_texture(), nullptr);

    log.clear();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateCubeTexture, 1, E_OUTOFMEMORY));
    EXPECT_FALSE(t->create(Texture::typeCube, D3DFMT_A8R8G8B8, 8, 8, 1));
    EXPECT_EQ(video_test::errors(log, "TextureDX9"), std::vector<std::string>{both[1]});

    log.clear();
    EXPECT_FALSE(t->create(7, D3DFMT_A8R8G8B8, 8, 8, 1));
    EXPECT_EQ(video_test::errors(log, "TextureDX9"),
              std::vector<std::string>{"CreateTexture failed:\n" + std::string(Direct3D9::error_text(E_FAIL)) + "\n"});

    // Lock failures give null and pitch 0.
    ASSERT_TRUE(t->create(Texture::type2D, D3DFMT_A8R8G8B8, 8, 8, 1));
    log.clear();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodTextureLockRect, 1, D3DERR_INVALIDCALL));
    u32 pitch = 99;
    EXPECT_EQ(t->lock(0, &pitch), nullptr);
    EXPECT_EQ(pitch, 0u);
    EXPECT_EQ(
        video_test::errors(log, "TextureDX9"),
        std::vector<std::string>{"LockRect failed:\n" + std::string(Direct3D9::error_text(D3DERR_INVALIDCALL)) + "\n"});
}

TEST(TextureDX9Lock, LevelsAndFacesLockTheirOwnBytes) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto flat = new_texture(rig, "flat");
    ASSERT_TRUE(flat->create(Texture::type2D, D3DFMT_DXT1, 8, 8, 0));
    u32 pitch = 0;
    u8* bits = static_cast<u8*>(flat->lock(1, &pitch));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(pitch, 8u); // one row of one 4x4 block
    memset(bits, 0xAB, 8);
    EXPECT_TRUE(flat->unlock(1));
    u32 size = 0;
    const u8* stored = d3d9::NullBackend::level_bytes(flat->base_texture(), 0, 1, nullptr, &size);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(std::vector<u8>(stored, stored + 8), std::vector<u8>(8, 0xAB));

    auto cube = new_texture(rig, "cube");
    ASSERT_TRUE(cube->create(Texture::typeCube, D3DFMT_A8R8G8B8, 4, 4, 1));
    bits = static_cast<u8*>(cube->lock_face(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &pitch));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(pitch, 16u);
    bits[0] = 7;
    EXPECT_TRUE(cube->unlock_face(D3DCUBEMAP_FACE_NEGATIVE_Y, 0));
    EXPECT_EQ(d3d9::NullBackend::level_bytes(cube->base_texture(), 3, 0)[0], 7);
    EXPECT_EQ(d3d9::NullBackend::level_bytes(cube->base_texture(), 2, 0)[0], 0);

    // The wrong kind of lock is the missing member's assertion.
    EXPECT_EQ(cube->lock(0, &pitch), nullptr);
    EXPECT_TRUE(asserts.fired("_tex9"));
    EXPECT_EQ(flat->lock_face(0, 0, &pitch), nullptr);
    EXPECT_TRUE(asserts.fired("_cubetex9"));
}

TEST(TextureDX9RenderTarget, FacesOfACubeTargetHoldOneSurface) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    // The device's back buffer, wrapped, to bind again before the cube goes.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(rig.device()->GetRenderTarget(0, &back), D3D_OK);
    TextureDX9 wrapper(back, rig.render.get());
    EXPECT_EQ(wrapper.type(), u32(Texture::type2D));
    EXPECT_EQ(wrapper.width(), 256u);
    EXPECT_EQ(wrapper.height(), 128u);
    EXPECT_STREQ(wrapper.name().text(), "TextureDX9:SURF");

    auto cube = new_texture(rig, "env");
    ASSERT_TRUE(cube->create_render_target(Texture::typeCube, D3DFMT_A8R8G8B8, 16, 16));
    EXPECT_TRUE(cube->is_render_target());
    ASSERT_NE(cube->surface(), nullptr);
    D3DSURFACE_DESC desc = {};
    cube->surface()->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    ASSERT_TRUE(cube->bind_face_as_render_target(D3DCUBEMAP_FACE_POSITIVE_X));
    const u32 held = texture_refs(cube->cube_texture());
    for (u32 face = 1; face < 6; ++face) {
        ASSERT_TRUE(cube->bind_face_as_render_target(face));
        EXPECT_EQ(texture_refs(cube->cube_texture()), held) << "face " << face;
        IDirect3DSurface9* expected = nullptr;
        cube->cube_texture()->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &expected);
        EXPECT_EQ(cube->surface(), expected);
        EXPECT_EQ(rig.null->render_target(), static_cast<d3d9::Surface*>(expected));
        expected->Release();
    }
    // A second creation of a target that holds one is refused.
    EXPECT_FALSE(cube->create_render_target(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4));
    EXPECT_TRUE(asserts.fired("!_surf9"));
    ASSERT_TRUE(wrapper.bind_as_render_target());
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(rig.device()->GetDepthStencilSurface(&depth), D3D_OK);
    TextureDX9 depth_wrapper(depth, rig.render.get());
    EXPECT_EQ(depth_wrapper.type(), u32(Texture::typeDepthStencil));
    EXPECT_EQ(depth_wrapper.device_memory(), 0u);
}

TEST(TextureDX9RenderTarget, StretchRectCopiesIntoTheDestination) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto source = new_texture(rig, "source");
    auto dest = new_texture(rig, "dest");
    ASSERT_TRUE(source->create_render_target(Texture::type2D, D3DFMT_A8R8G8B8, 2, 2));
    ASSERT_TRUE(dest->create_render_target(Texture::type2D, D3DFMT_A8R8G8B8, 2, 2));
    const u32 pixels[4] = {1, 2, 3, 4};
    ASSERT_TRUE(d3d9::NullBackend::put_pixels(source->surface(), pixels, 8));
    EXPECT_TRUE(source->stretch_rect(dest->ref()));
    EXPECT_EQ(memcmp(d3d9::NullBackend::bytes_of(dest->surface()), pixels, sizeof(pixels)), 0);
    EXPECT_FALSE(source->stretch_rect(Texture_ref{}));
    EXPECT_TRUE(asserts.fired("dst"));
}

TEST(TextureDX9Bind, FailedBindingsAreLoggedWithTheCall) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto flat = new_texture(rig, "flat");
    auto cube = new_texture(rig, "cube");
    auto depth = new_texture(rig, "depth");
    ASSERT_TRUE(flat->create_render_target(Texture::type2D, D3DFMT_A8R8G8B8, 8, 8));
    ASSERT_TRUE(cube->create_render_target(Texture::typeCube, D3DFMT_A8R8G8B8, 8, 8));
    ASSERT_TRUE(depth->create(Texture::typeDepthStencil, D3DFMT_D24S8, 8, 8, 0));
    const std::string text = Direct3D9::error_text(E_FAIL);
    struct Case {
        d3d9::Method method;
        std::function<bool()> bind;
        std::string error;
    };
    const Case cases[] = {
        {d3d9::methodSetTexture, [&] { return flat->bind(1); }, "SetTexture failed:\n" + text + "\n"},
        {d3d9::methodSetRenderTarget, [&] { return flat->bind_as_render_target(); },
         "SetRenderTarget failed:\n" + text + "\n"},
        {d3d9::methodCubeGetCubeMapSurface, [&] { return cube->bind_face_as_render_target(2); },
         "GetCubeMapSurface failed:\n" + text + "\n"},
        {d3d9::methodSetRenderTarget, [&] { return cube->bind_face_as_render_target(2); },
         "SetRenderTarget failed:\n" + text + "\n"},
        {d3d9::methodSetDepthStencilSurface, [&] { return depth->bind_as_depth_stencil(); },
         "SetDepthStencilSurface failed:\n" + text + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_TRUE(c.bind());
        log.clear();
        ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_FAIL));
        EXPECT_FALSE(c.bind());
        EXPECT_EQ(video_test::errors(log, "TextureDX9"), std::vector<std::string>{c.error});
        d3d9::clear_failures();
    }
    EXPECT_EQ(rig.null->texture(1), d3d9::texture_object(flat->base_texture()));
}

TEST(TextureDX9List, TexturesJoinInOrderAndTheirHandlesNameThem) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 before = TextureDX9::count();
    auto a = new_texture(rig, "a");
    auto b = new_texture(rig, "b");
    auto c = new_texture(rig, "c");
    ASSERT_EQ(TextureDX9::count(), before + 3);
    EXPECT_EQ(TextureDX9::at(before + 1), b.get());
    EXPECT_EQ(Handle::get(b->ref().handle), static_cast<Texture*>(b.get()));
    const Texture_ref gone = b->ref();
    b.reset();
    EXPECT_EQ(TextureDX9::count(), before + 2);
    EXPECT_EQ(TextureDX9::at(before), a.get());
    EXPECT_EQ(TextureDX9::at(before + 1), c.get());
    EXPECT_EQ(Handle::get(gone.handle), nullptr);
    EXPECT_EQ(TextureDX9::at(before + 2), nullptr);
}

TEST(TextureDX9Reset, DefaultPoolTexturesAreMadeAgainAfterAReset) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto dynamic = new_texture(rig, "dynamic", true);
    auto target = new_texture(rig, "target");
    auto depth = new_texture(rig, "depth");
    auto managed = new_texture(rig, "managed");
    ASSERT_TRUE(dynamic->create(Texture::type2D, D3DFMT_A8R8G8B8, 16, 8, 2));
    ASSERT_TRUE(target->create_render_target(Texture::type2D, D3DFMT_X8R8G8B8, 32, 32));
    ASSERT_TRUE(depth->create(Texture::typeDepthStencil, D3DFMT_D24S8, 32, 32, 0));
    ASSERT_TRUE(managed->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1));
    u8* bits = static_cast<u8*>(managed->lock(0, nullptr));
    ASSERT_NE(bits, nullptr);
    memset(bits, 0x5A, 64);
    managed->unlock(0);
    IDirect3DBaseTexture9* managed_before = managed->base_texture();

    D3DPRESENT_PARAMETERS p = rig.null->parameters();
    // Not one default-pool texture may live through the reset itself.
    EXPECT_EQ(rig.device()->Reset(&p), D3DERR_INVALIDCALL);
    TextureDX9::release_all_for_reset();
    EXPECT_EQ(dynamic->base_texture(), nullptr);
    EXPECT_EQ(dynamic->surface(), nullptr);
    EXPECT_EQ(target->surface(), nullptr);
    EXPECT_EQ(depth->surface(), nullptr);
    EXPECT_EQ(managed->base_texture(), managed_before);
    p = rig.null->parameters();
    ASSERT_EQ(rig.device()->Reset(&p), D3D_OK);
    const u32 calls = rig.null->call_count();
    TextureDX9::restore_all();

    ASSERT_NE(dynamic->base_texture(), nullptr);
    EXPECT_EQ(dynamic->base_texture()->GetLevelCount(), 2u);
    D3DSURFACE_DESC desc = texture_level_desc(*dynamic, 0);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
    EXPECT_NE(dynamic->surface(), nullptr);
    EXPECT_NE(dynamic->lock(1, nullptr), nullptr);
    dynamic->unlock(1);
    ASSERT_NE(target->surface(), nullptr);
    EXPECT_TRUE(target->is_render_target());
    EXPECT_EQ(texture_level_desc(*target, 0).Format, D3DFMT_X8R8G8B8);
    ASSERT_NE(depth->surface(), nullptr);
    EXPECT_TRUE(depth->bind_as_depth_stencil());
    EXPECT_EQ(managed->base_texture(), managed_before);
    EXPECT_EQ(d3d9::NullBackend::level_bytes(managed->base_texture(), 0, 0)[63], 0x5A);
    // The textures with a plain texture object are preloaded.
    u32 preloads = 0;
    for (const std::string& call : rig.calls_since(calls))
        preloads += call.rfind("Resource9::PreLoad", 0) == 0;
    EXPECT_EQ(preloads, 3u);
    // Restoring twice makes nothing new; the next reset works the same way.
    IDirect3DSurface9* target_surface = target->surface();
    TextureDX9::restore_all();
    EXPECT_EQ(target->surface(), target_surface);
    TextureDX9::release_all_for_reset();
    p = rig.null->parameters();
    EXPECT_EQ(rig.device()->Reset(&p), D3D_OK);
    TextureDX9::restore_all();
    EXPECT_NE(dynamic->base_texture(), nullptr);
}

TEST(TextureDX9Dump, PrintsNameSizeAndFormatName) {
    test::LogSession log;
    RenderRig rig;
    ASSERT_TRUE(rig.ready());
    auto t = new_texture(rig, "stone");
    ASSERT_TRUE(t->create(Texture::type2D, D3DFMT_DXT5, 16, 8, 1));
    t->dump(0);
    EXPECT_EQ(log.raw_text(), "stone   16 x 8  DXT5\n");
    log.clear();
    t->dump(1);
    EXPECT_EQ(log.raw_text(), "");
}

TEST(PixelFormatName, TheTableNamesItsFormats) {
    const std::pair<u32, const char*> cases[] = {
        {21, "A8R8G8B8"},
        {22, "X8R8G8B8"},
        {23, "R5G6B5"},
        {24, "X1R5G5B5"},
        {25, "A1R5G5B5"},
        {26, "A4R4G4B4"},
        {0x31545844, "DXT1"},
        {0x33545844, "DXT3"},
        {0x35545844, "DXT5"},
        {75, "D24S8"},
        {80, "D16"},
        {1001, "Palette8bit"},
        {1002, "Palette4bit"},
        {1003, "PVRT-II4bppRGB"},
        {1004, "PVRT-II4bppRGBA"},
        {1005, "PVRT-II2bppRGB"},
        {1006, "PVRT-II2bppRGBA"},
        {0, "<unknown>"},
        {7, "<unknown>"},
        {0x32545844, "<unknown>"}, // DXT2
        {1007, "<unknown>"},
    };
    for (const auto& [format, name] : cases)
        EXPECT_STREQ(PixelFormat::name(format), name) << format;
}

} // namespace
