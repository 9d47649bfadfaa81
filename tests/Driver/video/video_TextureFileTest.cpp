// Texture files: compiled "Texture" records with DDS files from ImageMagick, nvcompress and the Python
// DDS tool, checked level by level against the layout that tool reads; deferred stream-in; DDS saves read
// back by the Python tool; render targets saved as TGA (decoded by ImageMagick) and as float DDS files.
#include "TextureTestSupport.h"

#include "Core/io/io_FileSystem.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "tools/texture_writer.h"

#include <cmath>
#include <map>
#include <memory>

namespace {

using texture_test::fixture;
using texture_test::layout_of;
using texture_test::record;
using video_test::RenderRig;

struct TextureLoadRig {
    TextureLoadRig() { EXPECT_TRUE(rig.ready()); }
    ~TextureLoadRig() {
        textures.clear();
        RenderDX9::destroy_white_texture();
    }
    TextureDX9* make(const char* name = "tex") {
        textures.emplace_back(rig.render->create_texture(name));
        return textures.back().get();
    }
    bool load(TextureDX9* t, const std::vector<u8>& bytes, u32* consumed = nullptr) {
        InMemStream stream(bytes.data(), u32(bytes.size()));
        const bool ok = t->load(stream);
        if (consumed)
            *consumed = stream.position();
        return ok;
    }
    std::vector<std::string> errors() { return video_test::errors(log, "TextureDX9"); }

    test::LogSession log;
    test::AssertRecorder asserts;
    RenderRig rig;
    std::vector<std::unique_ptr<TextureDX9>> textures;
};

// Every level the Python reader found is in the texture, byte for byte; faces it did not find are zero.
void expect_levels_match(const TextureDX9& t, const std::string& name) {
    const texture_test::Layout layout = layout_of(name);
    const std::vector<u8> file = fixture(name);
    ASSERT_FALSE(layout.levels.empty()) << name;
    bool listed[6] = {};
    for (const texture_test::Level& l : layout.levels) {
        SCOPED_TRACE(testing::Message() << name << " face " << l.face << " level " << l.level);
        listed[l.face] = true;
        u32 size = 0;
        const u8* bytes = d3d9::NullBackend::level_bytes(t.base_texture(), l.face, l.level, nullptr, &size);
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(size, l.size);
        ASSERT_LE(u64(l.offset) + l.size, file.size());
        EXPECT_EQ(memcmp(bytes, file.data() + l.offset, l.size), 0);
    }
    if (t.type() != Texture::typeCube)
        return;
    for (u32 face = 0; face < 6; ++face) {
        if (listed[face])
            continue;
        for (u32 level = 0; level < t.base_texture()->GetLevelCount(); ++level) {
            u32 size = 0;
            const u8* bytes = d3d9::NullBackend::level_bytes(t.base_texture(), face, level, nullptr, &size);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::vector<u8>(bytes, bytes + size), std::vector<u8>(size, 0)) << "face " << face;
        }
    }
}

