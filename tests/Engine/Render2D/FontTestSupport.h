// What the font tests share: the resource cache with a texture pool on the null device and the font-list
// pool, fonts baked from the system's font files, FreeType's own numbers for them (font_reference.py), a
// small font written field by field, and a target that records the glyph quads.
#pragma once

#include "Driver/video/VideoTestSupport.h"
#include "ImageTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Render2D/Font.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Render2D/FontRenderer.h"
#include "tools/font_baker.h"
#include "tools/package_builder.h"
#include "tools/texture_writer.h"

#include <cstdio>
#include <unistd.h>
#include <map>
#include <sstream>

namespace font_test {

// The standard output of a shell command, through a file of the tests' temporary folder; empty, with the
// failure reported, when the command fails.
inline std::string output_of(const std::string& command) {
    static int count = 0;
    const std::string file =
        ::testing::TempDir() + "font_test_" + std::to_string(getpid()) + "_" + std::to_string(count++) + ".txt";
    const bool ok = test::run_command("(" + command + ") > '" + file + "'");
    std::string out = ok ? test::read_file(file) : std::string();
    std::remove(file.c_str());
    return out;
}

inline const char* const DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const Fixed7x13 = "/usr/share/fonts/X11/misc/7x13.pcf.gz";

// The textures of the texture pool are made on the rig's render.
inline RenderDX9* s_render = nullptr;
struct PooledTexture : TextureDX9 {
    explicit PooledTexture(const char* name) : TextureDX9(name, s_render, false) {}
};

// The fonts of a list baked once per process: "dejavu" (normal: DejaVu Sans 16 px, 32-126), "hud"
// (normal and big: DejaVu Sans 16 and 24 px) and "fixed" (normal: 7x13).
inline const tp25::BakedFontList& baked(const std::string& list) {
    static std::map<std::string, tp25::BakedFontList> lists;
    auto found = lists.find(list);
    if (found != lists.end())
        return found->second;
    tp25::FontBakeOptions options;
    options.list = list;
    if (list == "hud")
        options.fonts = {{"normal", DejaVu, 16, {{32, 126}}}, {"big", DejaVu, 24, {{32, 126}}}};
    else if (list == "fixed")
        options.fonts = {{"normal", Fixed7x13, 13, {{32, 126}}}};
    else
        options.fonts = {{"normal", DejaVu, 16, {{32, 126}}}};
    tp25::BakedFontList out;
    std::string error;
    EXPECT_TRUE(tp25::bake_fonts(options, out, error)) << error;
    return lists[list] = std::move(out);
}

// A small font written field by field, list "synth" (font "synth.normal"), on one 16 x 16 page
// "synth/page": line height 16 (ascent 12, descent 3, gap 1), no space glyph; A advances 10 (offset 1,
// -10), B 8 (0, -9), V 10 (0, -10); kerning A V -3 (listed again later as +5), V A -12.
inline tp25::FontListRecord synth_list() {
    tp25::FontListRecord list;
    list.names = {"synth.normal", "synth/page"};
    tp25::FontRecord font;
    font.name = 0;
    const i32 metrics[7] = {16, 10, 0, 0, 12, 3, 1};
    std::copy(metrics, metrics + 7, font.metrics);
    font.glyphs = {{'V', 1, 0, -10, 10, 0.5f, 0, 1, 0.5f},
                   {'A', 1, 1, -10, 10, 0, 0, 0.5f, 0.75f},
                   {'B', 1, 0, -9, 8, 0, 0.5f, 0.5f, 1}};
    font.kerning = {{'A', 'V', -3}, {'V', 'A', -12}, {'A', 'V', 5}};
    list.fonts.push_back(font);
    return list;
}

inline tp25::GlyphPage synth_page() {
    tp25::GlyphPage page;
    page.name = "synth/page";
    page.width = page.height = 16;
    page.bgra.assign(16 * 16 * 4, 255);
    return page;
}

// The baked list as a package of its pages and the list, read into the cache as "<list>-package".
inline bool read_baked(ResourceCache* cache, const std::string& list) {
    tp25::Package p;
    std::string error;
    EXPECT_TRUE(tp25::add_baked_fonts(baked(list), list, p, error)) << error;
    std::vector<u8> bytes;
    EXPECT_TRUE(tp25::write(p, bytes, error)) << error;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return cache->read_package(stream, (list + "-package").c_str());
}

struct Quad {
    TextureImage::Frame frame;
    Matrix3 transform;
    u32 layer, colour, blend;
    // The image quad's corner (-0.5, -0.5) under the transform.
    f32 left() const { return transform.m[0] * -0.5f + transform.m[1] * -0.5f + transform.m[2]; }
    f32 top() const { return transform.m[3] * -0.5f + transform.m[4] * -0.5f + transform.m[5]; }
};

struct Recorder : GlyphTarget {
    void image_rect(const TextureImage::Frame& frame, const Matrix3& transform, u32 layer, u32 colour,
                    u32 blend) override {
        quads.push_back({frame, transform, layer, colour, blend});
    }
    std::vector<Quad> quads;
};

// The cache with a texture pool and the font-list pool; packages read from memory.
struct FontRig {
    FontRig() : textures("Texture") {
        EXPECT_TRUE(rig.ready());
        s_render = rig.render.get();
        cache->initialize();
        cache->register_class(&textures);
        FontList::register_pool();
    }
    ~FontRig() {
        FontList::unregister_pool();
        cache->unregister_class(&textures);
        cache->uninitialize();
        RenderDX9::destroy_white_texture();
        s_render = nullptr;
    }
    FontRig(const FontRig&) = delete;
    FontRig& operator=(const FontRig&) = delete;

