// The fonts, each beside its peer in one run (pinned to one core):
//  - baking DejaVu Sans at 12, 16, 24 and 32 px for codes 32-255 (glyph pages, metrics, kerning) against a
//    bare FreeType loop that loads and renders the same glyphs at the same sizes;
//  - laying out a paragraph of 2,000 characters with draw_glyphs (the quads to a target that only counts
//    them; the font loaded on the Direct3D 9 stand-in's null device) against HarfBuzz shaping the same text
//    in the same font at the same size (a buffer reused, as the layout reuses its font).
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Render2D/FontRenderer.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "tools/font_baker.h"

#include "BenchMain.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <string>

namespace {

constexpr const char* DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr u32 Sizes[] = {12, 16, 24, 32};

void bm_bake_fonts(benchmark::State& state) {
    tp25::FontBakeOptions options;
    options.list = "bench";
    for (u32 size : Sizes)
        options.fonts.push_back({"s" + std::to_string(size), DejaVu, size, {{32, 255}}});
    options.page_size = 512;
    // One list baked into again and again: its page storage is reused, as a tool baking many lists would.
    tp25::BakedFontList baked;
    for (auto _ : state) {
        std::string error;
        if (!tp25::bake_fonts(options, baked, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(baked.pages.data());
    }
    // Every case reports the same counters, as the CSV output needs: baking draws no quads.
    state.counters["quads"] = 0.0;
}

void bm_freetype_render(benchmark::State& state) {
    for (auto _ : state) {
        FT_Library ft;
        FT_Init_FreeType(&ft);
        for (u32 size : Sizes) {
            FT_Face face;
            if (FT_New_Face(ft, DejaVu, 0, &face)) {
                state.SkipWithError("no font");
                break;
            }
            FT_Set_Pixel_Sizes(face, 0, size);
            for (u32 code = 32; code <= 255; ++code) {
                const FT_UInt index = FT_Get_Char_Index(face, code);
                if (index && !FT_Load_Glyph(face, index, FT_LOAD_RENDER))
                    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(ft);
    }
    state.counters["quads"] = 0.0; // renders bitmaps, draws no quads
}

// A paragraph of words of the font's letters, spaces and a few line feeds.
const std::u16string& paragraph() {
    static const std::u16string text = [] {
        const char* words[] = {"The", "quick", "brown", "fox", "jumps", "over", "AVATAR", "Toward", "lazy", "dogs,"};
        std::u16string t;
        for (u32 i = 0; t.size() < 2000; ++i) {
            for (const char* c = words[(i * 7) % 10]; *c; ++c)
                t += char16_t(*c);
            t += i % 12 == 11 ? u'\n' : u' ';
        }
        t.resize(2000);
        return t;
    }();
    return text;
}

RenderDX9* s_render = nullptr;
struct PooledTexture : TextureDX9 {
    explicit PooledTexture(const char* name) : TextureDX9(name, s_render, false) {}
};

struct CountingTarget : GlyphTarget {
    void image_rect(const TextureImage::Frame&, const Matrix3& transform, u32, u32, u32) override {
        ++quads;
        benchmark::DoNotOptimize(transform.m[2]);
    }
    u64 quads = 0;
};

// The null device, the texture pool and DejaVu Sans 16 px (codes 32-126) loaded as the list "bench".
bool load_bench_font() {
    static bool loaded = [] {
        d3d9::select_backend(d3d9::backendNull);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        IDirect3DDevice9* device = nullptr;
        if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device))
            return false;
        s_render = new RenderDX9();
        s_render->attach_device(d3d, device);
        ResourceCache* cache = ResourceCache::Instance();
        cache->initialize();
        cache->register_class(new ResourcePoolT<PooledTexture>("Texture"));
        FontList::register_pool();
        tp25::FontBakeOptions options;
        options.list = "bench";
        options.fonts = {{"normal", DejaVu, 16, {{32, 126}}}};
        tp25::BakedFontList baked;
        tp25::Package package;
        std::vector<u8> bytes;
        std::string error;
        if (!tp25::bake_fonts(options, baked, error) || !tp25::add_baked_fonts(baked, "bench", package, error) ||
            !tp25::write(package, bytes, error))
            return false;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return cache->read_package(stream, "bench") && !FontList::get_font("bench").is_null();
    }();
    return loaded;
}

void bm_layout_draw_glyphs(benchmark::State& state) {
    if (!load_bench_font()) {
        state.SkipWithError("the font did not load");
        return;
    }
    CountingTarget target;
    FontRenderer renderer(&target);
    renderer.set_font(FontList::get_font("bench"));
    const std::u16string& text = paragraph();
    for (auto _ : state)
        renderer.draw_glyphs(0, 0, 0, 1, 1, 0, 100000, 100000, text.c_str(), 0xFFFFFFFF, nullptr, 0, 0, 0);
    state.counters["quads"] = f64(target.quads) / f64(state.iterations());
    state.SetItemsProcessed(i64(state.iterations()) * i64(text.size()));
}

void bm_harfbuzz_shape(benchmark::State& state) {
    FT_Library ft;
    FT_Face face;
    if (FT_Init_FreeType(&ft) || FT_New_Face(ft, DejaVu, 0, &face)) {
        state.SkipWithError("no font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::u16string& text = paragraph();
    for (auto _ : state) {
        hb_buffer_reset(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                            int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, &count));
    }
    // The glyphs placed, one quad each where the engine's layout draws.
    state.counters["quads"] = f64(hb_buffer_get_length(buffer));
    state.SetItemsProcessed(i64(state.iterations()) * i64(text.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
}

BENCHMARK(bm_bake_fonts)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_freetype_render)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_layout_draw_glyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_harfbuzz_shape)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