TEST(TextureFileLoad, FixturesLoadLevelForLevel) {
    struct Case {
        const char* name;
        u32 type, format, levels;
    };
    const Case cases[] = {
        {"im_rgba_mips", Texture::type2D, D3DFMT_A8R8G8B8, 6}, {"im_rgba", Texture::type2D, D3DFMT_A8R8G8B8, 1},
        {"im_dxt1_mips", Texture::type2D, D3DFMT_DXT1, 7},     {"im_dxt5_mips", Texture::type2D, D3DFMT_DXT5, 6},
        {"im_dxt5", Texture::type2D, D3DFMT_DXT5, 1},          {"nv_dxt1_mips", Texture::type2D, D3DFMT_DXT1, 7},
        {"nv_dxt3_mips", Texture::type2D, D3DFMT_DXT3, 6},     {"nv_dxt5", Texture::type2D, D3DFMT_DXT5, 1},
        {"nv_rgba_mips", Texture::type2D, D3DFMT_A8R8G8B8, 6}, {"py_cube_px_nz", Texture::typeCube, D3DFMT_A8R8G8B8, 2},
        {"py_cube_dxt1", Texture::typeCube, D3DFMT_DXT1, 4},   {"py_line64x1", Texture::type1D, D3DFMT_A8R8G8B8, 1},
        {"py_pixel1x1", Texture::type2D, D3DFMT_A8R8G8B8, 1},  {"py_dxt5_4x4", Texture::type2D, D3DFMT_DXT5, 3},
        {"py_pitch_lie", Texture::type2D, D3DFMT_A8R8G8B8, 4},
    };
    TextureLoadRig r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.log.clear();
        TextureDX9* t = r.make(c.name);
        const std::vector<u8> dds = fixture(c.name);
        ASSERT_FALSE(dds.empty());
        u32 consumed = 0;
        ASSERT_TRUE(r.load(t, record(dds, 16, 0, {3, 4, 1, 3}), &consumed));
        EXPECT_EQ(r.errors(), std::vector<std::string>{});
        EXPECT_EQ(t->type(), c.type);
        EXPECT_EQ(t->format(), c.format);
        ASSERT_NE(t->base_texture(), nullptr);
        EXPECT_EQ(t->base_texture()->GetLevelCount(), c.levels);
        EXPECT_EQ(consumed, 20 + dds.size() + 4);
        EXPECT_EQ(t->address_u(), 3u);
        EXPECT_EQ(t->address_v(), 4u);
        EXPECT_EQ(t->min_filter(), 1u);
        EXPECT_EQ(t->mag_filter(), 1u);
        EXPECT_EQ(t->mip_filter(), 3u);
        EXPECT_EQ(t->flags() & TextureDX9::flagFirstLoad, 0);
        expect_levels_match(*t, c.name);
        if (c.type == Texture::type1D) {
            EXPECT_EQ(r.log.raw_text(), "1D texture (64x1) format: 21\n");
        }
    }
    EXPECT_EQ(r.asserts.count(), 0u);
}

TEST(TextureFileLoad, RefusedFilesLeaveNoDeviceObjects) {
    struct Case {
        const char* name;
        std::string error;
    };
    const Case cases[] = {
        {"im_rgb24", "unsupported bpp (24), aborting load\n"},
        {"py_rgb24", "unsupported bpp (24), aborting load\n"},
        {"py_bad_fourcc", "unsupported four-CC code (ATI2)\n"},
        {"py_truncated_dxt1", "premature end of the DDS data of \"tex\", aborting load\n"},
        {"py_truncated_header", "premature end of the DDS data of \"tex\", aborting load\n"},
        {"py_linear_lie", "premature end of the DDS data of \"tex\", aborting load\n"},
        {"py_zero_width", "unsupported DDS size (0 x 8, 1 levels), aborting load\n"},
        {"py_too_many_mips", "unsupported DDS size (4 x 4, 4 levels), aborting load\n"},
        {"py_too_wide", "unsupported DDS size (8192 x 1, 1 levels), aborting load\n"},
        {"py_cube_not_square", "cube faces of 8 x 4 are not square, aborting load\n"},
    };
    TextureLoadRig r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureDX9* t = r.make("tex");
        // A texture that held objects before loses them.
        ASSERT_TRUE(t->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1));
        r.log.clear();
        EXPECT_FALSE(r.load(t, record(fixture(c.name))));
        EXPECT_EQ(r.errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(t->base_texture(), nullptr);
        EXPECT_EQ(t->texture(), nullptr);
        EXPECT_EQ(t->cube_texture(), nullptr);
        EXPECT_EQ(t->flags() & TextureDX9::flagFirstLoad, 0);
    }
    TextureDX9* t = r.make("tex");
    r.log.clear();
    std::vector<u8> not_dds = fixture("im_rgba");
    memcpy(not_dds.data(), "DDS_", 4);
    EXPECT_FALSE(r.load(t, record(not_dds)));
    EXPECT_EQ(r.errors(), std::vector<std::string>{"not a valid DDS\n"});
}