    bool read(const tp25::Package& p, const char* name) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(p, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return cache->read_package(stream, name);
    }
    // The baked list as a package of its pages and the list.
    bool load_baked(const std::string& list) { return read_baked(cache, list); }
    // The synth page (unless without_page) and a list record of the payload, as package "synth".
    bool load_synth(const tp25::FontListRecord& list, u8 version = tp25::FontListVersion, bool with_page = true) {
        tp25::Package p;
        if (with_page) {
            std::vector<u8> payload;
            std::string error;
            EXPECT_TRUE(tp25::texture_payload(tp25::page_dds(synth_page()), {}, payload, error)) << error;
            p.add("Texture", "synth/page", TextureDX9::FormatVersion, payload);
        }
        p.add(FontList::ClassName, "synth", version, tp25::font_list_payload(list));
        return read(p, "synth");
    }
    static FontList* list(const char* name) {
        static const ShortName s_class(FontList::ClassName);
        return static_cast<FontList*>(ResourceCache::Instance()->find(s_class, HString(name)));
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    video_test::RenderRig rig;
    ResourceCache* cache = ResourceCache::Instance();
    ResourcePoolT<PooledTexture> textures;
};

// FreeType's numbers for a font file, from font_reference.py.
struct Reference {
    struct GlyphRef {
        i32 advance, left, top;
        u32 width, rows;
        std::vector<u8> coverage;
    };
    i32 ascent = 0, descent = 0, height = 0;
    std::map<u32, GlyphRef> glyphs;
    std::map<std::pair<u32, u32>, i32> kerning;
};

inline std::string reference_command(const std::string& arguments) {
    return std::string("/usr/bin/python3 '") + TARVOS_FONT_REFERENCE + "' " + arguments;
}

inline Reference reference(const char* file, u32 pixels, u32 first, u32 last) {
    std::istringstream in(output_of(reference_command(std::string("glyphs '") + file + "' " + std::to_string(pixels) +
                                                      " " + std::to_string(first) + " " + std::to_string(last))));
    Reference ref;
    std::string kind;
    while (in >> kind) {
        if (kind == "metrics") {
            in >> ref.ascent >> ref.descent >> ref.height;
        } else if (kind == "glyph") {
            u32 code;
            Reference::GlyphRef g;
            std::string hex;
            in >> code >> g.advance >> g.left >> g.top >> g.width >> g.rows >> hex;
            for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                g.coverage.push_back(u8(std::stoul(hex.substr(i, 2), nullptr, 16)));
            ref.glyphs[code] = g;
        } else if (kind == "kern") {
            u32 a, b;
            i32 amount;
            in >> a >> b >> amount;
            ref.kerning[{a, b}] = amount;
        }
    }
    return ref;
}

} // namespace font_test
