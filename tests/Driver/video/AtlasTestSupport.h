// What the texture atlas and texture image tests share: the atlas fixtures of make_atlas_fixtures.py, and a
// rig of the process's resource cache with a texture pool (textures made on a null-backend render device)
// and the atlas pool, loading packages built in memory.
#pragma once

#include "TextureTestSupport.h"

#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/video/video_TextureAtlas.h"
#include "tools/package_builder.h"
#include "tools/texture_writer.h"

namespace atlas_test {

inline const std::string& atlas_fixture_dir() {
    static const std::string dir = [] {
        const std::string command =
            std::string("/usr/bin/python3 '") + TARVOS_ATLAS_FIXTURE_SCRIPT + "' '" + TARVOS_ATLAS_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_ATLAS_FIXTURE_DIR);
    }();
    return dir;
}

inline std::vector<u8> atlas_file(const std::string& name) {
    const std::vector<u8> bytes = texture_test::read_bytes(atlas_fixture_dir() + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

inline std::vector<u8> atlas_record(const std::vector<u8>& payload, u8 version = TextureAtlas::FormatVersion) {
    ResourceHeader header;
    header.record_size = u32(ResourceHeader::CountedSize + payload.size());
    header.class_key = StringUtil::hash(TextureAtlas::ClassName);
    header.version = version;
    header.payload_size = u32(payload.size());
    std::vector<u8> out(ResourceHeader::Size);
    header.encode(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The textures of the texture pool are made on the rig's render.
inline RenderDX9* s_render = nullptr;
struct PooledTexture : TextureDX9 {
    explicit PooledTexture(const char* name) : TextureDX9(name, s_render, false) {}
};

// The process's resource cache with a texture pool and the atlas pool, and packages built in memory.
struct AtlasRig {
    AtlasRig() : textures("Texture") {
        EXPECT_TRUE(rig.ready());
        s_render = rig.render.get();
        cache->initialize();
        cache->register_class(&textures);
        TextureAtlas::register_pool();
    }
    ~AtlasRig() {
        TextureAtlas::unregister_pool();
        cache->unregister_class(&textures);
        cache->uninitialize();
        RenderDX9::destroy_white_texture();
        s_render = nullptr;
    }

    // A package of the page textures the script wrote, named "pages".
    bool load_pages(const char* package = "pages") {
        tp25::Package p;
        for (const char* name : {"page512", "small"}) {
            std::vector<u8> payload;
            std::string error;
            EXPECT_TRUE(tp25::texture_payload(atlas_file(std::string(name) + ".dds"), {}, payload, error)) << error;
            p.add("Texture", name, TextureDX9::FormatVersion, payload);
        }
        return read(p, package, false);
    }
    // A package holding the script's payload of the fixture as the atlas of that name.
    bool load_atlas(const char* atlas, const std::string& fixture, bool reload = false) {
        tp25::Package p;
        p.add(TextureAtlas::ClassName, atlas, TextureAtlas::FormatVersion, atlas_file(fixture + ".payload"));
        return read(p, "atlases", reload);
    }
    bool read(const tp25::Package& p, const char* name, bool reload) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(p, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return reload ? cache->reload_package(stream, name) : cache->read_package(stream, name);
    }
    static TextureAtlas* atlas(const char* name) {
        return static_cast<TextureAtlas*>(Handle::get(TextureAtlas::find(name)));
    }
    Texture_ref texture(const char* name) {
        auto* t = static_cast<TextureDX9*>(static_cast<Texture*>(textures.find(HString(name))));
        return t ? t->ref() : Texture_ref();
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    video_test::RenderRig rig;
    ResourceCache* cache = ResourceCache::Instance();
    ResourcePoolT<PooledTexture> textures;
};

// A frame as expected: the page by name (null for the null texture) and the exact coordinates.
struct Expected {
    const char* page;
    f32 ua, va, ub, vb;
    bool rotated;
};

inline void expect_frame(AtlasRig& r, const TextureImage::Frame& f, const Expected& e) {
    EXPECT_EQ(f.texture.handle, e.page ? r.texture(e.page).handle : Handle()) << (e.page ? e.page : "null");
    EXPECT_EQ(f.ua, e.ua);
    EXPECT_EQ(f.va, e.va);
    EXPECT_EQ(f.ub, e.ub);
    EXPECT_EQ(f.vb, e.vb);
    EXPECT_EQ(f.rotated, e.rotated);
}

} // namespace atlas_test