TEST(TextureFileLoad, LevelsTheTextureLacksArePassedOver) {
    // A device without mip-mapped cube textures makes one level per face; the second level of each face
    // stays in the file, and the next face starts after it.
    D3DCAPS9 caps = d3d9::NullBackend::default_adapter().caps;
    caps.TextureCaps &= ~DWORD(D3DPTEXTURECAPS_MIPCUBEMAP);
    test::LogSession log;
    RenderRig rig(&caps);
    ASSERT_TRUE(rig.ready());
    std::unique_ptr<TextureDX9> cube(rig.render->create_texture("cube"));
    const std::vector<u8> dds = fixture("py_cube_px_nz");
    const std::vector<u8> bytes = record(dds);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(cube->load(stream));
    EXPECT_EQ(stream.remaining(), 0u);
    ASSERT_EQ(cube->base_texture()->GetLevelCount(), 1u);
    for (const texture_test::Level& l : layout_of("py_cube_px_nz").levels) {
        if (l.level != 0)
            continue;
        const u8* level = d3d9::NullBackend::level_bytes(cube->base_texture(), l.face, 0);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(memcmp(level, dds.data() + l.offset, l.size), 0) << "face " << l.face;
    }
    EXPECT_EQ(cube->mip_filter(), 2u);
    EXPECT_EQ(video_test::errors(log, "TextureDX9"), std::vector<std::string>{});

    // Without sampler bytes after the levels the defaults stay, with a warning.
    std::vector<u8> bare = record(fixture("im_rgba"), 16, 0, {});
    std::unique_ptr<TextureDX9> flat(rig.render->create_texture("bare"));
    stream.set_buffer(bare.data(), u32(bare.size()));
    log.clear();
    ASSERT_TRUE(flat->load(stream));
    EXPECT_EQ(flat->address_u(), 1u);
    EXPECT_EQ(flat->min_filter(), 2u);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning|TextureDX9|no sampler settings in \"bare\", keeping the defaults\n"});
}

TEST(TextureFileLoad, OnlyVersion16IsRead) {
    TextureLoadRig r;
    for (u8 version : {15, 17}) {
        SCOPED_TRACE(int(version));
        TextureDX9* t = r.make("stone");
        r.log.clear();
        EXPECT_FALSE(r.load(t, record(fixture("im_rgba"), version)));
        const std::string expected =
            "version mismatch in \"stone\": need 16, got " + std::to_string(version) + "; package must be rebuilt\n";
        EXPECT_EQ(r.errors(), std::vector<std::string>{expected});
        EXPECT_EQ(t->base_texture(), nullptr);
        // A refused version is no load: the next one is still the first.
        EXPECT_NE(t->flags() & TextureDX9::flagFirstLoad, 0);
    }
}

TEST(TextureFileLoad, AStreamableTextureIsDeferredAndBindsTheWhiteTexture) {
    TextureLoadRig r;
    ASSERT_TRUE(r.rig.render->create_white_texture());
    TextureDX9* white = r.rig.render->override_texture();
    ASSERT_NE(white, nullptr);
    const u8* texel = d3d9::NullBackend::level_bytes(white->base_texture(), 0, 0);
    EXPECT_EQ(std::vector<u8>(texel, texel + 256), std::vector<u8>(256, 0xFF));

    TextureDX9* far = r.make("far");
    const std::vector<u8> full = record(fixture("im_dxt5"), 16, ResourceHeader::flagStreamable);
    // The cache hands a deferred record over as its header alone.
    const std::vector<u8> header_only(full.begin(), full.begin() + ResourceHeader::Size);
    u32 consumed = 0;
    ASSERT_TRUE(r.load(far, header_only, &consumed));
    EXPECT_EQ(consumed, ResourceHeader::Size);
    EXPECT_EQ(far->stream_state(), u32(Resource::streamDone));
    EXPECT_EQ(far->base_texture(), nullptr);
    EXPECT_EQ(far->flags() & TextureDX9::flagFirstLoad, 0);
    ASSERT_TRUE(far->bind(2));
    EXPECT_EQ(r.rig.null->texture(2), d3d9::texture_object(white->base_texture()));
    // While the state stays at 2, later loads read nothing either.
    ASSERT_TRUE(r.load(far, full, &consumed));
    EXPECT_EQ(consumed, ResourceHeader::Size);
    EXPECT_EQ(far->base_texture(), nullptr);

    // Forced stream-in reads at once; so does a streamable record that is not the first load.
    TextureDX9* forced = r.make("forced");
    ASSERT_TRUE(r.load(
        forced, record(fixture("im_dxt5"), 16, ResourceHeader::flagStreamable | ResourceHeader::flagForceStreamIn)));
    EXPECT_NE(forced->base_texture(), nullptr);
    EXPECT_EQ(forced->stream_state(), u32(Resource::streamNone));
    ASSERT_TRUE(r.load(forced, full));
    EXPECT_NE(forced->base_texture(), nullptr);
    ASSERT_TRUE(forced->bind(3));
    EXPECT_EQ(r.rig.null->texture(3), d3d9::texture_object(forced->base_texture()));
    r.rig.device()->SetTexture(2, nullptr);
    r.rig.device()->SetTexture(3, nullptr);
}

TEST(TextureFileLoad, APackageOfTp25packBringsTexturesIntoTheirPool) {
    TextureLoadRig r;
    texture_test::TempDir dir;
    const std::string dds = texture_test::fixture_dir() + "/nv_dxt1_mips.dds";
    const std::string command = std::string("'") + TARVOS_TP25PACK + "' -m lz4 '" + dir.file("tex.tp25") +
                                "' Texture:stone:'" + dds + "' Texture:far:'" + dds + "':16:s 2>&1";
    int status = -1;
    const std::string out = texture_test::run(command, &status);
    ASSERT_EQ(status, 0) << out;

    // The textures of the pool are made on the rig's render.
    static RenderDX9* s_render = nullptr;
    s_render = r.rig.render.get();
    struct PooledTexture : TextureDX9 {
        explicit PooledTexture(const char* name) : TextureDX9(name, s_render, false) {}
    };
    ResourcePoolT<PooledTexture> pool("Texture");
    ResourceCache cache;
    cache.initialize();
    cache.search_paths().add(dir.path.c_str());
    cache.register_class(&pool);
    ASSERT_TRUE(cache.load_package("tex"));
    auto* stone = static_cast<TextureDX9*>(pool.find(HString("stone")));
    auto* far = static_cast<TextureDX9*>(pool.find(HString("far")));
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(stone->format(), u32(D3DFMT_DXT1));
    EXPECT_EQ(stone->address_u(), 1u);
    EXPECT_EQ(stone->address_v(), 1u);
    EXPECT_EQ(stone->min_filter(), 2u);
    EXPECT_EQ(stone->mip_filter(), 2u);
    expect_levels_match(*stone, "nv_dxt1_mips");
    EXPECT_EQ(far->stream_state(), u32(Resource::streamDone));
    EXPECT_EQ(far->base_texture(), nullptr);
    cache.uninitialize();
    s_render = nullptr;
}

TEST(TextureWriter, APayloadIsTheDdsFileAndTheSamplerBytes) {
    const std::vector<u8> dds = fixture("im_dxt5");
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::texture_payload(dds, tp25::TextureSampler(), payload, error)) << error;
    std::vector<u8> expected = dds;
    expected.insert(expected.end(), {1, 1, 2, 2});
    EXPECT_EQ(payload, expected);
    ASSERT_TRUE(tp25::texture_payload(dds, {3, 2, 1, 0}, payload, error));
    EXPECT_EQ(std::vector<u8>(payload.end() - 4, payload.end()), (std::vector<u8>{3, 2, 1, 0}));

    const std::pair<const char*, const char*> refused[] = {
        {"im_rgb24", "an uncompressed DDS file of 24 bits per pixel (32 only)"},
        {"py_bad_fourcc", "a DDS file of FourCC \"ATI2\" (DXT1, DXT3 or DXT5 only)"},
        {"py_truncated_header", "not a DDS file (the signature \"DDS \" and a 124-byte header)"},
    };
    for (const auto& [name, reason] : refused) {
        payload.clear();
        EXPECT_FALSE(tp25::texture_payload(fixture(name), tp25::TextureSampler(), payload, error)) << name;
        EXPECT_EQ(error, reason);
        EXPECT_TRUE(payload.empty());
    }
}

// ---- saving ----

std::map<std::string, u32> saved_header_fields(const std::string& path) {
    std::map<std::string, u32> out;
    std::istringstream lines(texture_test::dds_tool("header '" + path + "'"));
    std::string key;
    u64 value;
    while (lines >> key >> value)
        out[key] = u32(value);
    return out;
}

TEST(TextureFileSave, SavedTexturesReadBackWithTheirHeaderAndLevels) {
    struct Case {
        const char* name;
        u32 flags, pitch, mips, caps2, fourcc, pf_flags, bits;
    };
    const Case cases[] = {
        {"nv_dxt1_mips", 0xA1007, 16 * 128, 7, 0, D3DFMT_DXT1, 4, 0},
        {"im_dxt5_mips", 0xA1007, 4 * 128, 6, 0, D3DFMT_DXT5, 4, 0},
        {"im_rgba_mips", 0x21007 | 0x8, 128, 6, 0, 0, 0x41, 32},
        {"py_cube_dxt1", 0xA1007, 2 * 16, 4, 0xFE00, D3DFMT_DXT1, 4, 0},
        {"py_cube_px_nz", 0x21007 | 0x8, 32, 2, 0xFE00, 0, 0x41, 32},
    };
    TextureLoadRig r;
    texture_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureDX9* t = r.make(c.name);
        const std::vector<u8> dds = fixture(c.name);
        ASSERT_TRUE(r.load(t, record(dds)));
        const std::string path = dir.file(std::string(c.name) + ".dds");
        ASSERT_TRUE(t->save(path.c_str()));
        std::map<std::string, u32> h = saved_header_fields(path);
        EXPECT_EQ(h["size"], 124u);
        EXPECT_EQ(h["flags"], c.flags);
        EXPECT_EQ(h["pitch"], c.pitch);
        EXPECT_EQ(h["width"], t->width());
        EXPECT_EQ(h["height"], t->height());
        EXPECT_EQ(h["mips"], c.mips);
        EXPECT_EQ(h["caps"], 0x401008u);
        EXPECT_EQ(h["caps2"], c.caps2);
        EXPECT_EQ(h["pf_size"], 32u);
        EXPECT_EQ(h["pf_flags"], c.pf_flags);
        EXPECT_EQ(h["fourcc"], c.fourcc);
        EXPECT_EQ(h["bits"], c.bits);
        if (c.bits == 32) {
            EXPECT_EQ(h["rmask"], 0x00FF0000u);
            EXPECT_EQ(h["gmask"], 0x0000FF00u);
            EXPECT_EQ(h["bmask"], 0x000000FFu);
            EXPECT_EQ(h["amask"], 0xFF000000u);
        }
        // Six faces of every level for a cube (empty ones zero), else the levels as loaded.
        const texture_test::Layout loaded = layout_of(c.name);
        u32 face_bytes = 0;
        for (const texture_test::Level& l : loaded.levels)
            face_bytes += l.face == loaded.levels[0].face ? l.size : 0;
        EXPECT_EQ(h["data"], face_bytes * (c.caps2 ? 6 : 1));
        const std::vector<u8> saved = texture_test::read_bytes(path);
        for (const texture_test::Level& l : loaded.levels) {
            const u32 at = 128 + l.face * face_bytes + (l.offset - 128) % face_bytes;
            ASSERT_LE(at + l.size, saved.size());
            EXPECT_EQ(memcmp(saved.data() + at, dds.data() + l.offset, l.size), 0) << "face " << l.face;
        }
    }
    // A file that cannot be opened.
    TextureDX9* t = r.make("t");
    ASSERT_TRUE(r.load(t, record(fixture("im_rgba"))));
    EXPECT_FALSE(t->save(dir.file("missing/t.dds").c_str()));
}

TEST(TextureFileSave, A32BitRenderTargetSavesAsATgaImageMagickDecodes) {
    TextureLoadRig r;
    texture_test::TempDir dir;
    for (u32 format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        SCOPED_TRACE(format);
        TextureDX9* t = r.make("target");
        ASSERT_TRUE(t->create_render_target(Texture::type2D, format, 5, 3));
        u8 pixels[3][5][4];
        std::string rgb;
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 5; ++x) {
                const u8 b = u8(10 + 40 * x), g = u8(200 - 60 * y), red = u8(x * 50 + y * 3);
                pixels[y][x][0] = b, pixels[y][x][1] = g, pixels[y][x][2] = red, pixels[y][x][3] = 0x80;
                rgb += char(red), rgb += char(g), rgb += char(b);
            }
        ASSERT_TRUE(d3d9::NullBackend::put_pixels(t->surface(), pixels, 20));
        const std::string path = dir.file("target.tga");
        ASSERT_TRUE(t->save(path.c_str()));
        const std::vector<u8> file = texture_test::read_bytes(path);
        ASSERT_EQ(file.size(), 18u + 5 * 3 * 3);
        EXPECT_EQ(file[2], 2);
        EXPECT_EQ(file[16], 24);
        EXPECT_EQ(file[17], 32);
        int status = -1;
        const std::string decoded = texture_test::run(
            "IM=$(command -v convert-im6.q16 || command -v convert) && \"$IM\" '" + path + "' -depth 8 rgb:-", &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(decoded, rgb);
    }
    // A render target of another format is not saved.
    TextureDX9* other = r.make("other");
    ASSERT_TRUE(other->create_render_target(Texture::type2D, D3DFMT_R5G6B5, 4, 4));
    EXPECT_FALSE(other->save(dir.file("other.tga").c_str()));
    EXPECT_TRUE(texture_test::read_bytes(dir.file("other.tga")).empty());
}

TEST(TextureFileSave, FloatRenderTargetsSaveTheirValuesAsFloats) {
    // Halves with denormals, infinities and NaNs; the Python tool converts them as struct 'e' does.
    const std::vector<u16> halves = {0x3C00, 0xC000, 0x0001, 0x03FF, 0x8001, 0x7C00, 0xFC00,
                                     0x7E00, 0x7C01, 0x7BFF, 0x0000, 0x8000, 0x3555, 0x0400};
    std::string arguments = "halves";
    for (u16 h : halves) {
        char text[8];
        snprintf(text, sizeof(text), " %04x", h);
        arguments += text;
    }
    std::vector<std::string> expected_bits;
    {
        std::istringstream words(texture_test::dds_tool(arguments));
        std::string word;
        while (words >> word)
            expected_bits.push_back(word);
    }
    ASSERT_EQ(expected_bits.size(), halves.size());
    const std::string one = "3f800000", zero = "00000000";

    struct Case {
        u32 format;
        u32 channels; // 16-bit halves (1, 2, 4), or 100 + the count of 32-bit floats
    };
    const Case cases[] = {{D3DFMT_R16F, 1},         {D3DFMT_G16R16F, 2}, {D3DFMT_A16B16G16R16F, 4},
                          {D3DFMT_A16B16G16R16, 4}, {D3DFMT_R32F, 101},  {D3DFMT_G32R32F, 102}};
    TextureLoadRig r;
    texture_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const bool single = c.channels > 100;
        const u32 channels = single ? c.channels - 100 : c.channels;
        const u32 pixels = u32(halves.size()) / channels;
        TextureDX9* t = r.make("float");
        ASSERT_TRUE(t->create_render_target(Texture::type2D, c.format, pixels, 1));
        std::vector<u8> row;
        std::vector<std::string> want; // per pixel, four patterns
        for (u32 p = 0; p < pixels; ++p) {
            std::string channel[4];
            for (u32 k = 0; k < channels; ++k) {
                const u32 i = p * channels + k;
                if (single) {
                    // The float that half stands for, put in as a 32-bit value.
                    const std::string& bits = expected_bits[i];
                    const u32 v = bits == "nan" ? 0x7FC00000u : u32(std::stoul(bits, nullptr, 16));
                    row.insert(row.end(), {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)});
                    channel[k] = bits == "nan" ? "nan" : bits;
                } else {
                    row.insert(row.end(), {u8(halves[i]), u8(halves[i] >> 8)});
                    channel[k] = expected_bits[i];
                }
            }
            if (channels == 1)
                want.insert(want.end(), {channel[0], channel[0], channel[0], one});
            else if (channels == 2)
                want.insert(want.end(), {channel[0], channel[1], zero, one});
            else
                want.insert(want.end(), {channel[0], channel[1], channel[2], channel[3]});
        }
        ASSERT_TRUE(d3d9::NullBackend::put_pixels(t->surface(), row.data(), u32(row.size())));
        const std::string path = dir.file("float.dds");
        ASSERT_TRUE(t->save(path.c_str()));
        std::map<std::string, u32> h = saved_header_fields(path);
        EXPECT_EQ(h["flags"], 0x21007u);
        EXPECT_EQ(h["width"], pixels);
        EXPECT_EQ(h["height"], 1u);
        EXPECT_EQ(h["mips"], 1u);
        EXPECT_EQ(h["pf_flags"], 4u);
        EXPECT_EQ(h["fourcc"], u32(D3DFMT_A32B32G32R32F));
        EXPECT_EQ(h["bits"], 16u);
        std::istringstream words(texture_test::dds_tool("floats '" + path + "'"));
        std::vector<std::string> got;
        std::string word;
        while (words >> word)
            got.push_back(word);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (want[i] == "nan") {
                const f32 v = streambytes::bits_float(u32(std::stoul(got[i], nullptr, 16)));
                EXPECT_TRUE(std::isnan(v)) << "value " << i << ": " << got[i];
            } else {
                EXPECT_EQ(got[i], want[i]) << "value " << i;
            }
        }
    }
}

} // namespace
